// Shared helpers of the tests: a machine folder in a temporary directory, booted and attached in
// this process (for unit tests of the PC and the kit), and running orvanpc as an operator would.
#pragma once
#include <string>
#include <vector>

#include "pc/config.h"
#include "pc/machine.h"

namespace testing_support {

// The build's binaries and the source tree.
std::string bin_dir();
std::string source_dir();

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

private:
    std::string path_;
};

// Host file helpers.
void write_file(const std::string& path, const std::string& bytes);  // makes parent folders
std::string read_file(const std::string& path);
bool exists(const std::string& path);

// The default machine.toml (as `orvanpc new` writes it) with one text replaced, its first occurrence
// (nothing replaced when from is empty), and more added at its end.
std::string config_with(const std::string& from, const std::string& to, const std::string& more = "");

// A machine folder: machine.toml as given (or the default of `orvanpc new`) with drive C: on
// drives/C. boot_here() boots it and attaches this process as the outermost program, with a
// LocalConsole whose keys and events the test reads.
class TestMachine {
public:
    explicit TestMachine(const std::string& toml = "");
    ~TestMachine();
    std::string folder() const { return dir_.path(); }
    std::string drive_c() const { return dir_.path() + "/drives/C"; }
    std::string path(const std::string& rel) const { return dir_.path() + "/" + rel; }
    void write_toml(const std::string& toml);
    // Boots and attaches; returns the local console (owned by the machine).
    pc::LocalConsole& boot_here();

private:
    TempDir dir_;
    bool attached_ = false;
};

// The attached machine's screen as an operator reads it: 25 rows, trailing blanks removed.
std::vector<std::string> screen_rows();

// The result of a host command run to its end.
struct RunResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out, err;
};
// Runs build/bin/orvanpc with args (no shell), standard input from /dev/null.
RunResult orvanpc(const std::vector<std::string>& args, const std::string& machine_dir = "");
// Runs any host program with args.
RunResult run_host(const std::vector<std::string>& argv);

}  // namespace testing_support
