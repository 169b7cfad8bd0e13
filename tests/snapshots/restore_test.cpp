// A snapshot keeps a machine's drives, its server's volumes and both configurations; a restore
// puts back exactly what was kept, whatever DOS programs and the host did since.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>

#include "tests/snapshots/snapshots_fixture.h"

using namespace testing_support;
using namespace snapshots_test;
namespace fs = std::filesystem;

namespace {

// Sets or clears the host's immutable flag of a file (which even root cannot rename); false
// where the host does not let this process.
bool set_immutable(const std::string& path, bool on) {
    int fd = open(path.c_str(), O_RDONLY);
    int flags = 0;
    bool ok = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) close(fd);
    return ok;
}

}  // namespace

TEST(Restore, PutsBackExactlyWhatTheSnapshotKept) {
    TwoDrivesAndServer s;
    Tree before = s.whole();
    RunResult r = s.m.orvanpc({"snapshot", "before-verlift"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("drive C:, drive D:, volume SYS, volume VOL1 and machine.toml"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("orvanpc restore -m " + s.m.folder() + " before-verlift"), std::string::npos) << r.out;
    // keeping them changed nothing
    EXPECT_EQ(differences(before, s.whole()), "");

    s.change_everything();
    ASSERT_NE(differences(before, s.whole()), "");

    r = s.m.orvanpc({"restore", "before-verlift"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(differences(before, s.whole()), "");
    EXPECT_EQ(leftovers({s.m.path("drives"), s.m.folder(), s.server(), s.m.path("state"), s.m.path("snapshots")}),
              std::vector<std::string>{});

    // the PC sees what it saw before, and the snapshot stays to go back to again
    Outcome o = s.m.run("PCTEST ATTR C:\\ORVAN\\DATA0\\ORVAN.DAT");
    EXPECT_TRUE(o.last().contains("attr 21")) << o;
    o = s.m.run("PCTEST TYPE C:\\ORVAN\\DATA0\\GLMASTER.DAT");
    EXPECT_TRUE(o.last().contains("gggggggg")) << o;
    s.change_everything();
    ASSERT_EQ(s.m.orvanpc({"restore", "before-verlift"}).status, 0);
    EXPECT_EQ(differences(before, s.whole()), "");
}

TEST(Restore, WorksWhenMachineTomlIsBrokenOrGone) {
    TestMachine m;
    m.write("C:\\A.TXT", "a");
    ASSERT_EQ(m.orvanpc({"snapshot", "good"}).status, 0);
    std::string toml = read_file(m.path("machine.toml"));
    for (bool gone : {false, true}) {
        if (gone) fs::remove(m.path("machine.toml"));
        else write_file(m.path("machine.toml"), "[pc\nbroken");
        m.write("C:\\A.TXT", "changed");
        RunResult r = m.orvanpc({"restore", "good"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(m.path("machine.toml")), toml);
        EXPECT_EQ(m.read("C:\\A.TXT"), "a");
    }
}

TEST(Restore, MakesAFolderThatWasRemovedAndLeavesOnesTheSnapshotDoesNotKnow) {
    TestMachine m(config_with("", "", "\n[drive.D]\nfolder = \"data/D\"\n"));
    write_file(m.path("data/D/X.DAT"), "x");
    ASSERT_EQ(m.orvanpc({"snapshot", "one"}).status, 0);
    fs::remove_all(m.path("data"));
    // a drive added since is no part of the snapshot: its folder stays
    fs::create_directories(m.path("drives/E"));
    write_file(m.path("drives/E/KEEP.DAT"), "kept");
    write_file(m.path("machine.toml"), config_with("", "", "\n[drive.E]\nfolder = \"drives/E\"\n"));
    RunResult r = m.orvanpc({"restore", "one"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(m.path("data/D/X.DAT")), "x");
    EXPECT_EQ(read_file(m.path("drives/E/KEEP.DAT")), "kept");
    EXPECT_EQ(read_file(m.path("machine.toml")), config_with("", "", "\n[drive.D]\nfolder = \"data/D\"\n"));
}

TEST(Restore, FollowsADriveFolderThatIsALinkToTheFolderItself) {
    TempDir elsewhere;
    TestMachine m(config_with("folder = \"drives/C\"", "folder = \"linked\""));
    fs::create_directories(elsewhere / "c");
    fs::create_symlink(elsewhere / "c", m.path("linked"));
    write_file(elsewhere / "c/A.TXT", "a");
    ASSERT_EQ(m.orvanpc({"snapshot", "one"}).status, 0);
    write_file(elsewhere / "c/A.TXT", "b");
    ASSERT_EQ(m.orvanpc({"restore", "one"}).status, 0);
    EXPECT_TRUE(fs::is_symlink(m.path("linked")));
    EXPECT_EQ(read_file(elsewhere / "c/A.TXT"), "a");
}

TEST(Restore, ASwapTheHostRefusesUndoesTheSwapsMadeBeforeIt) {
    TwoDrivesAndServer s;
    ASSERT_EQ(s.m.orvanpc({"snapshot", "kept"}).status, 0);
    s.change_everything();
    Tree changed = s.whole();
    // machine.toml is swapped last: the drives and volumes are swapped when it is refused
    if (!set_immutable(s.m.path("machine.toml"), true)) GTEST_SKIP() << "the host sets no immutable flag here";
    RunResult r = s.m.orvanpc({"restore", "kept"});
    set_immutable(s.m.path("machine.toml"), false);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot put " + s.m.path("machine.toml") + " back"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the machine is as it was"), std::string::npos) << r.err;
    EXPECT_EQ(differences(changed, s.whole()), "");
    EXPECT_EQ(leftovers({s.m.path("drives"), s.m.folder(), s.server(), s.m.path("state")}), std::vector<std::string>{});
    EXPECT_EQ(s.m.orvanpc({"restore", "kept"}).status, 0);
}
