// Finding a program as DOS does (current directory, then PATH; .COM, .EXE, .BAT) and running it.
#include "outside/command/command.h"
#include "outside/command/line.h"
#include "outside/command/names.h"
#include "pc/text.h"

namespace command {

static bool is_file(const std::string& path) {
    dos::Found f;
    // The mask 0x06 admits hidden and system files; attribute bit 0x10 marks a directory, which
    // cannot be run.
    return dos::find_first(path, 0x06, f) == 0 && !(f.attr & 0x10);
}

static std::vector<std::string> search_directories(const std::string& given) {
    // A word with a directory or drive is looked for there only, never along PATH.
    if (!given.empty()) return {given};
    // The empty entry makes join_path return the bare name, so the current directory is tried
    // first.
    std::vector<std::string> dirs{""};
    std::string path = env_get("PATH");
    size_t start = 0;
    while (start <= path.size()) {
        size_t semi = path.find(';', start);
        if (semi == std::string::npos) semi = path.size();
        std::string entry = pc::trim_end(skip_delimiters(path.substr(start, semi - start)), " \t");
        if (!entry.empty()) dirs.push_back(entry);
        start = semi + 1;
    }
    return dirs;
}

bool find_program(const std::string& word, std::string& found) {
    if (has_wildcards(word)) return false;
    SplitPath sp = split_path(word);
    if (sp.name.empty()) return false;
    std::vector<std::string> names;
    size_t dot = sp.name.find('.');
    if (dot != std::string::npos) {
        std::string ext = pc::upper(sp.name.substr(dot + 1));
        // Any other extension fails here, even if such a file exists.
        if (ext != "COM" && ext != "EXE" && ext != "BAT") return false;
        names.push_back(sp.name);
    } else {
        for (const char* ext : {".COM", ".EXE", ".BAT"}) names.push_back(sp.name + ext);
    }
    // All names are tried in one directory before the next, so a .BAT in the current directory
    // wins over a .COM on PATH.
    for (const std::string& dir : search_directories(sp.directory))
        for (const std::string& name : names) {
            std::string path = join_path(dir, name);
            if (is_file(path)) {
                found = pc::upper(path);
                return true;
            }
        }
    return false;
}

// DOS codes 2 and 3 mean file or path not found, so they give the same message as a failed search.
static void exec_failed(dos::Error e) {
    switch (e) {
    case 2:
    case 3:
        complain(msg::BAD_COMMAND);
        break;
    case 5:
        complain(msg::ACCESS_DENIED);
        break;
    case 8:
        complain("Program too big to fit in memory");
        break;
    default:
        complain("EXEC failure");
    }
}

void run_program(const std::string& word, const std::string& rest, bool nested) {
    std::string found;
    if (!find_program(word, found)) {
        complain(msg::BAD_COMMAND);
        return;
    }
    // find_program returns upper case, so this one comparison covers every spelling.
    if (found.size() > 4 && found.substr(found.size() - 4) == ".BAT") {
        start_batch(full_path(found), word, rest, nested);
        return;
    }
    std::vector<std::string> params = words(rest);
    // The parameters are split only for these two blocks; the program still receives rest
    // unchanged. A missing parameter gives a block with a blank name.
    std::string fcb1 = fcb_block(params.size() > 0 ? params[0] : "");
    std::string fcb2 = fcb_block(params.size() > 1 ? params[1] : "");
    dos::Error e = dos::exec(full_path(found), rest, fcb1, fcb2);
    if (e) {
        exec_failed(e);
        return;
    }
    // Reached only after a successful exec; a program that was not found or not started leaves the
    // earlier errorlevel standing.
    shell.errorlevel = dos::child_return_code();
}

}  // namespace command
