// The host folder drive: names, links, attributes, time stamps and space, against a temporary
// folder on the host.
#include "pc/drives/host_folder.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

#include "pc/dos_time.h"
#include "tests/support/harness.h"

namespace fs = std::filesystem;
using namespace pc;
using testing_support::exists;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

std::string xattr_of(const std::string& path) {
    char buf[64];
    ssize_t n = getxattr(path.c_str(), "user.DOSATTRIB", buf, sizeof buf);
    return n < 0 ? "" : std::string(buf, size_t(n));
}

bool host_writable(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR);
}

std::string read_all(File& f) {
    std::string out(f.size(), '\0');
    uint32_t done = 0;
    EXPECT_TRUE(f.read(0, out.data(), uint32_t(out.size()), done).ok());
    out.resize(done);
    return out;
}

std::vector<std::string> names_of(Drive& d, const DosPath& dir = {}) {
    std::vector<DirEntry> entries;
    EXPECT_TRUE(d.list(dir, entries).ok());
    std::vector<std::string> names;
    for (const DirEntry& e : entries) names.push_back(e.name);
    return names;
}

struct HostFolderTest : ::testing::Test {
    TempDir dir;
    std::string root = dir / "C";
    HostFolderTest() { fs::create_directories(root); }
    std::string host(const std::string& rel) const { return root + "/" + rel; }
    HostFolder drive(uint64_t capacity = 32u << 20, uint32_t cluster = 2048) {
        return HostFolder(root, capacity, cluster, "HARDDISK");
    }
};

TEST_F(HostFolderTest, FindsNamesInAnyCaseAndCreatesInUpperCase) {
    write_file(host("readme.txt"), "hello");
    write_file(host("Kit/Start.exe"), "stub");
    HostFolder d = drive();

    std::unique_ptr<File> f;
    ASSERT_TRUE(d.open({"README.TXT"}, OpenFor::read, f).ok());
    EXPECT_EQ(read_all(*f), "hello");
    ASSERT_TRUE(d.open({"KIT", "START.EXE"}, OpenFor::read, f).ok());
    EXPECT_EQ(read_all(*f), "stub");

    ASSERT_TRUE(d.create({"KIT", "NEW.DAT"}, attr::ARCHIVE, f).ok());
    uint32_t done = 0;
    ASSERT_TRUE(f->write(0, "abc", 3, done).ok());
    EXPECT_EQ(done, 3u);
    f.reset();
    EXPECT_EQ(read_file(host("Kit/NEW.DAT")), "abc");
    EXPECT_FALSE(exists(host("Kit/new.dat")));

    // Creating a name that exists in another case truncates that file: no second file appears.
    ASSERT_TRUE(d.create({"README.TXT"}, attr::ARCHIVE, f).ok());
    f.reset();
    EXPECT_EQ(read_file(host("readme.txt")), "");
    EXPECT_FALSE(exists(host("README.TXT")));
    EXPECT_EQ(names_of(d), (std::vector<std::string>{"KIT", "README.TXT"}));
}

TEST_F(HostFolderTest, HostNamesThatAreNoDosNamesAreInvisible) {
    for (const char* name : {"longfilename.txt", ".hidden", "a.b.c", "with space", "trail.", "caf\xc3\xa9.txt",
                             "toolong.text", "plus+.dat", "ok.txt", "OTHER"})
        write_file(host(name), "x");
    fs::create_directories(host("Long Folder Name"));
    HostFolder d = drive();
    EXPECT_EQ(names_of(d), (std::vector<std::string>{"OK.TXT", "OTHER"}));
    DirEntry e;
    // DOS cuts "LONGFILENAME.TXT" to this; it must not reach the long host name.
    EXPECT_EQ(d.stat({"LONGFILE.TXT"}, e).error, doserr::FILE_NOT_FOUND);
    EXPECT_EQ(d.stat({"TOOLONG.TEX"}, e).error, doserr::FILE_NOT_FOUND);
}

TEST_F(HostFolderTest, NamesDifferingOnlyInCaseShowOnceThePreferredOneFirst) {
    write_file(host("foo.txt"), "lower");
    write_file(host("Foo.txt"), "mixed");
    write_file(host("bar.txt"), "b");
    HostFolder d = drive();
    EXPECT_EQ(names_of(d), (std::vector<std::string>{"BAR.TXT", "FOO.TXT"}));
    std::unique_ptr<File> f;
    ASSERT_TRUE(d.open({"FOO.TXT"}, OpenFor::read, f).ok());
    EXPECT_EQ(read_all(*f), "mixed");  // "Foo.txt" sorts before "foo.txt"
    write_file(host("FOO.TXT"), "upper");
    HostFolder again = drive();
    ASSERT_TRUE(again.open({"FOO.TXT"}, OpenFor::read, f).ok());
    EXPECT_EQ(read_all(*f), "upper");
}

// Deleting the host name a DOS name stands for shows the next one of that name, also in a folder
// whose name cache is sure and takes the drive's own changes.
TEST_F(HostFolderTest, DeletingOneOfNamesDifferingInCaseShowsTheOther) {
    write_file(host("FOO.TXT"), "upper");
    write_file(host("foo.txt"), "lower");
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    HostFolder d = drive();
    ASSERT_EQ(names_of(d), (std::vector<std::string>{"FOO.TXT"}));
    ASSERT_TRUE(d.remove({"FOO.TXT"}).ok());
    EXPECT_FALSE(exists(host("FOO.TXT")));
    std::unique_ptr<File> f;
    ASSERT_TRUE(d.open({"FOO.TXT"}, OpenFor::read, f).ok());
    EXPECT_EQ(read_all(*f), "lower");
    EXPECT_EQ(names_of(d), (std::vector<std::string>{"FOO.TXT"}));
}

TEST_F(HostFolderTest, SeesNamesAnotherProgramChanges) {
    HostFolder d = drive();
    EXPECT_TRUE(names_of(d).empty());
    write_file(host("late.txt"), "1");
    std::unique_ptr<File> f;
    EXPECT_TRUE(d.open({"LATE.TXT"}, OpenFor::read, f).ok());
    fs::rename(host("late.txt"), host("later.txt"));
    EXPECT_EQ(d.open({"LATE.TXT"}, OpenFor::read, f).error, doserr::FILE_NOT_FOUND);
    EXPECT_TRUE(d.open({"LATER.TXT"}, OpenFor::read, f).ok());
    EXPECT_EQ(names_of(d), (std::vector<std::string>{"LATER.TXT"}));
}

TEST_F(HostFolderTest, LinksOutOfTheFolderAreNotFollowed) {
    write_file(dir / "secret/key.txt", "secret");
    write_file(host("data/inside.txt"), "inside");
    fs::create_symlink(dir / "secret/key.txt", host("OUT.TXT"));
    fs::create_symlink(dir / "secret", host("OUTDIR"));
    fs::create_symlink("../C/data", host("ESCAPE"));     // leaves and comes back: still inside
    fs::create_symlink("data/inside.txt", host("ALIAS.TXT"));
    HostFolder d = drive();

    DirEntry e;
    std::unique_ptr<File> f;
    EXPECT_EQ(d.stat({"OUT.TXT"}, e).error, doserr::FILE_NOT_FOUND);
    EXPECT_EQ(d.open({"OUT.TXT"}, OpenFor::read, f).error, doserr::FILE_NOT_FOUND);
    EXPECT_EQ(d.open({"OUTDIR", "KEY.TXT"}, OpenFor::read, f).error, doserr::PATH_NOT_FOUND);
    std::vector<DirEntry> listed;
    EXPECT_EQ(d.list({"OUTDIR"}, listed).error, doserr::PATH_NOT_FOUND);
    ASSERT_TRUE(d.open({"ALIAS.TXT"}, OpenFor::read, f).ok());
    EXPECT_EQ(read_all(*f), "inside");
    ASSERT_TRUE(d.open({"ESCAPE", "INSIDE.TXT"}, OpenFor::read, f).ok());
    EXPECT_EQ(names_of(d), (std::vector<std::string>{"ALIAS.TXT", "DATA", "ESCAPE"}));

    // Writing under the hidden link's name never reaches through it.
    EXPECT_FALSE(d.create({"OUT.TXT"}, 0, f).ok());
    EXPECT_FALSE(d.rename({"ALIAS.TXT"}, {"OUT.TXT"}).ok());
    EXPECT_FALSE(d.make_dir({"OUTDIR"}).ok());
    EXPECT_EQ(read_file(dir / "secret/key.txt"), "secret");
    EXPECT_TRUE(fs::is_symlink(host("OUT.TXT")));

    // Paths are canonical before they reach a drive; one that is not still cannot climb out.
    EXPECT_FALSE(d.open({"..", "secret", "key.txt"}, OpenFor::read, f).ok());
    EXPECT_FALSE(d.open({"../secret/key.txt"}, OpenFor::read, f).ok());
    EXPECT_FALSE(d.create({"..", "ESCAPED.TXT"}, 0, f).ok());
    EXPECT_FALSE(exists(dir / "ESCAPED.TXT"));
}

// The drive keeps the directories it works in open; one another program moves away, out of the
// folder, is not reached through the path that led to it, whatever now stands there.
TEST_F(HostFolderTest, ADirectoryMovedAwayIsNotReachedThroughItsOldPath) {
    write_file(host("WORK/A.OLD"), "a");
    write_file(host("WORK/B.OLD"), "b");
    HostFolder d = drive();
    EXPECT_EQ(names_of(d, {"WORK"}), (std::vector<std::string>{"A.OLD", "B.OLD"}));
    ASSERT_TRUE(d.remove({"WORK", "A.OLD"}).ok());

    fs::rename(host("WORK"), dir / "moved");
    fs::create_symlink(dir / "moved", host("WORK"));
    EXPECT_EQ(d.remove({"WORK", "B.OLD"}).error, doserr::PATH_NOT_FOUND);

    fs::remove(host("WORK"));
    write_file(host("WORK/B.OLD"), "new");
    ASSERT_TRUE(d.remove({"WORK", "B.OLD"}).ok());
    EXPECT_FALSE(exists(host("WORK/B.OLD")));
    EXPECT_EQ(read_file(dir / "moved/B.OLD"), "b");
    EXPECT_TRUE(names_of(d, {"WORK"}).empty());
}

// Once a folder has been still for a tick of the host clock its name cache is sure, and a name
// it lists as a regular file is opened at once. Entries another program changes within one tick
// leave the folder's time as it was (here put back by hand); they are still held to every rule.
TEST_F(HostFolderTest, ASettledFolderKeepsEveryRuleForEntriesChangedBehindItsCache) {
    write_file(dir / "secret.txt", "secret");
    for (const std::string& folder : {std::string(""), std::string("sub/")})
        for (const char* name : {"plain.txt", "link.txt", "dir.txt", "ro.txt", "gone.txt"})
            write_file(host(folder + name), name);
    chmod(host("ro.txt").c_str(), 0444);
    chmod(host("sub/ro.txt").c_str(), 0444);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    HostFolder d = drive();

    for (const DosPath& at : {DosPath{}, DosPath{"SUB"}}) {
        std::string folder = at.empty() ? root : host("sub");
        SCOPED_TRACE(folder);
        auto in = [&](const char* name) {
            DosPath p = at;
            p.push_back(name);
            return p;
        };
        std::unique_ptr<File> f;
        ASSERT_EQ(names_of(d, at).size(), at.empty() ? 6u : 5u);  // the root also has SUB
        ASSERT_TRUE(d.open(in("PLAIN.TXT"), OpenFor::read, f).ok());
        EXPECT_EQ(read_all(*f), "plain.txt");

        struct stat before;
        ASSERT_EQ(::stat(folder.c_str(), &before), 0);
        fs::remove(folder + "/link.txt");
        fs::create_symlink(dir / "secret.txt", folder + "/link.txt");
        fs::remove(folder + "/dir.txt");
        fs::create_directory(folder + "/dir.txt");
        fs::rename(folder + "/gone.txt", folder + "/went.txt");
        timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);

        EXPECT_EQ(d.open(in("LINK.TXT"), OpenFor::read, f).error, doserr::FILE_NOT_FOUND);
        EXPECT_EQ(d.open(in("DIR.TXT"), OpenFor::read, f).error, doserr::ACCESS_DENIED);
        EXPECT_EQ(d.open(in("RO.TXT"), OpenFor::read_write, f).error, doserr::ACCESS_DENIED);
        EXPECT_EQ(d.open(in("RO.TXT"), OpenFor::write, f).error, doserr::ACCESS_DENIED);
        EXPECT_EQ(d.open(in("GONE.TXT"), OpenFor::read, f).error, doserr::FILE_NOT_FOUND);
        // Missing its name made the folder be read again.
        ASSERT_TRUE(d.open(in("WENT.TXT"), OpenFor::read, f).ok());
        EXPECT_EQ(read_all(*f), "gone.txt");
        ASSERT_TRUE(d.open(in("PLAIN.TXT"), OpenFor::read_write, f).ok());
        uint32_t done = 0;
        ASSERT_TRUE(f->write(0, "P", 1, done).ok());
        f.reset();
        EXPECT_EQ(read_file(folder + "/plain.txt"), "Plain.txt");
        EXPECT_EQ(read_file(folder + "/ro.txt"), "ro.txt");
        EXPECT_EQ(read_file(dir / "secret.txt"), "secret");
    }
}

// Stamps a host directory a minute ahead: a folder changed by someone else just now, however
// slowly the test runs, so that its name cache is not sure.
void just_changed(const std::string& folder, time_t at = std::time(nullptr) + 60) {
    timespec times[2] = {{0, UTIME_OMIT}, {at, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
}

// REN *.DAT *.OLD and DEL *.OLD as DOS makes them (a stat of the new name, then the rename) in a
// folder a host tool has just filled: the drive's own changes keep its cache exact, so the folder
// is not read again for every new name.
TEST_F(HostFolderTest, OwnChangesToAJustChangedFolderDoNotReadItForEachName) {
    constexpr int FILES = 200;
    auto name = [](int i, const char* ext) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "F%03d.%s", i, ext);
        return std::string(buf);
    };
    for (int i = 0; i < FILES; ++i) write_file(host("f" + name(i, "dat").substr(1)), "x");  // lower case
    just_changed(root);
    HostFolder d = drive();
    ASSERT_EQ(names_of(d).size(), size_t(FILES));
    uint64_t listed = d.directory_reads();

    for (int i = 0; i < FILES; ++i) {
        DirEntry e;
        ASSERT_EQ(d.stat({name(i, "OLD")}, e).error, doserr::FILE_NOT_FOUND);
        ASSERT_TRUE(d.rename({name(i, "DAT")}, {name(i, "OLD")}).ok()) << i;
    }
    // Read for both lookups of the first new name, while the folder's time is another program's,
    // and once more after the first rename moved it; never again.
    EXPECT_LE(d.directory_reads() - listed, 3u);
    std::vector<std::string> renamed = names_of(d);
    HostFolder fresh = drive();
    EXPECT_EQ(renamed, names_of(fresh));  // what the host has
    ASSERT_EQ(renamed.size(), size_t(FILES));
    EXPECT_EQ(renamed.front(), "F000.OLD");
    EXPECT_TRUE(exists(host("F199.OLD")));
    EXPECT_FALSE(exists(host("f199.dat")));

    uint64_t before_del = d.directory_reads();
    for (int i = 0; i < FILES; ++i) ASSERT_TRUE(d.remove({name(i, "OLD")}).ok()) << i;
    EXPECT_TRUE(names_of(d).empty());
    EXPECT_EQ(d.directory_reads(), before_del);
}

// Names another program adds while the folder's time stays as it was (put back by hand: the same
// tick) are still found, before and after a change of the drive's own.
TEST_F(HostFolderTest, AJustChangedFolderStillShowsNamesAddedInTheSameTick) {
    write_file(host("a.dat"), "a");
    write_file(host("b.dat"), "b");
    time_t at = std::time(nullptr) + 60;
    just_changed(root, at);
    HostFolder d = drive();
    ASSERT_EQ(names_of(d), (std::vector<std::string>{"A.DAT", "B.DAT"}));

    DirEntry e;
    write_file(host("early.dat"), "e");
    just_changed(root, at);
    EXPECT_TRUE(d.stat({"EARLY.DAT"}, e).ok());

    write_file(host("late.dat"), "l");
    just_changed(root, at);
    ASSERT_TRUE(d.remove({"A.DAT"}).ok());  // moves the folder's time: the cache takes it
    EXPECT_TRUE(d.stat({"LATE.DAT"}, e).ok());
    EXPECT_EQ(names_of(d), (std::vector<std::string>{"B.DAT", "EARLY.DAT", "LATE.DAT"}));
}

TEST_F(HostFolderTest, AttributesLiveInTheExtendedAttributeAndReadOnlyInThePermission) {
    HostFolder d = drive();
    std::unique_ptr<File> f;
    ASSERT_TRUE(d.create({"A.DAT"}, attr::HIDDEN | attr::ARCHIVE, f).ok());
    f.reset();
    EXPECT_EQ(xattr_of(host("A.DAT")), "0x22");
    DirEntry e;
    ASSERT_TRUE(d.stat({"A.DAT"}, e).ok());
    EXPECT_EQ(e.attr, attr::HIDDEN | attr::ARCHIVE);

    ASSERT_TRUE(d.set_attributes({"A.DAT"}, attr::READ_ONLY | attr::SYSTEM).ok());
    EXPECT_EQ(xattr_of(host("A.DAT")), "0x5");
    EXPECT_FALSE(host_writable(host("A.DAT")));
    ASSERT_TRUE(d.stat({"A.DAT"}, e).ok());
    EXPECT_EQ(e.attr, attr::READ_ONLY | attr::SYSTEM);
    EXPECT_EQ(d.open({"A.DAT"}, OpenFor::read_write, f).error, doserr::ACCESS_DENIED);
    EXPECT_EQ(d.create({"A.DAT"}, 0, f).error, doserr::ACCESS_DENIED);
    EXPECT_EQ(d.remove({"A.DAT"}).error, doserr::ACCESS_DENIED);
    EXPECT_TRUE(d.open({"A.DAT"}, OpenFor::read, f).ok());

    ASSERT_TRUE(d.set_attributes({"A.DAT"}, attr::ARCHIVE).ok());
    EXPECT_TRUE(host_writable(host("A.DAT")));
    EXPECT_TRUE(d.remove({"A.DAT"}).ok());

    // Read-only set on the host alone shows in DOS; a file never given attributes is "changed".
    write_file(host("plain.txt"), "p");
    chmod(host("plain.txt").c_str(), 0444);
    ASSERT_TRUE(d.stat({"PLAIN.TXT"}, e).ok());
    EXPECT_EQ(e.attr, attr::READ_ONLY | attr::ARCHIVE);

    // What Samba keeps (hex text, then its binary record) reads as well.
    write_file(host("samba.txt"), "s");
    std::string blob("0x21\0\3\0\0\0\x11\x22", 11);
    ASSERT_EQ(setxattr(host("samba.txt").c_str(), "user.DOSATTRIB", blob.data(), blob.size(), 0), 0);
    chmod(host("samba.txt").c_str(), 0444);
    ASSERT_TRUE(d.stat({"SAMBA.TXT"}, e).ok());
    EXPECT_EQ(e.attr, attr::READ_ONLY | attr::ARCHIVE);

    ASSERT_TRUE(d.make_dir({"SUB"}).ok());
    ASSERT_TRUE(d.set_attributes({"SUB"}, attr::HIDDEN).ok());
    ASSERT_TRUE(d.stat({"SUB"}, e).ok());
    EXPECT_EQ(e.attr, attr::HIDDEN | attr::DIRECTORY);
}

TEST_F(HostFolderTest, TimeStampsAreTheHostModificationTimeInLocalTime) {
    write_file(host("T.DAT"), "t");
    HostFolder d = drive();
    std::unique_ptr<File> f;
    ASSERT_TRUE(d.open({"T.DAT"}, OpenFor::read, f).ok());
    // 1990-03-01 08:00:10
    uint16_t time = uint16_t(8 << 11 | 0 << 5 | 5), date = uint16_t(10 << 9 | 3 << 5 | 1);
    ASSERT_TRUE(f->set_time(time, date).ok());
    std::tm tm{};
    tm.tm_year = 90, tm.tm_mon = 2, tm.tm_mday = 1, tm.tm_hour = 8, tm.tm_sec = 10, tm.tm_isdst = -1;
    struct stat st;
    ASSERT_EQ(::stat(host("T.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, mktime(&tm));
    uint16_t t2 = 0, d2 = 0;
    ASSERT_TRUE(f->get_time(t2, d2).ok());
    EXPECT_EQ(t2, time);
    EXPECT_EQ(d2, date);
    DirEntry e;
    ASSERT_TRUE(d.stat({"T.DAT"}, e).ok());
    EXPECT_EQ(e.time, time);
    EXPECT_EQ(e.date, date);

    // Before 1980 DOS has no dates: the first one it has.
    std::tm old{};
    old.tm_year = 70, old.tm_mday = 2, old.tm_isdst = -1;
    dos_time_of(int64_t(mktime(&old)), t2, d2);
    EXPECT_EQ(d2, uint16_t(0 << 9 | 1 << 5 | 1));
    EXPECT_EQ(t2, 0);
}

TEST_F(HostFolderTest, AFullDiskStoresWhatFitsAndKeepsTheFileWhole) {
    write_file(host("old.dat"), std::string(1500, 'o'));  // 2 clusters
    fs::create_directories(host("sub"));                   // 1 cluster
    HostFolder d = drive(8 * 1024, 1024);                  // 8 clusters
    SpaceInfo s;
    ASSERT_TRUE(d.space(s).ok());
    EXPECT_EQ(s.sectors_per_cluster, 2);
    EXPECT_EQ(s.total_clusters, 8);
    EXPECT_EQ(s.free_clusters, 5);

    std::string data(8000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = char('a' + i % 26);
    std::unique_ptr<File> f;
    ASSERT_TRUE(d.create({"SUB", "BIG.DAT"}, attr::ARCHIVE, f).ok());
    uint32_t done = 0;
    ASSERT_TRUE(f->write(0, data.data(), 3000, done).ok());
    EXPECT_EQ(done, 3000u);
    // 3000 bytes use 3 clusters; 2 are left: the file may grow to 5120 bytes.
    ASSERT_TRUE(f->write(3000, data.data() + 3000, 5000, done).ok());
    EXPECT_EQ(done, 2120u);
    EXPECT_EQ(f->size(), 5120u);
    ASSERT_TRUE(f->write(5120, "x", 1, done).ok());
    EXPECT_EQ(done, 0u);
    // Overwriting inside the clusters it has needs no room.
    ASSERT_TRUE(f->write(0, "ABC", 3, done).ok());
    EXPECT_EQ(done, 3u);
    EXPECT_EQ(f->truncate(6000).error, doserr::ACCESS_DENIED);
    ASSERT_TRUE(d.space(s).ok());
    EXPECT_EQ(s.free_clusters, 0);
    EXPECT_EQ(d.make_dir({"MORE"}).error, doserr::ACCESS_DENIED);
    f.reset();
    EXPECT_EQ(read_file(host("sub/BIG.DAT")), "ABC" + data.substr(3, 5117));

    ASSERT_TRUE(d.remove({"OLD.DAT"}).ok());
    ASSERT_TRUE(d.open({"SUB", "BIG.DAT"}, OpenFor::read_write, f).ok());
    ASSERT_TRUE(f->truncate(1024).ok());
    ASSERT_TRUE(d.space(s).ok());
    EXPECT_EQ(s.free_clusters, 6);  // 1 for SUB, 1 for BIG.DAT
    ASSERT_TRUE(d.remove_dir({"SUB"}).error == doserr::ACCESS_DENIED);
    f.reset();
    ASSERT_TRUE(d.remove({"SUB", "BIG.DAT"}).ok());
    ASSERT_TRUE(d.remove_dir({"SUB"}).ok());
    ASSERT_TRUE(d.space(s).ok());
    EXPECT_EQ(s.free_clusters, 8);
}

// Handles on one file share what its size is: the free space follows writes and truncations (40h
// with CX=0) through either, and a write that fills the disk stores what fits whichever handle the
// file grew through last.
TEST_F(HostFolderTest, HandlesOnOneFileShareItsSizeForTheRoomTheyTake) {
    HostFolder d = drive(16 * 1024, 1024);  // 16 clusters
    auto free_clusters = [&] {
        SpaceInfo s;
        EXPECT_TRUE(d.space(s).ok());
        return s.free_clusters;
    };
    std::string data(20000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = char('a' + i % 26);
    std::unique_ptr<File> one, two;
    ASSERT_TRUE(d.create({"A.DAT"}, attr::ARCHIVE, one).ok());
    ASSERT_TRUE(d.open({"A.DAT"}, OpenFor::read_write, two).ok());  // opened while the file is empty
    uint32_t done = 0;
    ASSERT_TRUE(one->write(0, data.data(), 3000, done).ok());
    EXPECT_EQ(free_clusters(), 13);
    ASSERT_TRUE(two->write(3000, data.data() + 3000, 2000, done).ok());
    EXPECT_EQ(free_clusters(), 11) << "5000 bytes take 5 clusters";
    ASSERT_TRUE(one->truncate(1000).ok());
    EXPECT_EQ(free_clusters(), 15);
    ASSERT_TRUE(two->write(2500, "z", 1, done).ok());
    EXPECT_EQ(free_clusters(), 13) << "2501 bytes take 3 clusters";
    EXPECT_EQ(one->size(), 2501u);

    // 3 clusters of its own and 13 free: the file may grow to 16384 bytes.
    ASSERT_TRUE(one->write(0, data.data(), 20000, done).ok());
    EXPECT_EQ(done, 16384u);
    EXPECT_EQ(free_clusters(), 0);
    ASSERT_TRUE(two->write(16384, "x", 1, done).ok());
    EXPECT_EQ(done, 0u);
    ASSERT_TRUE(two->write(100, "XYZ", 3, done).ok());
    EXPECT_EQ(done, 3u) << "overwriting inside the file needs no room";
    std::string back(20000, '\0');
    ASSERT_TRUE(two->read(0, back.data(), 20000, done).ok());
    EXPECT_EQ(done, 16384u);
    one.reset();
    two.reset();
    std::string expected = data.substr(0, 16384);
    expected.replace(100, 3, "XYZ");
    EXPECT_EQ(read_file(host("A.DAT")), expected);
    EXPECT_EQ(back.substr(0, 16384), expected);
    ASSERT_TRUE(d.remove({"A.DAT"}).ok());
    EXPECT_EQ(free_clusters(), 16);
}

// A descriptor handed out is written through by others as well (a child that inherited it counts
// its own growth): a write through the handle then counts only what it adds to the host's size.
TEST_F(HostFolderTest, AHandleWhoseDescriptorWasHandedOutCountsOnlyItsOwnGrowth) {
    HostFolder d = drive(16 * 1024, 1024);
    auto free_clusters = [&] {
        SpaceInfo s;
        EXPECT_TRUE(d.space(s).ok());
        return s.free_clusters;
    };
    std::unique_ptr<File> f;
    ASSERT_TRUE(d.create({"OUT.TXT"}, attr::ARCHIVE, f).ok());
    std::string data(5000, 'd');
    uint32_t done = 0;
    ASSERT_TRUE(f->write(0, data.data(), 1000, done).ok());
    EXPECT_EQ(free_clusters(), 15);
    int fd = f->host_fd();
    ASSERT_EQ(pwrite(fd, data.data(), 3000, 1000), 3000);  // the child's part, counted by the child
    ASSERT_TRUE(f->write(4000, data.data(), 1000, done).ok());
    EXPECT_EQ(free_clusters(), 14) << "4000 bytes on the host before, 5000 after: one cluster more";
    EXPECT_EQ(f->size(), 5000u);
}

// What another program appends to a file the PC has open is read to its end on the host.
TEST_F(HostFolderTest, AnOpenFileReadsWhatAnotherProgramAppended) {
    write_file(host("LOG.TXT"), "first;");
    HostFolder d = drive();
    std::unique_ptr<File> f;
    ASSERT_TRUE(d.open({"LOG.TXT"}, OpenFor::read, f).ok());
    int fd = ::open(host("LOG.TXT").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "second;", 7), 7);
    ::close(fd);
    std::string back(100, '\0');
    uint32_t done = 0;
    ASSERT_TRUE(f->read(3, back.data(), 100, done).ok());
    EXPECT_EQ(back.substr(0, done), "st;second;");
    EXPECT_EQ(f->size(), 13u);
}

TEST_F(HostFolderTest, LargeDrivesReportLargerClustersWithinSixteenBits) {
    SpaceInfo s;
    ASSERT_TRUE(drive(2ull << 30, 2048).space(s).ok());
    EXPECT_EQ(s.sectors_per_cluster, 128);
    EXPECT_EQ(s.total_clusters, 32768);
    EXPECT_EQ(uint64_t(s.sectors_per_cluster) * s.bytes_per_sector * s.total_clusters, 2ull << 30);
    EXPECT_EQ(s.free_clusters, 32768);
    ASSERT_TRUE(drive(32ull << 20, 512).space(s).ok());
    EXPECT_EQ(s.sectors_per_cluster, 2);
    EXPECT_EQ(s.total_clusters, 32768);
    ASSERT_TRUE(drive(64ull << 30, 4096).space(s).ok());
    EXPECT_EQ(s.sectors_per_cluster, 128);
    EXPECT_EQ(s.total_clusters, 65535);
}

TEST_F(HostFolderTest, RefusalsAreThoseOfDos) {
    write_file(host("FILE.TXT"), "f");
    write_file(host("full/notes.markdown"), "invisible to DOS");
    HostFolder d = drive();
    std::unique_ptr<File> f;
    DirEntry e;
    struct Case {
        const char* what;
        Status got;
        uint8_t want;
    } cases[] = {
        {"open a missing file", d.open({"NONE.TXT"}, OpenFor::read, f), doserr::FILE_NOT_FOUND},
        {"open in a missing directory", d.open({"NODIR", "X"}, OpenFor::read, f), doserr::PATH_NOT_FOUND},
        {"a file as a directory", d.stat({"FILE.TXT", "X"}, e), doserr::PATH_NOT_FOUND},
        {"open a directory", d.open({"FULL"}, OpenFor::read, f), doserr::ACCESS_DENIED},
        {"create over a directory", d.create({"FULL"}, 0, f), doserr::ACCESS_DENIED},
        {"create in a missing directory", d.create({"NODIR", "X"}, 0, f), doserr::PATH_NOT_FOUND},
        {"remove a missing file", d.remove({"NONE.TXT"}), doserr::FILE_NOT_FOUND},
        {"remove a directory as a file", d.remove({"FULL"}), doserr::ACCESS_DENIED},
        {"make an existing directory", d.make_dir({"FULL"}), doserr::ACCESS_DENIED},
        {"make a directory over a file", d.make_dir({"FILE.TXT"}), doserr::ACCESS_DENIED},
        {"remove a directory with host files", d.remove_dir({"FULL"}), doserr::ACCESS_DENIED},
        {"remove a missing directory", d.remove_dir({"NODIR"}), doserr::PATH_NOT_FOUND},
        {"remove the root", d.remove_dir({}), doserr::ACCESS_DENIED},
        {"rename a missing file", d.rename({"NONE.TXT"}, {"X.TXT"}), doserr::FILE_NOT_FOUND},
        {"rename onto an existing name", d.rename({"FILE.TXT"}, {"FULL"}), doserr::ACCESS_DENIED},
        {"rename a directory into itself", d.rename({"FULL"}, {"FULL", "INNER"}), doserr::ACCESS_DENIED},
        {"attributes of a missing file", d.set_attributes({"NONE.TXT"}, 0), doserr::FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got.error, c.want) << c.what;
        EXPECT_EQ(c.got.device, deverr::NONE) << c.what;
    }
    EXPECT_EQ(read_file(host("full/notes.markdown")), "invisible to DOS");

    ASSERT_TRUE(d.rename({"FILE.TXT"}, {"FULL", "MOVED.TXT"}).ok());
    EXPECT_EQ(read_file(host("full/MOVED.TXT")), "f");
    ASSERT_TRUE(d.stat({}, e).ok());
    EXPECT_EQ(e.attr & attr::DIRECTORY, attr::DIRECTORY);
}

TEST_F(HostFolderTest, HandlesKeepTheirAccess) {
    write_file(host("F.DAT"), "0123456789");
    HostFolder d = drive();
    std::unique_ptr<File> r, w;
    ASSERT_TRUE(d.open({"F.DAT"}, OpenFor::read, r).ok());
    ASSERT_TRUE(d.open({"F.DAT"}, OpenFor::write, w).ok());
    uint32_t done = 9;
    char buf[4];
    EXPECT_EQ(r->write(0, "x", 1, done).error, doserr::ACCESS_DENIED);
    EXPECT_EQ(w->read(0, buf, 4, done).error, doserr::ACCESS_DENIED);
    ASSERT_TRUE(r->read(8, buf, 4, done).ok());
    EXPECT_EQ(std::string(buf, done), "89");

    // A descriptor a child inherited becomes a file of the same access.
    std::unique_ptr<File> adopted = d.adopt(dup(r->host_fd()));
    ASSERT_TRUE(adopted);
    EXPECT_EQ(adopted->write(0, "x", 1, done).error, doserr::ACCESS_DENIED);
    ASSERT_TRUE(adopted->read(0, buf, 2, done).ok());
    EXPECT_EQ(std::string(buf, done), "01");
}

TEST_F(HostFolderTest, AMissingFolderIsNotReady) {
    HostFolder d(dir / "gone", 1 << 20, 512, "");
    DirEntry e;
    Status s = d.stat({"X"}, e);
    EXPECT_EQ(s.device, deverr::NOT_READY);
}

}  // namespace
