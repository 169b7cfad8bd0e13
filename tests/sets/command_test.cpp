// The command: what it refuses, what it prints, and a failed run that leaves nothing behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "disklib/module_table.h"
#include "tests/sets/sets_fixture.h"

using namespace sets_test;
namespace fs = std::filesystem;

namespace {

TEST(SetsCommand, BadUsageWritesNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"sets"}, "too few arguments: DIR is required"},
        {{"sets", "--type", "2.88M", "D"}, "\"2.88M\" is no diskette type"},
        {{"sets", "--type"}, "--type needs a value"},
        {{"sets", "--stamp", "1990-03-01 08:00:00", "D"}, "is no time of the form mm-dd-yyyy hh:mm:ss"},
        {{"sets", "--stamp", "13-01-1990 08:00:00", "D"}, "is no time"},
        {{"sets", "--stamp", "03-01-1979 08:00:00", "D"}, "is no time"},
        {{"sets", "--stamp", "03-01-1990 24:00:00", "D"}, "is no time"},
        {{"sets", "--stamp", "02-29-1990 08:00:00", "D"}, "is no time"},
        {{"sets", "--compress", "D"}, "unknown option --compress"},
        {{"sets", "D", "E"}, "too many arguments: "},
    };
    TempDir dir;
    for (Case& c : cases) {
        for (std::string& a : c.args)
            if (a == "D" || a == "E") a = dir / a;
        RunResult r = testing_support::orvanpc(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Usage: orvanpc sets [OPTIONS] DIR"), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_empty(dir.path())) << c.message;
    }
}

TEST(SetsCommand, AFolderThatHoldsSomethingIsRefused) {
    TempDir dir;
    testing_support::write_file(dir / "full/KEEP.TXT", "mine");
    RunResult r = make_sets(dir / "full", {});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("exists and is not an empty folder: nothing written"), std::string::npos) << r.err;
    EXPECT_EQ(testing_support::read_file(dir / "full/KEEP.TXT"), "mine");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "full"), fs::directory_iterator()), 1);
    testing_support::write_file(dir / "file", "mine");
    EXPECT_EQ(make_sets(dir / "file", {}).status, 2);
    EXPECT_EQ(testing_support::read_file(dir / "file"), "mine");

    // an empty folder takes the sets, and a missing one is made with its parents
    fs::create_directory(dir / "empty");
    EXPECT_EQ(make_sets(dir / "empty", {}).status, 0);
    EXPECT_TRUE(fs::is_directory(dir / "empty/QX/DISK1"));
    EXPECT_EQ(make_sets(dir / "new/sets", {}).status, 0);
    EXPECT_TRUE(fs::is_directory(dir / "new/sets/CV/DISK1"));
}

// One line per set with its diskettes and bytes, then the whole.
TEST(SetsCommand, TheSummaryTellsWhatWasWritten) {
    TempDir dir;
    RunResult r = make_sets(dir / "sets", {"--type", "360K", "--stamp", STAMP});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream out(r.out);
    std::string line;
    size_t all = 0;
    for (const orvan::ModuleRow& row : orvan::MODULE_TABLE) {
        ASSERT_TRUE(std::getline(out, line));
        std::string code(row.MOD_CODE);
        EXPECT_EQ(line.substr(0, 4), code + "  ") << line;
        size_t diskettes = std::distance(fs::directory_iterator(dir / "sets/" + code), fs::directory_iterator());
        all += diskettes;
        EXPECT_NE(line.find(" " + std::to_string(diskettes) + (diskettes == 1 ? " diskette " : " diskettes ")), std::string::npos)
            << line;
        uint64_t bytes = 0;
        for (auto& e : fs::recursive_directory_iterator(dir / "sets/" + code))
            if (e.is_regular_file() && e.path().filename() != "QPPLUS.ID" && e.path().filename() != ".diskette.toml")
                bytes += e.file_size();
        EXPECT_TRUE(line.ends_with(" " + std::to_string(bytes) + " bytes")) << line;
    }
    ASSERT_TRUE(std::getline(out, line));
    EXPECT_EQ(line.rfind("13 sets, " + std::to_string(all) + " diskettes, ", 0), 0u) << line;
    EXPECT_NE(line.find("360K diskette folders in " + dir / "sets"), std::string::npos) << line;
}

// orvanpc sets with a limit on the size of the files it may write: a write that goes beyond it
// fails (SIGXFSZ ignored, as the limit's signal is, so that the write reports EFBIG).
RunResult sets_with_file_limit(const std::string& dir, rlim_t limit) {
    TempDir out;
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit l{limit, limit};
        setrlimit(RLIMIT_FSIZE, &l);
        freopen((out / "out").c_str(), "w", stdout);
        freopen((out / "err").c_str(), "w", stderr);
        std::string exe = testing_support::bin_dir() + "/orvanpc";
        execl(exe.c_str(), exe.c_str(), "sets", "--type", "1.2M", dir.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), testing_support::read_file(out / "out"),
            testing_support::read_file(out / "err")};
}

TEST(SetsCommand, AFailedRunLeavesNothing) {
    TempDir dir;
    // the System set's files fit 600000 bytes each; Production Billing's last one does not. The
    // folders made to hold the sets go too.
    RunResult r = sets_with_file_limit(dir / "new/sets", 600000);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("cannot write "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("PBLIB.OVL"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(fs::is_empty(dir.path()));
    // the same run without the limit
    EXPECT_EQ(sets_with_file_limit(dir / "new/sets", RLIM_INFINITY).status, 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "new/sets"), fs::directory_iterator()), 13);
    EXPECT_EQ(make_sets(dir / "new/more", {"--stamp", "02-29-1992 08:00:00"}).status, 0);  // a leap day
}

}  // namespace
