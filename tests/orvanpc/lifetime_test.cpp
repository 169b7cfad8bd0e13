// A machine's programs live no longer than the orvanpc that runs them, however it ends, and the
// machine counts as running until the last of them has ended. The machine here runs a batch file
// that appends to a file forever, in a command interpreter started by another.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/harness.h"

using namespace testing_support;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string proc_file(pid_t pid, const std::string& name) { return read_file("/proc/" + std::to_string(pid) + "/" + name); }

// Whether pid is a process that has not ended (a zombie has).
bool alive(pid_t pid) {
    std::string stat = proc_file(pid, "stat");
    size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

// The host processes of a machine's programs: those whose environment names its state folder.
std::vector<pid_t> programs_of(const std::string& state_dir) {
    std::vector<pid_t> found;
    std::string mark = std::string("ORVANPC_STATE=") + state_dir + '\0';
    DIR* d = opendir("/proc");
    while (dirent* e = readdir(d)) {
        pid_t pid = atoi(e->d_name);
        if (pid > 0 && proc_file(pid, "environ").find(mark) != std::string::npos && alive(pid)) found.push_back(pid);
    }
    closedir(d);
    return found;
}

// Whether process pid holds the host file path open.
bool holds_open(pid_t pid, const std::string& path) {
    std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fds, ec))
        if (fs::read_symlink(e.path(), ec) == path) return true;
    return false;
}

uint64_t size_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

// A machine running "COMMAND /C LOOP.BAT" through orvanpc, in the background, until it appends.
class LoopingMachine {
public:
    LoopingMachine() {
        EXPECT_EQ(orvanpc({"new", folder()}).status, 0);
        write_file(folder() + "/drives/C/LOOP.BAT", ":TOP\r\nECHO more >> C:\\LOG.TXT\r\nGOTO TOP\r\n");
        pid_ = fork();
        if (pid_ == 0) {
            int null = open("/dev/null", O_RDWR);
            for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
            std::string exe = bin_dir() + "/orvanpc", m = folder();
            execl(exe.c_str(), exe.c_str(), "run", "-m", m.c_str(), "--", "COMMAND /C LOOP.BAT", nullptr);
            _exit(127);
        }
        for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
            if (size_of(log()) > 0 && programs_of(state()).size() == 2) return;
            std::this_thread::sleep_for(10ms);
        }
        ADD_FAILURE() << "the batch file never ran in a nested COMMAND";
    }
    ~LoopingMachine() {
        if (pid_ > 0) end(SIGKILL);
        for (pid_t p : programs_of(state())) kill(p, SIGKILL);
    }
    // Ends orvanpc by signal, and waits for it alone.
    void end(int signal) {
        kill(pid_, signal);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    std::string folder() const { return dir_ / "m"; }
    std::string state() const { return folder() + "/state"; }
    std::string log() const { return folder() + "/drives/C/LOG.TXT"; }

private:
    TempDir dir_;
    pid_t pid_ = -1;
};

}  // namespace

TEST(Lifetime, EveryProgramOfARunHoldsTheMachinesRunLock) {
    LoopingMachine m;
    std::vector<pid_t> programs = programs_of(m.state());
    ASSERT_EQ(programs.size(), 2u);
    // so that the lock is held while any of them lives, whatever becomes of orvanpc
    for (pid_t p : programs) EXPECT_TRUE(holds_open(p, m.state() + "/lock")) << "program " << p;
    RunResult r = orvanpc({"run", "--", "VER"}, m.folder());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is running already"), std::string::npos) << r.err;
}

TEST(Lifetime, KillingOrvanpcEndsItsPrograms) {
    for (int signal : {SIGKILL, SIGTERM}) {
        LoopingMachine m;
        std::vector<pid_t> programs = programs_of(m.state());
        ASSERT_EQ(programs.size(), 2u);
        m.end(signal);
        // the next run starts once the last program of this one has ended, and not before
        RunResult r = orvanpc({"run", "--", "VER"}, m.folder());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("MS-DOS Version 3.30"), std::string::npos) << r.out;
        for (pid_t p : programs) EXPECT_FALSE(alive(p)) << "program " << p << " outlived orvanpc (signal " << signal << ")";
        uint64_t size = size_of(m.log());
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(size_of(m.log()), size) << "the batch file goes on";
    }
}
