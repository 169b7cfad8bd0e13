// What snapshot and restore refuse, and that a refusal changes nothing: bad names, names taken
// or unknown, drive folders a snapshot cannot keep apart from itself, a running machine, and a
// running machine of the same server.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/snapshots/snapshots_fixture.h"

using namespace testing_support;
using namespace snapshots_test;
namespace fs = std::filesystem;

namespace {

bool says(const RunResult& r, const std::string& text) { return r.err.find(text) != std::string::npos; }

}  // namespace

TEST(Refusals, BadNames) {
    TestMachine m;
    for (const std::string& name :
         std::vector<std::string>{"../up", "a/b", ".hidden", "x y", "", "caf\xc3\xa9", std::string(65, 'n'), "/abs"}) {
        for (const char* command : {"snapshot", "restore"}) {
            RunResult r = m.orvanpc({command, name});
            EXPECT_EQ(r.status, 2) << command << " " << name << ": " << r.err;
            EXPECT_TRUE(says(r, "is no snapshot name")) << r.err;
        }
    }
    EXPECT_FALSE(exists(m.path("snapshots")));
    EXPECT_FALSE(exists(m.path("up")));
    // the longest name and every kind of character it may hold
    std::string longest = "_" + std::string(59, 'a') + "-9.Z";
    EXPECT_EQ(m.orvanpc({"snapshot", longest}).status, 0);
    EXPECT_TRUE(exists(m.path("snapshots/" + longest + "/snapshot.toml")));
}

TEST(Refusals, NameTakenOrUnknown) {
    TestMachine m;
    m.write("C:\\A.TXT", "first");
    ASSERT_EQ(m.orvanpc({"snapshot", "one"}).status, 0);
    m.write("C:\\A.TXT", "second");
    RunResult r = m.orvanpc({"snapshot", "one"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(says(r, "has a snapshot one already")) << r.err;
    ASSERT_EQ(m.orvanpc({"restore", "one"}).status, 0);
    EXPECT_EQ(m.read("C:\\A.TXT"), "first");  // the snapshot was not replaced

    r = m.orvanpc({"restore", "two"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(says(r, "has no snapshot two")) << r.err;
    // a folder of snapshots/ without its description is no snapshot to restore
    fs::create_directories(m.path("snapshots/made-by-hand/drive-C"));
    r = m.orvanpc({"restore", "made-by-hand"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(m.read("C:\\A.TXT"), "first");
}

TEST(Refusals, NoMachineFolder) {
    TempDir dir;
    RunResult r = orvanpc({"snapshot", "one"}, dir / "none");
    EXPECT_EQ(r.status, 2) << r.err;
    r = orvanpc({"restore", "one"}, dir / "none");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_FALSE(exists(dir / "none"));
}

TEST(Refusals, DriveFoldersThatHoldTheMachineOrItsSnapshots) {
    struct Case {
        std::string folder, says;
    } cases[] = {
        // the machine's own check of its drives refuses these first
        {".", "holds the machine's state folder state/"},
        {"..", "holds the machine's state folder state/"},
        {"state", "is the machine's state folder"},
        {"snapshots/x", "lies in the machine's snapshots or state folder"},
    };
    for (const Case& c : cases) {
        TestMachine m(config_with("", "", "\n[drive.D]\nfolder = \"" + c.folder + "\"\n"));
        fs::create_directories(m.path(c.folder));
        RunResult r = m.orvanpc({"snapshot", "one"});
        EXPECT_EQ(r.status, 2) << c.folder << ": " << r.err;
        EXPECT_TRUE(says(r, c.says)) << c.folder << ": " << r.err;
        EXPECT_FALSE(exists(m.path("snapshots/one"))) << c.folder;
    }
}

TEST(Refusals, WhileTheMachineRuns) {
    TestMachine m;
    m.stubs("C:\\", {"COMMAND"});
    ASSERT_EQ(m.orvanpc({"snapshot", "one"}).status, 0);
    {
        RunningMachine running(m);
        for (const char* command : {"snapshot", "restore"}) {
            RunResult r = m.orvanpc({command, command == std::string("snapshot") ? "two" : "one"});
            EXPECT_EQ(r.status, 1) << command << ": " << r.err;
            EXPECT_TRUE(says(r, "is running")) << r.err;
        }
        RunResult r = m.orvanpc({"snapshot", "--delete", "one"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(exists(m.host("C:\\LOG.TXT")));
        // nor do stubs go onto the drives the running programs work on
        r = m.orvanpc({"stubs", "C:\\KIT", "START"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(says(r, "is running: no stubs")) << r.err;
        EXPECT_FALSE(exists(m.host("C:\\KIT")));
    }
    ASSERT_EQ(m.orvanpc({"stubs", "C:\\KIT", "START"}).status, 0);
    EXPECT_TRUE(exists(m.host("C:\\KIT\\START.EXE")));
    ASSERT_EQ(m.orvanpc({"restore", "one"}).status, 0);
    EXPECT_FALSE(exists(m.path("snapshots/two")));
    EXPECT_FALSE(exists(m.host("C:\\LOG.TXT")));
}

TEST(Refusals, WhileAnotherMachineOfTheServerRuns) {
    TwoDrivesAndServer s;
    ASSERT_EQ(s.m.orvanpc({"snapshot", "one"}).status, 0);
    // a second workstation of the same server
    TestMachine other(config_with("", "", "\n[netware]\nshell = true\nserver = \"" + s.server() + "\"\n"));
    other.stubs("C:\\", {"COMMAND"});
    {
        RunningMachine running(other);
        for (const char* command : {"snapshot", "restore"}) {
            RunResult r = s.m.orvanpc({command, command == std::string("snapshot") ? "two" : "one"});
            EXPECT_EQ(r.status, 1) << command << ": " << r.err;
            EXPECT_TRUE(says(r, "a machine of the server " + s.server() + " is running")) << r.err;
        }
        // while it runs, machines of the server run too
        EXPECT_EQ(s.m.run("PCTEST ECHO side by side").status, 0);
    }
    EXPECT_EQ(s.m.orvanpc({"snapshot", "two"}).status, 0);
    EXPECT_EQ(s.m.orvanpc({"restore", "one"}).status, 0);
}
