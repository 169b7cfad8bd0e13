#include "tests/command/machine_fixture.h"

#include <utime.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "pc/process/programs.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace command_tests {

int Outcome::row_of(const std::string& text) const {
    std::istringstream in(screen);
    std::string row;
    for (int n = 1; std::getline(in, row); ++n)
        if (row == text) return n;
    return 0;
}

DosMachine::DosMachine(const std::string& extra_toml)
    : machine_(extra_toml.empty() ? "" : pc::default_config_text() + "\n" + extra_toml) {
    fs::create_directories(machine_.path("drives/D"));  // for a second drive the toml may add
    for (auto args : {std::vector<std::string>{"stubs", "C:\\", "COMMAND"}, {"stubs", "C:\\KIT", "PCTEST"}}) {
        RunResult r = orvanpc(args, machine_.folder());
        if (r.status != 0) throw std::runtime_error("orvanpc stubs: " + r.err);
    }
}

std::string DosMachine::host(const std::string& dos_path) const {
    std::string p = dos_path;
    std::string root = machine_.drive_c();
    if (p.size() >= 2 && p[1] == ':') {
        if (p[0] == 'D') root = machine_.path("drives/D");
        p = p.substr(2);
    }
    std::replace(p.begin(), p.end(), '\\', '/');
    return root + "/" + (p.empty() || p[0] != '/' ? p : p.substr(1));
}

void DosMachine::write(const std::string& dos_path, const std::string& bytes) const { write_file(host(dos_path), bytes); }
std::string DosMachine::read(const std::string& dos_path) const { return read_file(host(dos_path)); }
bool DosMachine::exists(const std::string& dos_path) const { return testing_support::exists(host(dos_path)); }

std::vector<std::string> DosMachine::list(const std::string& dos_dir) const {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(host(dos_dir))) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void DosMachine::set_time(const std::string& dos_path, int year, int month, int day, int hour, int minute) const {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_isdst = -1;
    utimbuf t{std::mktime(&tm), std::mktime(&tm)};
    utime(host(dos_path).c_str(), &t);
}

void DosMachine::stub(const std::string& dos_path, const std::string& program) const {
    write(dos_path, pc::stub_text(program));
}

void DosMachine::batch(const std::string& dos_path, const std::vector<std::string>& lines) const {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    write(dos_path, text);
}

static std::string last_screen(const std::string& record) {
    size_t at = record.rfind("--- screen ");
    if (at == std::string::npos) return "";
    size_t start = record.find('\n', at);
    return start == std::string::npos ? "" : record.substr(start + 1);
}

Outcome DosMachine::run_args(std::vector<std::string> args, const std::string& keys) const {
    std::string keys_file = machine_.path("keys.txt"), screens = machine_.path("screens.txt"),
                events = machine_.path("events.txt");
    fs::remove(screens);
    fs::remove(events);
    std::vector<std::string> full{"run", "--screens", screens, "--events", events};
    if (!keys.empty()) {
        write_file(keys_file, keys);
        full.push_back("--keys");
        full.push_back(keys_file);
    }
    full.insert(full.end(), args.begin(), args.end());
    RunResult r = orvanpc(full, machine_.folder());
    Outcome o;
    o.status = r.status;
    o.err = r.err;
    o.screen = last_screen(read_file(screens));
    std::istringstream in(read_file(events));
    for (std::string line; std::getline(in, line);) {
        o.events.push_back(line);
        if (line.compare(0, 5, "exec ") == 0) o.execs.push_back(line);
    }
    return o;
}

Outcome DosMachine::run(const std::string& line, const std::string& keys) const { return run_args({"--", line}, keys); }
Outcome DosMachine::session(const std::string& keys) const { return run_args({}, keys); }

std::string typed(const std::vector<std::string>& lines) {
    std::string keys;
    for (const std::string& l : lines) {
        std::string quoted;
        for (char c : l) {
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        keys += "\"" + quoted + "\" ENTER\n";
    }
    return keys;
}

}  // namespace command_tests
