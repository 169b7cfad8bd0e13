/*
 * Unpacks an archive in stages: the command line is sorted into an option and names, the archive
 * is read whole into memory and parsed into entries, and the entries are then written one after
 * the other. A fault text from arc::parse ends the run before the first write. The return value
 * tells which stage stopped it.
 */
#include "outside/pkxarc/pkxarc.h"

#include <string>
#include <vector>

#include "outside/dos.h"
#include "pc/program.h"
#include "pc/text.h"
#include "tools/arc_format.h"

namespace outside {

namespace {

// The folder's name joined with a file name: "C:\DATA0\" + "X.EXE", "C:" + "X.EXE".
std::string in_folder(const std::string& folder, const std::string& name) {
    // No backslash goes behind a colon: "C:X.EXE" lies in the current directory of drive C, while
    // "C:\X.EXE" would be in its root.
    if (folder.empty() || folder.back() == '\\' || folder.back() == ':') return folder + name;
    return folder + "\\" + name;
}

// ".ARC" for a last path component without an extension.
std::string archive_name(const std::string& name) {
    // The dot is looked for only behind the last backslash or colon, so "C:\V1.2\DATA" still
    // becomes "C:\V1.2\DATA.ARC".
    size_t last = name.find_last_of("\\:");
    std::string file = last == std::string::npos ? name : name.substr(last + 1);
    return file.find('.') == std::string::npos ? name + ".ARC" : name;
}

}  // namespace

int pkxarc_main() {
    bool replace = false;
    std::vector<std::string> names;
    for (const std::string& w : pc::words(pc::command_tail())) {
        // Options may stand before, between or behind the names, and "-r" serves as well as "/R".
        if (w[0] == '-' || w[0] == '/') {
            if (pc::upper(w.substr(1)) != "R") {
                dos::println("PKXARC: unknown option " + w);
                return 1;
            }
            replace = true;
        } else {
            names.push_back(w);
        }
    }
    if (names.empty() || names.size() > 2) {
        dos::println("Usage: PKXARC [-R] archive [folder]");
        return 1;
    }
    std::string archive = archive_name(names[0]);
    std::string folder = names.size() > 1 ? names[1] : "";

    std::string bytes;
    if (uint16_t e = dos::read_file(archive, bytes)) {
        dos::println("PKXARC: cannot read " + archive + ": " + dos::error_text(e));
        return 2;
    }
    std::vector<arc::Entry> entries;
    std::string fault = arc::parse(bytes, entries);
    if (!fault.empty()) {
        dos::println("PKXARC: " + archive + " is damaged: " + fault + "; nothing unpacked");
        return 3;
    }

    dos::println("Archive: " + archive);
    for (const arc::Entry& e : entries) {
        std::string target = in_folder(folder, e.name);
        // A file that is kept is no error: the loop goes on and the run can still end with 0.
        if (!replace && dos::exists(target)) {
            dos::println("  " + e.name + " exists, not replaced");
            continue;
        }
        if (uint16_t err = dos::write_file(target, e.bytes)) {
            dos::println("PKXARC: cannot write " + target + ": " + dos::error_text(err));
            return 4;
        }
        dos::println("  Extracting: " + e.name);
    }
    return 0;
}

}  // namespace outside
