// Host helpers of the tests and the benchmarks: the build's folders, temporary folders, host files,
// and running host programs and orvanpc to their end.
#pragma once
#include <string>
#include <vector>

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

// The result of a host command run to its end.
struct RunResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out, err;
};
// Runs orvanpc of the bin folder with args (no shell), standard input from /dev/null; -m
// machine_dir goes after the command word.
RunResult orvanpc(const std::vector<std::string>& args, const std::string& machine_dir = "",
                  const std::string& bin = bin_dir());
// The same with ORVANPC_TEST_KILL_AT=step in its environment (pc/kill_point.h): orvanpc, or a
// program of the PC, kills itself at that step.
RunResult orvanpc_killed_at(const std::string& step, const std::vector<std::string>& args, const std::string& machine_dir);
// Runs any host program with args.
RunResult run_host(const std::vector<std::string>& argv);

}  // namespace testing_support
