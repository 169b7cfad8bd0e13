// COMMAND's environment (the block at the segment in PSP:002Ch, which a child gets a copy of)
// and the commands that change it: SET, PATH, PROMPT.
#include <algorithm>

#include "outside/command/command.h"
#include "outside/command/line.h"
#include "pc/program.h"
#include "pc/text.h"

namespace command {

struct EnvBlock {
    std::vector<std::string> entries;  // "NAME=VALUE"
    std::string trailer;               // what DOS keeps after the strings: a count word and the program's name
};

static EnvBlock read_block() {
    EnvBlock b;
    std::string raw(pc::environment_size(), '\0');
    pc::memory().read(pc::environment_segment(), 0, raw.data(), raw.size());
    size_t i = 0;
    while (i < raw.size() && raw[i] != '\0') {
        size_t end = raw.find('\0', i);
        if (end == std::string::npos) end = raw.size();
        b.entries.push_back(raw.substr(i, end - i));
        i = end + 1;
    }
    ++i;  // the empty string that ends the list
    if (i + 2 <= raw.size() && raw[i] == 1 && raw[i + 1] == 0) {
        size_t end = raw.find('\0', i + 2);
        if (end != std::string::npos) b.trailer = raw.substr(i, end + 1 - i);
    }
    return b;
}

static bool write_block(const EnvBlock& b) {
    std::string raw;
    for (const std::string& e : b.entries) raw += e + '\0';
    raw += '\0';
    raw += b.trailer;
    if (raw.size() > pc::environment_size()) return false;
    pc::memory().write(pc::environment_segment(), 0, raw.data(), raw.size());
    return true;
}

static size_t find_entry(const EnvBlock& b, const std::string& name) {
    for (size_t i = 0; i < b.entries.size(); ++i) {
        const std::string& e = b.entries[i];
        if (e.size() > name.size() && e[name.size()] == '=' && e.compare(0, name.size(), name) == 0) return i;
    }
    return b.entries.size();
}

std::string env_get(const std::string& name) {
    EnvBlock b = read_block();
    size_t i = find_entry(b, name);
    return i < b.entries.size() ? b.entries[i].substr(name.size() + 1) : "";
}

bool env_set(const std::string& name, const std::string& value) {
    EnvBlock b = read_block();
    size_t i = find_entry(b, name);
    if (i < b.entries.size()) b.entries.erase(b.entries.begin() + long(i));
    if (!value.empty()) b.entries.push_back(name + "=" + value);  // DOS puts a changed variable last
    return write_block(b);
}

std::vector<std::string> env_entries() { return read_block().entries; }

// SET, SET NAME=value, SET NAME=
void set_command(const std::string& arguments) {
    std::string text = skip_delimiters(arguments);
    if (pc::trim_end(text, " \t").empty()) {
        for (const std::string& e : env_entries()) say_line(e);
        return;
    }
    size_t eq = text.find('=');
    std::string name = eq == std::string::npos ? "" : pc::upper(text.substr(0, eq));
    if (name.empty()) {
        say_line(msg::SYNTAX);
        return;
    }
    if (!env_set(name, text.substr(eq + 1))) say_line("Out of environment space");
}

// PATH, PATH ;, PATH dir;dir
void path_command(const std::string& arguments) {
    // ";" is a delimiter elsewhere, but here it is the empty path
    size_t start = arguments.find_first_not_of(" \t=,");
    std::string text = pc::trim_end(start == std::string::npos ? "" : arguments.substr(start), " \t");
    if (text.empty()) {
        std::string path = env_get("PATH");
        say_line(path.empty() ? "No Path" : "PATH=" + path);
        return;
    }
    if (!env_set("PATH", text == ";" ? "" : pc::upper(text))) say_line("Out of environment space");
}

// PROMPT text; PROMPT alone gives back the default prompt.
void prompt_command(const std::string& arguments) {
    std::string text = skip_delimiters(arguments);
    if (!env_set("PROMPT", pc::trim_end(text, " \t").empty() ? "" : text)) say_line("Out of environment space");
}

}  // namespace command
