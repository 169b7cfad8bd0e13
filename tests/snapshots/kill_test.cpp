// A restore or a snapshot killed (SIGKILL) at any step: the machine is afterwards either as it was
// before the restore or as the snapshot, once the next orvanpc command that works on it has
// finished what was cut short, and a snapshot cut short is no snapshot.
#include <gtest/gtest.h>

#include "tests/snapshots/snapshots_fixture.h"

using namespace testing_support;
using namespace snapshots_test;

namespace {

constexpr int KILLED = 128 + 9;

struct Case {
    const char* step;
    bool as_snapshot;  // afterwards as the snapshot (else as before the restore)
    const char* next;  // what finishes it: "run", "snapshot", "restore", "other" (a run of another machine)
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.step << " then " << c.next; }

class KilledRestore : public ::testing::TestWithParam<Case> {};

}  // namespace

// The machine's swaps: C:, D:, SYS, VOL1, server.toml, machine.toml; then the originals go.
INSTANTIATE_TEST_SUITE_P(Steps, KilledRestore,
                         ::testing::Values(Case{"copied-file:1", false, "run"}, Case{"copied-file:9", false, "snapshot"},
                                           Case{"restore-copied", true, "run"}, Case{"restore-swap:1", true, "run"},
                                           Case{"restore-swap:3", true, "other"}, Case{"restore-swap:5", true, "snapshot"},
                                           Case{"restore-swap:6", true, "restore"},
                                           Case{"restore-removed:1", true, "restore"},
                                           Case{"restore-removed:4", true, "run"}));

TEST_P(KilledRestore, LeavesTheMachineAsBeforeOrAsTheSnapshot) {
    const Case& c = GetParam();
    TwoDrivesAndServer s;
    Tree kept = s.whole();
    ASSERT_EQ(s.m.orvanpc({"snapshot", "kept"}).status, 0);
    s.change_everything();
    Tree changed = s.whole();

    std::vector<std::string> folders{s.m.path("drives"), s.m.folder(), s.server(), s.m.path("state"),
                                     s.m.path("snapshots")};
    RunResult r = orvanpc_killed_at(c.step, {"restore", "kept"}, s.m.folder());
    ASSERT_EQ(r.status, KILLED) << r.err;
    EXPECT_TRUE(exists(s.m.path("state/restore-journal")));
    RunResult list = s.m.orvanpc({"snapshots"});
    EXPECT_NE(list.err.find("a restore of the machine was cut short"), std::string::npos) << list.err;

    std::string next = c.next;
    if (next == "run") {
        Outcome o = s.m.run("PCTEST ECHO after");
        EXPECT_EQ(o.status, 0) << o;
    } else if (next == "snapshot") {
        EXPECT_EQ(s.m.orvanpc({"snapshot", "after"}).status, 0);
    } else if (next == "restore") {
        // a restore finishes the one cut short before it starts its own
        RunResult again = s.m.orvanpc({"restore", "kept"});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_NE(again.err.find("the restore of kept cut short was finished"), std::string::npos) << again.err;
    } else {
        // another workstation of the server finishes the server's part before it runs; the
        // machine's own drives wait for its next command
        TestMachine other(config_with("", "", "\n[netware]\nshell = true\nserver = \"" + s.server() + "\"\n"));
        other.stubs("C:\\", {"COMMAND", "PCTEST"});
        Outcome o = other.run("PCTEST ECHO other");
        EXPECT_EQ(o.status, 0) << o;
        EXPECT_FALSE(exists(s.server() + "/restore-journal"));
        Tree server_now = s.whole(), expected = c.as_snapshot ? kept : changed;
        for (const char* prefix : {"SYS:/", "VOL1:/"})
            for (const auto& [name, what] : expected)
                if (name.rfind(prefix, 0) == 0) {
                    EXPECT_EQ(server_now[name], what) << name;
                }
        EXPECT_EQ(server_now["server.toml"], expected["server.toml"]);
        EXPECT_EQ(s.m.run("PCTEST ECHO after").status, 0);
    }
    EXPECT_EQ(differences(c.as_snapshot ? kept : changed, s.whole()), "");
    EXPECT_EQ(leftovers(folders), std::vector<std::string>{});
}

TEST(KilledSnapshot, LeavesNoSnapshotThatLooksWhole) {
    for (const char* step : {"copied-file:1", "copied-file:9", "snapshot-written"}) {
        TwoDrivesAndServer s;
        Tree before = s.whole();
        RunResult r = orvanpc_killed_at(step, {"snapshot", "one"}, s.m.folder());
        ASSERT_EQ(r.status, KILLED) << step << ": " << r.err;
        EXPECT_FALSE(exists(s.m.path("snapshots/one"))) << step;
        RunResult list = s.m.orvanpc({"snapshots"});
        EXPECT_EQ(list.out, "") << step;
        RunResult restore = s.m.orvanpc({"restore", "one"});
        EXPECT_EQ(restore.status, 2) << step;
        EXPECT_EQ(differences(before, s.whole()), "") << step;
        // the next snapshot clears what was cut short
        ASSERT_EQ(s.m.orvanpc({"snapshot", "one"}).status, 0) << step;
        EXPECT_EQ(leftovers({s.m.path("snapshots")}), std::vector<std::string>{}) << step;
    }
}
