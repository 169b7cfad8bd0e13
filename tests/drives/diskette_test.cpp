// Diskette folders, empty floppy drives, and the back-end each drive slot gets.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "pc/config.h"
#include "pc/drives/diskette_folder.h"
#include "pc/drives/fat12.h"
#include "pc/drives/no_diskette.h"
#include "pc/drives/open_drive.h"
#include "tests/support/harness.h"

namespace fs = std::filesystem;
using namespace pc;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

// The drive open_drive gives for a slot of this kind and host path.
std::unique_ptr<Drive> drive_for(DriveKind kind, const std::string& host, uint8_t floppy_type = 2) {
    // The slot starts zeroed and strncpy leaves the last byte of host alone, so a long path is cut
    // but still ends in a zero. The cluster size and capacity show in the hard disk's figures,
    // while floppy_type is the index that diskette_type_index gives, 1 for 720K.
    DriveSlot s{};
    s.kind = kind;
    s.floppy_type = floppy_type;
    s.cluster = 2048;
    s.capacity_kb = 4096;
    std::strcpy(s.label, "HARDDISK");
    std::strncpy(s.host, host.c_str(), sizeof s.host - 1);
    return open_drive(s);
}

// The first factor is widened so that the product is made in 64 bits. A 360K diskette gives 2 *
// 512 * 354 = 362496.
uint64_t capacity_of(Drive& d) {
    SpaceInfo s;
    EXPECT_TRUE(d.space(s).ok());
    return uint64_t(s.sectors_per_cluster) * s.bytes_per_sector * s.total_clusters;
}

// Every operation of a drive, with whether it writes.
std::vector<std::pair<std::string, Status>> every_operation(Drive& d) {
    // A braced list is evaluated left to right, so the operations really run in the order written,
    // on one drive. For the reading ones to succeed the drive must hold A.TXT, which list, stat
    // and open come to before remove does.
    std::vector<DirEntry> entries;
    DirEntry e;
    std::unique_ptr<File> f;
    SpaceInfo s;
    std::string label;
    return {
        {"list", d.list({}, entries)},
        {"stat", d.stat({"A.TXT"}, e)},
        {"open", d.open({"A.TXT"}, OpenFor::read, f)},
        {"create", d.create({"NEW.TXT"}, attr::ARCHIVE, f)},
        {"remove", d.remove({"A.TXT"})},
        {"rename", d.rename({"A.TXT"}, {"B.TXT"})},
        {"make_dir", d.make_dir({"DIR"})},
        {"remove_dir", d.remove_dir({"SUB"})},
        {"set_attributes", d.set_attributes({"A.TXT"}, 0)},
        {"space", d.space(s)},
        {"label", d.label(label)},
    };
}

// Must name every operation above that changes the disk. Open is not among them, as it is called
// for reading, nor is label, which only fetches the text.
bool writes(const std::string& op) {
    return op == "create" || op == "remove" || op == "rename" || op == "make_dir" || op == "remove_dir" ||
           op == "set_attributes";
}

// The settings are a hidden file in the diskette's own folder. The tests write them before they
// open a drive and open a new one after a change. The member dir stands before disk because disk
// is built from it.
struct DisketteTest : ::testing::Test {
    TempDir dir;
    std::string disk = dir / "disk1";
    void settings(const std::string& toml) { write_file(disk + "/.diskette.toml", toml); }
};

TEST_F(DisketteTest, LabelAndTypeGiveWhatDosReports) {
    // The label is 11 characters, the most that is allowed, and comes back in capitals.
    settings("label = \"Orvan Disk1\"\ntype = \"360K\"\n");
    write_file(disk + "/PGMS/AR.EXE", std::string(3000, 'a'));
    std::unique_ptr<Drive> d = drive_for(DriveKind::floppy, disk);
    std::string label;
    ASSERT_TRUE(d->label(label).ok());
    EXPECT_EQ(label, "ORVAN DISK1");
    SpaceInfo s;
    ASSERT_TRUE(d->space(s).ok());
    EXPECT_EQ(s.sectors_per_cluster, 2);
    EXPECT_EQ(s.total_clusters, 354);
    // With clusters of 1024 bytes the 3000 bytes of AR.EXE take 3 and the directory PGMS takes 1,
    // which leaves 350.
    EXPECT_EQ(s.free_clusters, 354 - 1 - 3);  // PGMS and AR.EXE; the settings file is no part of it
    std::vector<DirEntry> entries;
    ASSERT_TRUE(d->list({}, entries).ok());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "PGMS");

    struct {
        const char* type;
        uint64_t bytes;
    } types[] = {{"360K", 362496}, {"720K", 730112}, {"1.2M", 1213952}, {"1.44M", 1457664}};
    // The figures are the space for files, smaller than the nominal size: 360K is 368640 bytes, of
    // which 362496 hold data.
    for (const auto& t : types) {
        settings(std::string("type = \"") + t.type + "\"\n");
        EXPECT_EQ(capacity_of(*drive_for(DriveKind::floppy, disk)), t.bytes) << t.type;
    }
    // Without a type the diskette is of the drive's own type; without a file, unlabelled.
    fs::remove(disk + "/.diskette.toml");
    // Type 1 is a 720K drive, and with the settings file gone that decides the capacity.
    d = drive_for(DriveKind::floppy, disk, 1);
    EXPECT_EQ(capacity_of(*d), 730112u);
    ASSERT_TRUE(d->label(label).ok());
    EXPECT_EQ(label, "");
}

TEST_F(DisketteTest, AProtectedDisketteRefusesEveryWrite) {
    settings("write_protected = true\n");
    write_file(disk + "/A.TXT", "keep");
    fs::create_directories(disk + "/SUB");
    std::unique_ptr<Drive> d = drive_for(DriveKind::floppy, disk);
    for (const auto& [op, s] : every_operation(*d)) {
        // A refused write carries both the device code, as int 24h would see it, and the DOS
        // error, together with the flag that it was writing. The reads on the same diskette must
        // all succeed.
        if (writes(op)) {
            EXPECT_EQ(s.device, deverr::WRITE_PROTECT) << op;
            EXPECT_EQ(s.error, doserr::WRITE_PROTECT) << op;
            EXPECT_TRUE(s.writing) << op;
        } else {
            EXPECT_TRUE(s.ok()) << op;
        }
    }
    // Opening for writing works, as in DOS; the writes then fail.
    std::unique_ptr<File> f;
    ASSERT_TRUE(d->open({"A.TXT"}, OpenFor::read_write, f).ok());
    // Starts at 7 so that the zero expected below shows that the failed write set the count
    // itself.
    uint32_t done = 7;
    Status s = f->write(0, "lost", 4, done);
    EXPECT_EQ(s.device, deverr::WRITE_PROTECT);
    EXPECT_TRUE(s.writing);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(f->truncate(0).device, deverr::WRITE_PROTECT);
    EXPECT_EQ(f->set_time(0, 0x21).device, deverr::WRITE_PROTECT);
    char buf[8];
    ASSERT_TRUE(f->read(0, buf, 8, done).ok());
    EXPECT_EQ(std::string(buf, done), "keep");
    // A name that is not there is found missing before anything is written.
    EXPECT_EQ(d->remove({"NONE.TXT"}).error, doserr::FILE_NOT_FOUND);
    // The host folder is looked at directly, since a refusal reported to DOS would not prove that
    // nothing was changed.
    EXPECT_EQ(read_file(disk + "/A.TXT"), "keep");
    EXPECT_TRUE(fs::exists(disk + "/SUB"));
    EXPECT_FALSE(fs::exists(disk + "/NEW.TXT"));
}

TEST_F(DisketteTest, ADamagedFileOpensButDoesNotRead) {
    // After the C++ and TOML escapes the first entry is pgms\ar.exe. It is in small letters with a
    // backslash and the second starts with a slash, yet both must match the DOS paths below.
    settings("damaged = [\"pgms\\\\ar.exe\", \"/BAD.DAT\"]\n");
    write_file(disk + "/PGMS/AR.EXE", "program");
    write_file(disk + "/PGMS/AP.EXE", "fine");
    write_file(disk + "/BAD.DAT", "bad");
    std::unique_ptr<Drive> d = drive_for(DriveKind::floppy, disk);
    for (const DosPath& path : {DosPath{"PGMS", "AR.EXE"}, DosPath{"BAD.DAT"}}) {
        std::unique_ptr<File> f;
        ASSERT_TRUE(d->open(path, OpenFor::read, f).ok());
        DirEntry e;
        EXPECT_TRUE(d->stat(path, e).ok());
        char buf[8];
        uint32_t done = 0;
        Status s = f->read(0, buf, sizeof buf, done);
        EXPECT_EQ(s.device, deverr::DATA_ERROR);
        EXPECT_FALSE(s.writing);
        EXPECT_EQ(done, 0u);
        // A child that inherits the file finds it as damaged.
        std::unique_ptr<File> inherited = d->adopt(dup(f->host_fd()));
        // adopt gets a descriptor and no path, so the damage has to be recognised from the open
        // host file. The descriptor is a duplicate, which leaves f with its own.
        ASSERT_TRUE(inherited);
        EXPECT_EQ(inherited->read(0, buf, sizeof buf, done).device, deverr::DATA_ERROR);
    }
    std::unique_ptr<File> f;
    // A neighbour in the same directory still reads: the damage belongs to the listed file and not
    // to its folder.
    ASSERT_TRUE(d->open({"PGMS", "AP.EXE"}, OpenFor::read, f).ok());
    char buf[8];
    uint32_t done = 0;
    ASSERT_TRUE(f->read(0, buf, sizeof buf, done).ok());
    EXPECT_EQ(std::string(buf, done), "fine");
}

TEST_F(DisketteTest, AMalformedSettingsFileIsAGeneralFailureWithItsReason) {
    // Builds a dotted key of 50001 parts, each nesting one table deeper, far beyond the limit of
    // 32. It must be refused with a message and not by running out of stack.
    std::string deep = "a";
    for (int i = 0; i < 50000; ++i) deep += ".a";
    struct {
        std::string toml;
        std::string reason;
    } cases[] = {
        {deep + " = 1\n", ":1: nests tables, keys and arrays deeper than 32 levels"},  // never the parser's stack
        {"damaged = [\"..\\\\AR.EXE\"]\n", ":1: damaged file \"..\\AR.EXE\" is no DOS path name"},
        {"label = \"A\"\ntype = \"1.3M\"\n", ":2: type \"1.3M\" is no diskette type (360K, 720K, 1.2M or 1.44M)"},
        {"lable = \"A\"\n", ":1: unknown key \"lable\""},
        {"label = \"TWELVE CHARS\"\n", ":1: label \"TWELVE CHARS\" is longer than 11 characters"},
        {"label = \"A.B\"\n", ":1: label \"A.B\" holds a character"},
        {"label = 5\n", ":1: label must be a text"},
        {"write_protected = \"yes\"\n", ":1: write_protected must be true or false"},
        {"\n\ndamaged = [\"LONGFILENAME.EXE\"]\n", ":3: damaged file \"LONGFILENAME.EXE\" is no DOS path name"},
        {"damaged = \"AR.EXE\"\n", ":1: damaged must be a list"},
        {"label = \"unterminated\n", ":1: "},
    };
    for (const auto& c : cases) {
        settings(c.toml);
        std::string problem = diskette_folder_problem(disk);
        EXPECT_NE(problem.find(disk + "/.diskette.toml" + c.reason), std::string::npos) << c.toml << " -> " << problem;
        // Opening still gives a drive when the settings are bad; the failure shows in each
        // operation, with the writing flag set as for a real one.
        std::unique_ptr<Drive> d = drive_for(DriveKind::floppy, disk);
        for (const auto& [op, s] : every_operation(*d)) {
            EXPECT_EQ(s.device, deverr::GENERAL_FAILURE) << op;
            EXPECT_EQ(s.writing, writes(op)) << op;
        }
    }
    // An empty string means no problem, and a mended file is accepted at once in the same folder.
    settings("label = \"GOOD\"\n");
    EXPECT_EQ(diskette_folder_problem(disk), "");
}

TEST_F(DisketteTest, EachSlotGetsItsBackEnd) {
    // An empty floppy drive is not ready, reading or writing.
    std::unique_ptr<Drive> empty = drive_for(DriveKind::floppy, "");
    // A floppy drive without a diskette is still a drive that answers with errors, while a slot of
    // kind none, at the end of this test, gives no drive at all.
    ASSERT_TRUE(empty);
    for (const auto& [op, s] : every_operation(*empty)) {
        EXPECT_EQ(s.device, deverr::NOT_READY) << op;
        EXPECT_EQ(s.error, doserr::NOT_READY) << op;
        EXPECT_EQ(s.writing, writes(op)) << op;
    }
    // A diskette taken away on the host is as good as none.
    DirEntry e;
    EXPECT_EQ(drive_for(DriveKind::floppy, dir / "gone")->stat({"X"}, e).device, deverr::NOT_READY);
    // An image file: a FAT image drive, whatever the drive's type; zeros are no diskette at all.
    write_file(dir / "disk.img", std::string(1474560, '\0'));
    // The image has the full size of a 1.44M diskette, 2880 sectors of 512 bytes, so its size
    // alone is not enough to make it readable.
    EXPECT_EQ(drive_for(DriveKind::floppy, dir / "disk.img")->stat({"X"}, e).device, deverr::UNKNOWN_MEDIA);
    // Type 0 formats a 360K image. It then goes into a drive of type 3 and still reports 362496
    // bytes: an image's own format decides, not the drive.
    std::vector<uint8_t> formatted = fat12::formatted(0, "IMAGE", 0, 0x21);
    write_file(dir / "disk.img", std::string(formatted.begin(), formatted.end()));
    EXPECT_EQ(capacity_of(*drive_for(DriveKind::floppy, dir / "disk.img", 3)), 362496u);

    fs::create_directories(dir / "hd");
    std::unique_ptr<Drive> hd = drive_for(DriveKind::folder, dir / "hd");
    std::string label;
    ASSERT_TRUE(hd->label(label).ok());
    EXPECT_EQ(label, "HARDDISK");
    // 4096 KB in clusters of 2048 bytes are 2048 clusters, so nothing is lost to rounding.
    EXPECT_EQ(capacity_of(*hd), 4096u * 1024);
    EXPECT_EQ(drive_for(DriveKind::none, ""), nullptr);
}

TEST(DisketteTypes, NamesCapacitiesAndSizes) {
    // Names are matched without regard to case, and an unknown one gives a null pointer, so a
    // caller must check before using the result.
    EXPECT_EQ(diskette_type("1.44m")->bytes, 1457664u);
    EXPECT_EQ(diskette_type("360K")->cluster, 1024);
    EXPECT_EQ(diskette_type("2.88M"), nullptr);
    EXPECT_EQ(diskette_type_index("720K"), 1);
    EXPECT_STREQ(diskette_type(diskette_type_index("1.2M")).name, "1.2M");
    // Units count in powers of 1024, with or without a B and in either case: 1.5M is 1.5 * 1048576
    // = 1572864. Plain digits are bytes. No value comes back for an empty text, a unit without
    // digits, a point with nothing behind it, an unknown letter, a sign, or a number too large for
    // 64 bits.
    struct {
        const char* text;
        std::optional<uint64_t> bytes;
    } sizes[] = {{"32M", 32ull << 20}, {"1440K", 1440ull << 10}, {"1.5M", 1572864}, {"362496", 362496},
                 {"2GB", 2ull << 30}, {"10kb", 10240},        {"", std::nullopt},  {"M", std::nullopt},
                 {"1.M", std::nullopt}, {"12X", std::nullopt}, {"-1", std::nullopt}, {"99999999999999999999", std::nullopt}};
    for (const auto& s : sizes) EXPECT_EQ(parse_size(s.text), s.bytes) << s.text;
}

}  // namespace
