#include "orvanpc/machine_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "pc/dos/paths.h"
#include "pc/process/programs.h"
#include "pc/text.h"

namespace fs = std::filesystem;

namespace orvanpc {

namespace {

void write_host_file(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    f.close();
    if (!f) throw Failure(EXIT_CANNOT_RUN, "cannot write " + path);
}

// The file name a program's stub has on a drive.
std::string stub_file_name(const std::string& program) { return program + (program == "COMMAND" ? ".COM" : ".EXE"); }

// True when path, followed through links, stays inside root.
bool inside(const std::string& path, const std::string& root) {
    std::error_code ec;
    std::string p = fs::weakly_canonical(path, ec).string();
    std::string r = fs::weakly_canonical(root, ec).string();
    return p == r || p.compare(0, r.size() + 1, r + "/") == 0;
}

}  // namespace

std::string default_machine_dir() {
    const char* env = std::getenv("ORVANPC_MACHINE");
    return env && *env ? env : "machine";
}

std::string state_dir_of(const std::string& machine_dir) {
    std::error_code ec;
    return (fs::absolute(machine_dir, ec).lexically_normal() / "state").string();
}

void make_machine(const std::string& dir) {
    std::error_code ec;
    if (fs::exists(dir + "/machine.toml", ec)) throw Failure(EXIT_BAD_USAGE, dir + " already holds a machine (machine.toml)");
    if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) throw Failure(EXIT_BAD_USAGE, dir + " is a file, not a folder");
    std::string drive_c = dir + "/drives/C";
    fs::create_directories(drive_c, ec);
    if (ec) throw Failure(EXIT_CANNOT_RUN, "cannot make " + drive_c + ": " + ec.message());
    write_host_file(dir + "/machine.toml", pc::default_config_text());
    std::string command = host_entry(drive_c, "COMMAND.COM");
    write_host_file(command.empty() ? drive_c + "/COMMAND.COM" : command, pc::stub_text("COMMAND"));
}

std::string host_entry(const std::string& folder, const std::string& dos_name) {
    std::error_code ec;
    if (fs::exists(folder + "/" + dos_name, ec)) return folder + "/" + dos_name;
    std::string want = pc::upper(dos_name);
    for (auto& e : fs::directory_iterator(folder, ec))
        if (pc::upper(e.path().filename().string()) == want) return e.path().string();
    return "";
}

std::string host_folder(const pc::MachineConfig& config, const std::string& dos_dir, bool create) {
    if (dos_dir.size() < 2 || dos_dir[1] != ':' || !std::isalpha(static_cast<unsigned char>(dos_dir[0])))
        throw Failure(EXIT_BAD_USAGE, "\"" + dos_dir + "\" is no DOS folder (say C:\\KIT)");
    char letter = pc::upper(dos_dir[0]);
    auto drive = std::find_if(config.drives.begin(), config.drives.end(),
                              [&](const pc::DriveConfig& d) { return d.letter == letter; });
    if (drive == config.drives.end())
        throw Failure(EXIT_BAD_USAGE, std::string(1, letter) + ": is no hard disk of this machine");

    std::vector<std::string> parts;
    std::string rest = dos_dir.substr(2), part;
    for (char c : rest + "\\") {
        if (c == '\\' || c == '/') {
            if (!part.empty()) parts.push_back(pc::upper(part));
            part.clear();
        } else {
            part += c;
        }
    }
    size_t length = 0;
    for (const std::string& p : parts) {
        if (!pc::valid_83(p) || p == "." || p == "..")
            throw Failure(EXIT_BAD_USAGE, "\"" + dos_dir + "\": " + p + " is no DOS folder name");
        length += p.size() + 1;
    }
    if (length > 64) throw Failure(EXIT_BAD_USAGE, "\"" + dos_dir + "\" is longer than a DOS path may be");

    std::string folder = drive->folder;
    std::string shown = std::string(1, letter) + ":";
    for (const std::string& p : parts) {
        shown += "\\" + p;
        std::string entry = host_entry(folder, p);
        std::error_code ec;
        if (entry.empty()) {
            if (!create) throw Failure(EXIT_BAD_USAGE, shown + " does not exist");
            entry = folder + "/" + p;
            fs::create_directory(entry, ec);
            if (ec) throw Failure(EXIT_CANNOT_RUN, "cannot make " + shown + ": " + ec.message());
        } else if (!fs::is_directory(entry, ec) || !inside(entry, drive->folder)) {
            throw Failure(EXIT_BAD_USAGE, shown + " is no folder of drive " + std::string(1, letter) + ":");
        }
        folder = entry;
    }
    return folder;
}

void write_stubs(const std::string& dir, const std::string& dos_dir, const std::vector<std::string>& names) {
    pc::MachineConfig config = pc::load_config(dir);
    std::vector<std::string> programs;
    for (const std::string& n : names) {
        std::string name = pc::upper(n);
        if (!pc::program_executable(name)) {
            std::string known;
            for (const std::string& r : pc::registered_names()) known += " " + r;
            throw Failure(EXIT_BAD_USAGE, "no program is registered as " + n + "; the programs are:" + known);
        }
        if (std::find(programs.begin(), programs.end(), name) == programs.end()) programs.push_back(name);
    }
    if (programs.empty()) programs = pc::registered_names();
    std::string folder = host_folder(config, dos_dir, true);
    for (const std::string& name : programs) {
        std::string file = stub_file_name(name);
        std::string entry = host_entry(folder, file);
        write_host_file(entry.empty() ? folder + "/" + file : entry, pc::stub_text(name));
    }
}

StateLock::~StateLock() {
    if (fd_ >= 0) close(fd_);  // closing lets go of the flock
}

bool StateLock::try_take(const std::string& state_dir) {
    if (fd_ >= 0) return true;
    std::error_code ec;
    fs::create_directories(state_dir, ec);
    int fd = open((state_dir + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw Failure(EXIT_CANNOT_RUN, "cannot open " + state_dir + "/lock");
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

bool StateLock::take_for_run(const std::string& state_dir) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (try_take(state_dir)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

pc::Machine& reach_state(const std::string& dir, StateLock& lock) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw Failure(EXIT_BAD_USAGE, "no machine folder " + dir);
    std::string state = state_dir_of(dir);
    if (lock.try_take(state)) {
        if (!pc::state_is_current(state)) pc::boot(pc::load_config(dir), state);
        return pc::map_machine(state);
    }
    // A run holds the lock; its state may be a moment away when the run is just booting.
    for (int attempt = 0;; ++attempt) {
        try {
            return pc::map_machine(state);
        } catch (const std::exception& e) {
            if (attempt == 20) throw Failure(EXIT_CANNOT_RUN, std::string("cannot reach the running machine: ") + e.what());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace orvanpc
