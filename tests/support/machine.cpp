/*
 * Builds a machine folder inside a temporary folder and runs the PC on it. Files are placed
 * through host or path; run and session both end in run_with, which writes the key script, starts
 * orvanpc as a child process and turns the records it leaves into an Outcome. boot_here boots the
 * same folder inside this process instead, and attached_ remembers that a detach is still owed.
 */
#include "tests/support/machine.h"

#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "pc/process/programs.h"
#include "pc/screen_text.h"

namespace fs = std::filesystem;

namespace testing_support {

namespace {

std::string lower(std::string s) {
    // The cast matters because tolower is undefined for a negative char, which a byte above 127
    // can be.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string crlf_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
}

}  // namespace

std::string config_with(const std::string& from, const std::string& to, const std::string& more) {
    std::string toml = pc::default_config_text();
    if (!from.empty()) {
        size_t at = toml.find(from);
        // A text that is not found throws, so a test cannot go on with an unchanged configuration
        // when the default text has moved on.
        if (at == std::string::npos) throw std::runtime_error("no \"" + from + "\" in machine.toml");
        toml.replace(at, from.size(), to);
    }
    return toml + more;
}

// folder_ is made from dir_, so dir_ has to stay declared before it in the class.
TestMachine::TestMachine(const std::string& toml) : folder_(dir_ / "machine") {
    fs::create_directories(drive_c());
    write_toml(toml.empty() ? pc::default_config_text() : toml);
}

TestMachine::~TestMachine() {
    // The detach runs in the destructor's body, before the members go, so the machine folder still
    // exists while the PC lets go of it.
    if (attached_) pc::detach();
}

void TestMachine::write_toml(const std::string& toml) { write_file(path("machine.toml"), toml); }

// "d:\A\B.TXT" becomes drives/D/A/B.TXT: only the drive letter is put in upper case, the rest
// keeps its case and must match the host's names. "C:\" and an empty name both give the drive's
// folder itself.
std::string TestMachine::host(const std::string& dos_path) const {
    std::string p = dos_path;
    std::string root = drive_c();
    if (p.size() >= 2 && p[1] == ':') {
        root = path("drives/" + upper(p.substr(0, 1)));
        p = p.substr(2);
    }
    std::replace(p.begin(), p.end(), '\\', '/');
    if (!p.empty() && p[0] == '/') p = p.substr(1);
    return p.empty() ? root : root + "/" + p;
}

void TestMachine::write(const std::string& dos_path, const std::string& bytes) const {
    write_file(host(dos_path), bytes);
}

std::string TestMachine::read(const std::string& dos_path) const { return read_file(host(dos_path)); }

bool TestMachine::exists(const std::string& dos_path) const { return testing_support::exists(host(dos_path)); }

// Subfolders are listed along with files, and a folder that does not exist throws.
std::vector<std::string> TestMachine::list(const std::string& dos_dir) const {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(host(dos_dir))) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void TestMachine::set_time(const std::string& dos_path, int year, int month, int day, int hour, int minute) const {
    std::tm tm{};
    // tm counts years from 1900 and months from 0, so March 1994 is stored as 94 and 2.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // -1 lets mktime work out whether daylight saving time applies on that date, so the hour given
    // is the local hour in summer and winter alike.
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    utimbuf times{t, t};
    if (utime(host(dos_path).c_str(), &times) != 0) throw std::runtime_error("cannot set the time of " + dos_path);
}

void TestMachine::batch(const std::string& dos_path, const std::vector<std::string>& lines) const {
    write(dos_path, crlf_lines(lines));
}

void TestMachine::stub(const std::string& dos_path, const std::string& program) const {
    write(dos_path, pc::stub_text(program));
}

void TestMachine::stubs(const std::string& dos_dir, const std::vector<std::string>& programs) const {
    // A folder given without its closing backslash gets one; an empty one stays empty, so the
    // stubs land at the top of C:.
    std::string dir = dos_dir.empty() || dos_dir.back() == '\\' ? dos_dir : dos_dir + "\\";
    for (const std::string& p : programs) {
        std::string name = upper(p);
        // The check runs program by program, so stubs for the names ahead of an unknown one are
        // already written when this throws.
        if (!pc::program_executable(name)) throw std::runtime_error("no program is registered as " + p);
        stub(dir + name + (name == "COMMAND" ? ".COM" : ".EXE"), name);
    }
}

std::string TestMachine::diskette(const std::string& rel, const Diskette& d) const {
    std::string settings;
    if (!d.label.empty()) settings += "label = \"" + d.label + "\"\n";
    if (!d.type.empty()) settings += "type = \"" + d.type + "\"\n";
    if (d.write_protected) settings += "write_protected = true\n";
    if (!d.damaged.empty()) {
        settings += "damaged = [";
        // Two names A.DAT and B.DAT give damaged = ["A.DAT", "B.DAT"]: every name but the first
        // brings its comma along.
        for (size_t i = 0; i < d.damaged.size(); ++i) settings += (i ? ", \"" : "\"") + d.damaged[i] + "\"";
        settings += "]\n";
    }
    fs::create_directories(path(rel));
    // The settings file is written even when empty, as it is for a Diskette with nothing but
    // files.
    write_file(path(rel + "/.diskette.toml"), settings);
    for (const auto& [name, bytes] : d.files) write_file(path(rel + "/" + name), bytes);
    return rel;
}

void TestMachine::unbuilt(const std::vector<std::string>& programs) {
    std::string bin = dir_ / "bin";
    // Starting from an empty folder makes each call replace the last one's choice and not add to
    // it.
    fs::remove_all(bin);
    if (programs.empty()) {
        bin_ = bin_dir();
        return;
    }
    fs::create_directories(bin);
    std::vector<std::string> files{"orvanpc"};
    // Names are compared in upper case, as registered, but the host's program files have lower
    // case names.
    for (const std::string& name : pc::registered_names())
        if (std::none_of(programs.begin(), programs.end(), [&](const std::string& p) { return upper(p) == name; }))
            files.push_back(lower(name));
    for (const std::string& f : files) {
        std::string from = bin_dir() + "/" + f, to = bin + "/" + f;
        if (access(from.c_str(), X_OK) != 0) continue;  // not built here either
        // a link keeps the program's own path in the folder, where the PC looks for the others
        std::error_code ec;
        // A hard link cannot cross file systems, so when the temporary folder is on another one
        // than the build, the program is copied.
        fs::create_hard_link(from, to, ec);
        if (ec) fs::copy_file(from, to);
    }
    bin_ = bin;
}

RunResult TestMachine::orvanpc(const std::vector<std::string>& args) const {
    return testing_support::orvanpc(args, folder_, bin_);
}

Outcome TestMachine::run(const std::string& line, const std::string& keys,
                         const std::vector<std::string>& options) const {
    std::vector<std::string> args = options;
    // The DOS line follows "--" as a single argument, blanks included; session leaves both out and
    // so gets the prompt.
    args.push_back("--");
    args.push_back(line);
    return run_with(args, keys);
}

Outcome TestMachine::session(const std::string& keys) const { return run_with({}, keys); }

Outcome TestMachine::run_with(std::vector<std::string> args, const std::string& keys) const {
    std::string keys_file = beside("keys.txt"), screens = beside("screens.txt"), events = beside("events.txt");
    write_file(keys_file, keys);
    // Records of an earlier run on this machine are removed first. If orvanpc then ends before it
    // writes any, they read back as empty and the Outcome has no screens or events, in place of
    // stale ones.
    fs::remove(screens);
    fs::remove(events);
    std::vector<std::string> full{"run", "--keys", keys_file, "--screens", screens, "--events", events};
    full.insert(full.end(), args.begin(), args.end());
    RunResult r = orvanpc(full);
    Outcome o;
    o.status = r.status;
    o.out = r.out;
    o.err = r.err;
    o.screen_record = read_file(screens);
    o.event_record = read_file(events);
    o.screens = parse_screens(o.screen_record);
    o.events = lines_of(o.event_record);
    return o;
}

std::string typed(const std::vector<std::string>& lines) {
    std::string keys;
    for (const std::string& l : lines) {
        std::string quoted;
        for (char c : l) {
            // The script's strings are quoted, so a quote or backslash in a line needs a backslash
            // before it: DIR C:\X is written as "DIR C:\\X" ENTER.
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        keys += "\"" + quoted + "\" ENTER\n";
    }
    return keys;
}

pc::LocalConsole& TestMachine::boot_here() {
    // A second call detaches the machine of the first before booting again. machine.toml is read
    // anew here, so a write_toml between the two calls takes effect.
    if (attached_) pc::detach();
    pc::MachineConfig config = pc::load_config(folder());
    pc::boot(config, path("state"));
    auto console = std::make_unique<pc::LocalConsole>();
    // The reference is taken before the pointer is moved away; moving passes on ownership but
    // leaves the console object where it is, so ref stays valid.
    pc::LocalConsole& ref = *console;
    pc::attach(path("state"), std::move(console), 0);
    attached_ = true;
    return ref;
}

std::vector<std::string> screen_rows() {
    pc::Machine& m = pc::machine();
    std::vector<std::string> rows = pc::screen_rows(m.mem, m.kernel->display);
    // Trimmed rows compare equal to those of a screen record, so the same expected texts serve
    // both ways of running.
    for (std::string& row : rows) row = pc::trim_row(row);
    return rows;
}

}  // namespace testing_support
