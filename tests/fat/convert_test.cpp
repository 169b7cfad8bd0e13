// `orvanpc diskette image` and `orvanpc diskette folder`: a diskette folder made into an image and
// back, and an image of the outside tools made into a folder, keeping the label, type, write
// protection, attributes, dates and times; and what they refuse, leaving nothing behind.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "pc/drives/fat_image.h"
#include "pc/dos_time.h"
#include "pc/drives/host_folder.h"
#include "tests/fat/image_fixture.h"

namespace fat_test {
namespace {

namespace fs = std::filesystem;
using testing_support::orvanpc;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;
namespace attr = pc::attr;

// One entry of a drive's tree, as DOS sees it.
struct Item {
    // Written from the root with a leading backslash and no drive letter, so that trees of
    // different drives compare equal.
    std::string path;
    uint8_t attr;
    uint16_t time, date;
    std::string bytes;
    // Compares every field, the bytes included, so one == between two vectors checks whole trees.
    bool operator==(const Item&) const = default;
};

// Prints the size in place of the contents, which may be 70000 binary bytes, to keep a failed
// comparison readable.
std::ostream& operator<<(std::ostream& o, const Item& i) {
    return o << i.path << " attr " << int(i.attr) << " time " << i.time << " date " << i.date << " " << i.bytes.size()
             << " bytes";
}

// Collects a directory and, by calling itself, all below it. The assertions need a void function,
// so the items go out through a parameter; a failed one ends only the call it stands in.
void walk(pc::Drive& d, const pc::DosPath& dir, std::vector<Item>& out) {
    std::vector<pc::DirEntry> entries;
    ASSERT_TRUE(d.list(dir, entries).ok());
    // A folder and an image may list their entries in different orders. Sorting each level makes
    // the trees comparable.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const pc::DirEntry& e : entries) {
        pc::DosPath p = dir;
        p.push_back(e.name);
        std::string shown;
        for (const std::string& part : p) shown += "\\" + part;
        Item item{shown, e.attr, e.time, e.date, ""};
        // A directory goes in before its contents and with no bytes, so \DIR comes just ahead of
        // \DIR\FILE.BIN.
        if (e.attr & attr::DIRECTORY) {
            out.push_back(item);
            walk(d, p, out);
            continue;
        }
        std::unique_ptr<pc::File> f;
        ASSERT_TRUE(d.open(p, pc::OpenFor::read, f).ok());
        item.bytes.resize(e.size);
        uint32_t done = 0;
        ASSERT_TRUE(f->read(0, item.bytes.data(), e.size, done).ok());
        out.push_back(item);
    }
}

// Taking an rvalue lets callers pass a drive made on the spot. It lives until the walk is done and
// is closed when the caller's statement ends.
std::vector<Item> tree_of(pc::Drive&& d) {
    std::vector<Item> out;
    walk(d, {}, out);
    return out;
}

// Reads the folder through a drive, not from the host, so attributes and times appear in the same
// DOS form as those of an image.
std::vector<Item> folder_tree(const std::string& folder) { return tree_of(pc::HostFolder(folder, 1ull << 30, 512, "")); }
std::vector<Item> image_tree(const std::string& image) { return tree_of(pc::FatImage(image)); }

void set_host_time(const std::string& path, uint16_t time, uint16_t date) {
    // Only the modification time is set; UTIME_OMIT leaves the access time as it was.
    timespec times[2] = {{0, UTIME_OMIT}, {time_t(pc::host_time_of(time, date)), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A diskette folder made as DOS would leave it: files with their attributes and times, and
// directories with theirs.
void make_folder(const std::string& folder, const std::string& settings) {
    write_file(folder + "/.diskette.toml", settings);
    pc::HostFolder d(folder, 1ull << 30, 512, "");
    ASSERT_TRUE(d.make_dir({"SUB"}).ok());
    ASSERT_TRUE(d.make_dir({"SUB", "DEEP"}).ok());
    // The rows cover the edges: a file above 64 KB, an empty one, midnight, the last even second
    // of a day, a leap day, and attributes from none to three at once. The seconds are even
    // because a DOS time counts in steps of two.
    struct {
        pc::DosPath path;
        std::string bytes;
        uint8_t attributes;
        uint16_t time, date;
    } files[] = {
        {{"README.TXT"}, "read me\r\n", attr::ARCHIVE, dos_time(9, 30, 0), dos_date(1990, 3, 1)},
        {{"PROGRAM.EXE"}, random_bytes(70000, 31), attr::READ_ONLY, dos_time(12, 0, 58), dos_date(1989, 12, 31)},
        {{"IO.SYS"}, random_bytes(3000, 32), attr::HIDDEN | attr::SYSTEM | attr::READ_ONLY, dos_time(0, 0, 0), dos_date(1988, 1, 1)},
        {{"EMPTY"}, "", 0, dos_time(23, 59, 58), dos_date(2000, 2, 29)},
        {{"SUB", "DATA.DAT"}, random_bytes(9000, 33), attr::ARCHIVE | attr::HIDDEN, dos_time(8, 1, 2), dos_date(1992, 7, 4)},
        {{"SUB", "DEEP", "NOTE.TXT"}, "deep", attr::ARCHIVE, dos_time(17, 45, 10), dos_date(1991, 11, 11)},
    };
    for (const auto& f : files) {
        std::unique_ptr<pc::File> out;
        // Created without attributes; the final ones, READ_ONLY among them, come after the data is
        // written and the file closed.
        ASSERT_TRUE(d.create(f.path, 0, out).ok());
        uint32_t done = 0;
        ASSERT_TRUE(out->write(0, f.bytes.data(), uint32_t(f.bytes.size()), done).ok());
        // Follows the write, since writing moves a file's modification time on.
        ASSERT_TRUE(out->set_time(f.time, f.date).ok());
        out.reset();
        ASSERT_TRUE(d.set_attributes(f.path, f.attributes).ok());
    }
    ASSERT_TRUE(d.set_attributes({"SUB"}, attr::HIDDEN).ok());
    // Directory times come last, because making an entry in a directory changes the directory's
    // own time.
    set_host_time(folder + "/SUB/DEEP", dos_time(7, 7, 8), dos_date(1993, 3, 3));
    set_host_time(folder + "/SUB", dos_time(6, 6, 6), dos_date(1994, 4, 4));
}

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    // Takes in names that start with a dot as well, so a leftover hidden file would show.
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DisketteConvert, AFolderBecomesAnImageAndBackAsItWas) {
    TempDir dir;
    std::string folder = dir / "kit", image = dir / "kit.img", back = dir / "back";
    make_folder(folder, "label = \"Orvan Kit\"\ntype = \"720K\"\n");
    std::vector<Item> original = folder_tree(folder);
    // Two directories and six files; the settings file does not appear on the drive. The count
    // also keeps the later comparisons from passing on two empty trees.
    ASSERT_EQ(original.size(), 8u);

    RunResult r = orvanpc({"diskette", "image", folder, image});
    ASSERT_EQ(r.status, 0) << r.err;
    Verdict v = fsck(image);
    EXPECT_TRUE(v.clean()) << v.output;
    // A 720K diskette has 1440 sectors. One boot sector, two FATs of 3 and a root directory of 7
    // leave 1426, which is 713 clusters of two sectors.
    EXPECT_NE(v.output.find("/713 clusters"), std::string::npos) << "a 720K diskette: " << v.output;
    // The settings gave the label in mixed case; the image holds it in capitals, and so does the
    // folder made back from it.
    EXPECT_NE(tool({"mlabel", "-s", "-i", image, "::"}).out.find("ORVAN KIT"), std::string::npos);
    // The outside tools read the image here and FatImage reads it below, so an error that the
    // program's own writing and reading share would still show.
    EXPECT_EQ(take(image, "SUB/DEEP/NOTE.TXT"), "deep");
    EXPECT_TRUE(same_bytes(take(image, "PROGRAM.EXE"), random_bytes(70000, 31)));
    EXPECT_EQ(image_tree(image), original);
    std::string label;
    ASSERT_TRUE(pc::FatImage(image).label(label).ok());
    EXPECT_EQ(label, "ORVAN KIT");
    struct stat st;
    ASSERT_EQ(stat(image.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IWUSR) << "no write protection asked";

    r = orvanpc({"diskette", "folder", image, back});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(folder_tree(back), original);
    EXPECT_EQ(read_file(back + "/.diskette.toml"), "label = \"ORVAN KIT\"\ntype = \"720K\"\n");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"back", "kit", "kit.img"})) << "nothing else left";
}

TEST(DisketteConvert, WriteProtectionIsTheImagesHostPermission) {
    TempDir dir;
    write_file(dir / "kit/A.TXT", "a");
    write_file(dir / "kit/.diskette.toml", "write_protected = true\n");
    ASSERT_EQ(orvanpc({"diskette", "image", dir / "kit", dir / "kit.ima"}).status, 0);
    struct stat st;
    ASSERT_EQ(stat((dir / "kit.ima").c_str(), &st), 0);
    // Write permission must be gone for owner, group and others alike.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    ASSERT_EQ(orvanpc({"diskette", "folder", dir / "kit.ima", dir / "back"}).status, 0);
    // The protection is found again from the image's permissions. No label line is written, as the
    // folder had none.
    EXPECT_EQ(read_file(dir / "back/.diskette.toml"), "type = \"1.2M\"\nwrite_protected = true\n")
        << "without a type of its own the folder's image is a 1.2M one";
}

TEST(DisketteConvert, AnImageOfTheToolsBecomesAFolder) {
    TempDir dir;
    std::string image = dir / "tools.img";
    mkfs(image, 1440, "FROM TOOLS");
    ASSERT_EQ(tool({"mmd", "-i", image, "::DIR"}).status, 0);
    const uint16_t time = dos_time(14, 15, 16), date = dos_date(1996, 7, 8);
    // The host time given to the tools is worked out from the DOS time, so the converted folder
    // must show exactly that time and date again.
    put(image, "DIR/FILE.BIN", random_bytes(33333, 34), pc::host_time_of(time, date));
    put(image, "RO.TXT", "read only", pc::host_time_of(time, date));
    ASSERT_EQ(tool({"mattrib", "-i", image, "+r", "+h", "::RO.TXT"}).status, 0);
    RunResult r = orvanpc({"diskette", "folder", image, dir / "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<Item> tree = folder_tree(dir / "out");
    ASSERT_EQ(tree.size(), 3u);
    // Only the path is checked, because mmd stamped the directory with the time of this run. The
    // comparison with the image's own tree at the end covers its time.
    EXPECT_EQ(tree[0].path, "\\DIR");
    EXPECT_EQ(tree[1], (Item{"\\DIR\\FILE.BIN", attr::ARCHIVE, time, date, random_bytes(33333, 34)}));
    EXPECT_EQ(tree[2], (Item{"\\RO.TXT", attr::ARCHIVE | attr::READ_ONLY | attr::HIDDEN, time, date, "read only"}));
    EXPECT_EQ(read_file(dir / "out/.diskette.toml"), "label = \"FROM TOOLS\"\ntype = \"1.44M\"\n");
    EXPECT_EQ(tree, image_tree(image));
}

TEST(DisketteConvert, WhatCannotBeConvertedIsRefusedAndLeavesNothing) {
    TempDir dir;
    write_file(dir / "kit/A.TXT", "a");
    write_file(dir / "big/BIG.BIN", random_bytes(400000, 35));
    // These 112 files alone would fill a 720K root directory exactly. The label set next needs an
    // entry too, which makes 113.
    for (int i = 0; i < 112; ++i) write_file(dir / ("many/F" + std::to_string(i)), "");
    write_file(dir / "many/.diskette.toml", "label = \"ONE TOO\"\n");
    write_file(dir / "badtoml/.diskette.toml", "type = \"2.88M\"\n");
    write_file(dir / "taken.img", "someone's");
    // 1474560 bytes is 1440 * 1024, the right length for a 1.44M image, so it is the contents that
    // get it refused.
    write_file(dir / "garbage.img", random_bytes(1474560, 36));
    mkfs(dir / "short.img", 1440);
    put(dir / "short.img", "LATE.BIN", random_bytes(500000, 37));
    // The FATs and the root directory lie in the first 33 sectors, 16896 bytes, and survive the
    // cut. LATE.BIN is therefore still listed, but most of its 500000 bytes are gone and the
    // failure comes only while it is copied.
    ASSERT_EQ(truncate((dir / "short.img").c_str(), 100000), 0);
    fs::create_directories(dir / "taken");
    // Taken once all the inputs exist, so any name added or missing later is a command's doing.
    std::vector<std::string> before = names_in(dir.path());
    std::string taken = read_file(dir / "taken.img");

    // Status 2 stands for a command refused for its arguments or input, and status 1 for the one
    // that fails while reading the image. Rows share the targets x.img and out, which works
    // because no row may leave them behind.
    struct {
        std::vector<std::string> args;
        int status;
        std::string says;
    } cases[] = {
        {{"image", dir / "none", dir / "x.img"}, 2, "does not exist"},
        {{"image", dir / "kit", dir / "taken.img"}, 2, "taken.img exists already"},
        {{"image", dir / "kit", dir / "taken"}, 2, "must end in .img or .ima"},
        {{"image", dir / "kit", dir / "x.img", "--type", "2.88M"}, 2, "\"2.88M\" is no diskette type"},
        {{"image", dir / "badtoml", dir / "x.img"}, 2, ".diskette.toml:1: type \"2.88M\""},
        {{"image", dir / "big", dir / "x.img", "--type", "360K"}, 2, "do not fit a 360K diskette"},
        {{"image", dir / "many", dir / "x.img", "--type", "720K"}, 2, "holds 113 entries; a 720K diskette's root directory takes 112"},
        {{"folder", dir / "garbage.img", dir / "out"}, 2, "is no FAT12 diskette: its boot sector gives"},
        {{"folder", dir / "short.img", dir / "out"}, 1, "LATE.BIN: sector not found"},
        {{"folder", dir / "short.img", dir / "taken"}, 2, "taken exists already"},
        {{"folder", dir / "kit", dir / "out"}, 2, "does not exist"},
        {{"folder", dir / "garbage.img", dir / "out", "--type", "360K"}, 2, "unknown option --type"},
        {{"copy", dir / "kit"}, 2, "unknown command copy"},
        {{}, 2, "no command given"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"diskette"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = orvanpc(args);
        // The last row has no arguments to show; every other row has at least two.
        std::string shown = c.args.empty() ? "" : c.args[0] + " " + c.args[1];
        EXPECT_EQ(r.status, c.status) << shown << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << shown << ": " << r.err;
        // Checked after each row, so that the message names the command that left something.
        EXPECT_EQ(names_in(dir.path()), before) << shown << ": nothing made, nothing half-made";
    }
    // The names alone would not show an existing target overwritten or filled, so the contents of
    // both are checked as well.
    EXPECT_EQ(read_file(dir / "taken.img"), taken);
    EXPECT_TRUE(fs::is_empty(dir / "taken"));
}

}  // namespace
}  // namespace fat_test
