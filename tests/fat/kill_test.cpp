// A program killed while it copies onto an image, between any two of its writes: fsck.fat -n finds
// nothing worse than clusters that no file's recorded size takes, and every file holds the start
// of what was copied into it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/fat/image_fixture.h"

extern char** environ;

namespace fat_test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing_support::orvanpc;

// What fsck.fat may say of an image that a kill left, beyond its own banner and summary: clusters
// that belong to no file, lost or at the end of the file that was growing beyond the size its
// entry had yet; and a second FAT that was a write behind the first.
std::vector<std::string> worse_than_lost_clusters(const std::string& output) {
    std::vector<std::string> lines, worse;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        auto starts = [&](const std::string& s, const char* p) { return s.rfind(p, 0) == 0; };
        bool allowed = l.empty() || starts(l, "fsck.fat ") || starts(l, "Leaving filesystem unchanged") ||
                       l.find(" clusters") != std::string::npos || starts(l, "Reclaimed ") ||
                       starts(l, "FATs differ but appear to be intact") || starts(l, "  Using first FAT");
        // "/BIG.DAT", "  File size is 98304 bytes, cluster chain length is > 98304 bytes.",
        // "  Truncating file to 98304 bytes.": clusters beyond the recorded size, no data lost.
        if (!allowed && starts(l, "/") && i + 2 < lines.size() &&
            lines[i + 1].find("cluster chain length is > ") != std::string::npos &&
            starts(lines[i + 2], "  Truncating file to ")) {
            i += 2;
            allowed = true;
        }
        if (!allowed) worse.push_back(l);
    }
    return worse;
}

// The process whose parent is `parent`, or 0.
pid_t child_of(pid_t parent) {
    for (const auto& e : fs::directory_iterator("/proc")) {
        std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // a process may end while it is looked at: its file then reads as empty (read_file never throws)
        std::string text = testing_support::read_file((e.path() / "stat").string());
        size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        char state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent) return pid_t(std::stol(name));
    }
    return 0;
}

bool running(pid_t pid) {
    std::string text = testing_support::read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

struct BatchRun {
    pid_t orvanpc = 0, command = 0;
    Clock::time_point command_started;
};

// orvanpc run of the batch file, until its COMMAND runs.
BatchRun start(const std::string& machine) {
    std::string exe = testing_support::bin_dir() + "/orvanpc";
    std::vector<std::string> args{exe, "run", "-m", machine, "--", "C:\\LOOP.BAT"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    BatchRun r;
    EXPECT_EQ(posix_spawn(&r.orvanpc, exe.c_str(), &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    for (Clock::time_point until = Clock::now() + std::chrono::seconds(10); !r.command && Clock::now() < until;)
        if (!(r.command = child_of(r.orvanpc))) std::this_thread::sleep_for(std::chrono::microseconds(200));
    r.command_started = Clock::now();
    return r;
}

TEST(KilledCopy, LeavesAtMostLostClusters) {
    testing_support::TestMachine m(
        testing_support::config_with("type = \"1.2M\"\n# disk = \"diskettes/kit\"", "type = \"1.44M\"\ndisk = \"a.img\""));
    std::string image = m.path("a.img"), empty = m.path("empty.img");
    mkfs(empty, 1440);
    fs::copy_file(empty, image);
    ASSERT_EQ(orvanpc({"stubs", "C:\\", "COMMAND"}, m.folder()).status, 0);
    const std::string big = random_bytes(500000, 41);
    testing_support::write_file(m.drive_c() + "/BIG.DAT", big);
    // Files created, written over, grown, deleted and renamed, round and round.
    std::string batch;
    for (int i = 0; i < 12; ++i)
        batch += "COPY C:\\BIG.DAT A:\\ONE.DAT\r\nCOPY C:\\BIG.DAT A:\\TWO.DAT\r\nDEL A:\\ONE.DAT\r\n"
                 "REN A:\\TWO.DAT ONE.DAT\r\nCOPY A:\\ONE.DAT A:\\TWO.DAT\r\nDEL A:\\ONE.DAT\r\n";
    testing_support::write_file(m.drive_c() + "/LOOP.BAT", batch);

    // Whole runs, to know how long the copying takes (the shorter of two).
    Clock::duration length = Clock::duration::max();
    int status = 0;
    for (int i = 0; i < 2; ++i) {
        fs::copy_file(empty, image, fs::copy_options::overwrite_existing);
        BatchRun whole = start(m.folder());
        ASSERT_NE(whole.command, 0);
        waitpid(whole.orvanpc, &status, 0);
        length = std::min(length, Clock::now() - whole.command_started);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ASSERT_TRUE(fsck(image).clean()) << fsck(image).output;
        ASSERT_TRUE(same_bytes(take(image, "TWO.DAT"), big));
    }

    constexpr int KILLS = 10;
    int killed_while_running = 0;
    for (int k = 0; k < KILLS; ++k) {
        fs::copy_file(empty, image, fs::copy_options::overwrite_existing);
        BatchRun r = start(m.folder());
        ASSERT_NE(r.command, 0);
        // From the start of the copying to four fifths of its length.
        std::this_thread::sleep_until(r.command_started + length * 4 * (2 * k + 1) / (10 * KILLS));
        if (running(r.command)) {
            ++killed_while_running;
            kill(r.command, SIGKILL);
        }
        waitpid(r.orvanpc, &status, 0);
        Verdict v = fsck(image);
        EXPECT_EQ(worse_than_lost_clusters(v.output), std::vector<std::string>{}) << "kill " << k << ":\n" << v.output;
        for (const char* name : {"ONE.DAT", "TWO.DAT"}) {
            std::optional<std::string> held = take(image, name);
            if (!held) continue;
            EXPECT_LE(held->size(), big.size()) << name;
            EXPECT_TRUE(same_bytes(held, big.substr(0, held->size()))) << "kill " << k << ": " << name << " holds what was copied";
        }
    }
    EXPECT_GE(killed_while_running, KILLS / 2) << "most kills come while the copying goes on";
}

}  // namespace
}  // namespace fat_test
