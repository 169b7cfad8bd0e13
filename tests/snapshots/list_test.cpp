// `orvanpc snapshots` lists what a machine has to go back to; `snapshot --delete` removes one.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "tests/snapshots/snapshots_fixture.h"

using namespace testing_support;
using namespace snapshots_test;
namespace fs = std::filesystem;

// Drives the snapshot commands on temporary machines and checks exit status, standard output and
// standard error separately. The listing test goes from an empty list to two real snapshots and a
// bare folder, so its row checks depend on the order in which these were made. The deletion test
// removes one of two snapshots, then asks for the same deletion again to see it refused.
TEST(List, NamesTimesSizesAndWhatEachHolds) {
    TwoDrivesAndServer s;
    RunResult r = s.m.orvanpc({"snapshots"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("has no snapshots"), std::string::npos) << r.err;

    ASSERT_EQ(s.m.orvanpc({"snapshot", "first"}).status, 0);
    // 3 << 20 is 3145728 bytes, exactly 3 MiB, which outweighs the other files enough for the
    // second row to read 3.0M.
    s.m.write("C:\\BIG.DAT", std::string(3 << 20, 'b'));
    ASSERT_EQ(s.m.orvanpc({"snapshot", "second"}).status, 0);
    fs::create_directories(s.m.path("snapshots/by-hand"));
    r = s.m.orvanpc({"snapshots"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> rows = lines_of(r.out);
    // One heading and three entries: the folder made by hand gets a row too, and does not make the
    // command fail.
    ASSERT_EQ(rows.size(), 4u) << r.out;
    EXPECT_EQ(rows[0].substr(0, 4), "NAME");
    // oldest first: the one made by hand has no time and comes first
    EXPECT_NE(rows[1].find("by-hand  no snapshot: it holds no snapshot.toml"), std::string::npos) << r.out;
    // The blank after "first" shows that the name ends there; "second" fills all six characters
    // compared.
    EXPECT_EQ(rows[2].substr(0, 6), "first ");
    EXPECT_EQ(rows[3].substr(0, 6), "second");
    EXPECT_NE(rows[3].find("3.0M  drive C:, drive D:, volume SYS, volume VOL1 and machine.toml"), std::string::npos)
        << r.out;
    // a time as the local clock shows it
    EXPECT_TRUE(std::regex_search(rows[2], std::regex("^first +[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ")))
        << r.out;
}

// Deleting must touch neither the other snapshot nor the live drive. The description file is what
// gets checked for "two", since a folder without it does not count as a snapshot.
TEST(List, DeleteRemovesOneAndLeavesTheOthers) {
    TestMachine m;
    m.write("C:\\A.TXT", "a");
    ASSERT_EQ(m.orvanpc({"snapshot", "one"}).status, 0);
    ASSERT_EQ(m.orvanpc({"snapshot", "two"}).status, 0);
    RunResult r = m.orvanpc({"snapshot", "--delete", "one"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(exists(m.path("snapshots/one")));
    EXPECT_TRUE(exists(m.path("snapshots/two/snapshot.toml")));
    EXPECT_EQ(m.read("C:\\A.TXT"), "a");
    // The name is unknown by now, so the status is 2 and the message names it, rather than a
    // silent success.
    r = m.orvanpc({"snapshot", "--delete", "one"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("has no snapshot one"), std::string::npos) << r.err;
}
