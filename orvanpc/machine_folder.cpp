#include "orvanpc/machine_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "pc/dos/paths.h"
#include "pc/drives/host_folder.h"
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

// A folder of a hard disk as DOS names it ("C:\KIT"): its drive and its names from the root.
struct DosFolder {
    char letter;
    pc::DosPath parts;
};

DosFolder dos_folder(const std::string& dos_dir) {
    if (dos_dir.size() < 2 || dos_dir[1] != ':' || !std::isalpha(static_cast<unsigned char>(dos_dir[0])))
        throw Failure(EXIT_BAD_USAGE, "\"" + dos_dir + "\" is no DOS folder (say C:\\KIT)");
    DosFolder f{pc::upper(dos_dir[0]), {}};
    std::string part;
    for (char c : dos_dir.substr(2) + "\\") {
        if (c == '\\' || c == '/') {
            if (!part.empty()) f.parts.push_back(pc::upper(part));
            part.clear();
        } else {
            part += c;
        }
    }
    size_t length = 0;
    // The drives hold names of printable ASCII only, as the host's names and DOS's agree on no other.
    auto ascii = [](const std::string& p) {
        return std::all_of(p.begin(), p.end(), [](char c) { return c > 0x20 && c < 0x7F; });
    };
    for (const std::string& p : f.parts) {
        if (!pc::valid_83(p) || !ascii(p) || p == "." || p == "..")
            throw Failure(EXIT_BAD_USAGE, "\"" + dos_dir + "\": " + p + " is no DOS folder name");
        length += p.size() + 1;
    }
    if (length > 64) throw Failure(EXIT_BAD_USAGE, "\"" + dos_dir + "\" is longer than a DOS path may be");
    return f;
}

// A path as DOS shows it: "C:\KIT\START.EXE".
std::string shown(char letter, const pc::DosPath& parts) {
    std::string s = std::string(1, letter) + ":";
    for (const std::string& p : parts) s += "\\" + p;
    return parts.empty() ? s + "\\" : s;
}

// Why the drive refused to make or write the entry at path, which DOS's own look did not find
// (found) or found.
std::string refusal(pc::Drive& drive, const pc::Status& s, bool found) {
    if (s.error != pc::doserr::ACCESS_DENIED) return "DOS error " + std::to_string(s.error);
    if (found) return "access denied";
    pc::SpaceInfo space;
    if (drive.space(space).ok() && space.free_clusters == 0) return "the drive is full";
    return "its name is taken on the host by something DOS cannot see, such as a link that leads out of the drive";
}

// Makes the folders of f on its drive that are missing, each as DOS's MD would.
void make_folders(pc::Drive& drive, const DosFolder& f) {
    pc::DosPath path;
    for (const std::string& part : f.parts) {
        path.push_back(part);
        pc::DirEntry e;
        pc::Status found = drive.stat(path, e);
        if (found.ok() && (e.attr & pc::attr::DIRECTORY)) continue;
        if (found.ok()) throw Failure(EXIT_BAD_USAGE, shown(f.letter, path) + " is a file, not a folder");
        pc::Status made = drive.make_dir(path);
        if (!made.ok()) throw Failure(EXIT_CANNOT_RUN, "cannot make " + shown(f.letter, path) + ": " + refusal(drive, made, false));
    }
}

// Writes a file onto a drive as a DOS program would: within the drive, never through a link
// that leads out of it, and never left half written on a full disk.
void write_on_drive(pc::Drive& drive, char letter, const pc::DosPath& path, const std::string& bytes, uint8_t attributes) {
    pc::DirEntry e;
    bool found = drive.stat(path, e).ok();
    if (found && (e.attr & pc::attr::DIRECTORY)) throw Failure(EXIT_BAD_USAGE, shown(letter, path) + " is a folder");
    if (found && (e.attr & pc::attr::READ_ONLY)) throw Failure(EXIT_CANNOT_RUN, "cannot write " + shown(letter, path) + ": it is read-only");
    std::unique_ptr<pc::File> file;
    pc::Status s = drive.create(path, attributes, file);
    if (!s.ok()) throw Failure(EXIT_CANNOT_RUN, "cannot write " + shown(letter, path) + ": " + refusal(drive, s, found));
    uint32_t done = 0;
    s = file->write(0, bytes.data(), uint32_t(bytes.size()), done);
    file.reset();
    if (!s.ok() || done != bytes.size()) {
        drive.remove(path);
        throw Failure(EXIT_CANNOT_RUN, "cannot write " + shown(letter, path) + ": " +
                                           (s.ok() ? "the drive is full" : refusal(drive, s, true)));
    }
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
    // C:\COMMAND.COM is written onto the drive as any stub: a folder that cannot take it holds no machine.
    try {
        write_stubs(dir, "C:\\", {"COMMAND"});
    } catch (...) {
        fs::remove(dir + "/machine.toml", ec);
        throw;
    }
}

std::unique_ptr<pc::Drive> hard_disk(const pc::MachineConfig& config, char letter) {
    auto d = std::find_if(config.drives.begin(), config.drives.end(), [&](const pc::DriveConfig& d) { return d.letter == letter; });
    if (d == config.drives.end()) throw Failure(EXIT_BAD_USAGE, std::string(1, letter) + ": is no hard disk of this machine");
    return std::make_unique<pc::HostFolder>(d->folder, d->size, d->cluster, d->label);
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
    DosFolder folder = dos_folder(dos_dir);
    std::unique_ptr<pc::Drive> drive = hard_disk(config, folder.letter);
    make_folders(*drive, folder);
    for (const std::string& name : programs) {
        pc::DosPath path = folder.parts;
        path.push_back(stub_file_name(name));
        write_on_drive(*drive, folder.letter, path, pc::stub_text(name), pc::attr::ARCHIVE);
    }
}

void write_dos_file(const pc::MachineConfig& config, const std::string& dos_path, const std::string& bytes,
                    uint8_t attributes) {
    DosFolder folder = dos_folder(dos_path);  // every name of it checked, the file's too
    if (folder.parts.empty()) throw Failure(EXIT_BAD_USAGE, "\"" + dos_path + "\" names no file (say C:\\ORVAN\\GLPOST.EXE)");
    pc::DosPath path = folder.parts;
    folder.parts.pop_back();
    std::unique_ptr<pc::Drive> drive = hard_disk(config, folder.letter);
    make_folders(*drive, folder);
    write_on_drive(*drive, folder.letter, path, bytes, attributes);
    // Where the host keeps no DOS attributes, a file reads as changed since its last backup.
    pc::DirEntry e;
    if (drive->stat(path, e).ok() && e.attr != attributes)
        throw Failure(EXIT_CANNOT_RUN, "cannot give " + shown(folder.letter, path) +
                                           " its DOS attributes: the host's file system keeps no extended attributes here");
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

bool ServerLock::take(const std::string& server_dir, bool alone) {
    release();
    std::string path = server_dir + "/server.lock";
    // Not closed on exec: the programs of a run hold it as long as they live.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | (alone ? O_CLOEXEC : 0), 0644);
    if (fd < 0) fd = open(path.c_str(), O_RDONLY | (alone ? O_CLOEXEC : 0));
    if (fd < 0) {
        if (!alone) return true;
        throw Failure(EXIT_CANNOT_RUN, "cannot open " + path + ": " + std::strerror(errno));
    }
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (flock(fd, (alone ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
            fd_ = fd;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    close(fd);
    return false;
}

void ServerLock::release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

pc::Machine& reach_state(const std::string& dir, StateLock& lock) {
    std::error_code ec;
    std::string toml = (fs::absolute(dir, ec).lexically_normal() / "machine.toml").string();
    if (!fs::is_directory(dir, ec)) throw Failure(EXIT_BAD_USAGE, "no machine folder " + dir + " (looked for " + toml + ")");
    if (!fs::is_regular_file(toml, ec))
        throw Failure(EXIT_BAD_USAGE, dir + " holds no machine: " + toml + " does not exist (orvanpc new DIR makes one)");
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
