// How faithfully a snapshot copies what the host holds: hard links, pipes, read-only folders,
// files larger than one step of a copy, folders on another file system, the cheapest way the
// file system offers (reflinks where it has them), and what no copy keeps (sockets).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>

#include "tests/snapshots/snapshots_fixture.h"

using namespace testing_support;
using namespace snapshots_test;
namespace fs = std::filesystem;

namespace {

// Whether the file system of folder shares blocks between files (FICLONE).
bool has_reflinks(const std::string& folder) {
    std::string a = folder + "/probe-a", b = folder + "/probe-b";
    write_file(a, "probe");
    int in = open(a.c_str(), O_RDONLY), out = open(b.c_str(), O_WRONLY | O_CREAT, 0644);
    bool yes = ioctl(out, FICLONE, in) == 0;
    close(in);
    close(out);
    fs::remove(a);
    fs::remove(b);
    return yes;
}

std::string random_bytes(size_t n) {
    std::string s(n, '\0');
    uint32_t x = 12345;
    for (char& c : s) c = char((x = x * 1103515245 + 12345) >> 24);
    return s;
}

}  // namespace

TEST(Copy, LinksPipesReadOnlyFoldersAndLargeFiles) {
    TestMachine m;
    std::string c = m.drive_c();
    write_file(c + "/BIG.DAT", random_bytes(3 * 1024 * 1024 + 17));  // beyond one 1 MiB step
    write_file(c + "/SUB/ONE.DAT", "linked");
    fs::create_hard_link(c + "/SUB/ONE.DAT", c + "/TWO.DAT");
    ASSERT_EQ(mkfifo((c + "/PIPE").c_str(), 0640), 0);
    fs::create_symlink("SUB/ONE.DAT", c + "/INSIDE");
    fs::create_symlink("../../../outside", c + "/SUB/OUT");
    write_file(c + "/LOCKED/IN.DAT", "in a read-only folder");
    chmod((c + "/LOCKED").c_str(), 0555);
    Tree before = tree(c);

    ASSERT_EQ(m.orvanpc({"snapshot", "one"}).status, 0);
    Tree kept = tree(m.path("snapshots/one/drive-C"));
    EXPECT_EQ(differences(before, kept), "");
    fs::remove_all(c + "/SUB");
    chmod((c + "/LOCKED").c_str(), 0755);
    write_file(c + "/BIG.DAT", "small now");
    RunResult r = m.orvanpc({"restore", "one"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(differences(before, tree(c)), "");
    // hard links stay one file, links are kept as they are and never followed
    struct stat one, two;
    ASSERT_EQ(stat((c + "/SUB/ONE.DAT").c_str(), &one), 0);
    ASSERT_EQ(stat((c + "/TWO.DAT").c_str(), &two), 0);
    EXPECT_EQ(one.st_ino, two.st_ino);
    EXPECT_EQ(fs::read_symlink(c + "/SUB/OUT"), "../../../outside");
    // a snapshot with a read-only folder in it can be deleted
    r = m.orvanpc({"snapshot", "--delete", "one"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(exists(m.path("snapshots/one")));
}

TEST(Copy, ASocketIsRefusedAndNothingIsKept) {
    TestMachine m;
    m.write("C:\\A.TXT", "a");
    std::string path = m.drive_c() + "/SOCKET";
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    RunResult r = m.orvanpc({"snapshot", "one"});
    close(s);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(path + " is a socket or a device file"), std::string::npos) << r.err;
    EXPECT_EQ(leftovers({m.path("snapshots")}), std::vector<std::string>{});
    EXPECT_FALSE(exists(m.path("snapshots/one")));
}

TEST(Copy, AFolderOnAnotherFileSystem) {
    // /dev/shm is a tmpfs: the snapshot's copy crosses file systems, where the kernel refuses
    // both a reflink and its own copy, and reads and writes take over
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
    TempDir here;
    std::string shm = "/dev/shm/orvan-snapshot-test-" + std::to_string(getpid());
    fs::create_directories(shm + "/D");
    TestMachine m(config_with("", "", "\n[drive.D]\nfolder = \"" + shm + "/D\"\n"));
    write_file(shm + "/D/DATA.DAT", random_bytes(2 * 1024 * 1024 + 3));
    write_file(shm + "/D/SUB/S.DAT", "small");
    Tree before = tree(shm + "/D");
    RunResult r = m.orvanpc({"snapshot", "one"});
    EXPECT_EQ(r.status, 0) << r.err;
    write_file(shm + "/D/DATA.DAT", "changed");
    r = m.orvanpc({"restore", "one"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(differences(before, tree(shm + "/D")), "");
    EXPECT_EQ(leftovers({shm}), std::vector<std::string>{});
    fs::remove_all(shm);
}

TEST(Copy, ReflinksWhereTheFileSystemHasThem) {
    TestMachine m;
    m.write("C:\\DATA.DAT", random_bytes(100000));
    bool reflinks = has_reflinks(m.folder());
    RunResult r = m.orvanpc({"snapshot", "one"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(reflinks ? ", as reflinks" : ", copied"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(m.path("snapshots/one/drive-C/DATA.DAT")), m.read("C:\\DATA.DAT"));
    if (!reflinks) std::printf("(the file system here has no reflinks: the copies were made in the kernel)\n");
}
