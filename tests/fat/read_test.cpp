// Images made by the outside tools (mkfs.fat, mcopy, mattrib), read by DOS programs on the PC:
// every file byte for byte, names, attributes, dates and times, the label and the free space, on
// each diskette type and on other FAT12 geometries; and through COMMAND in processes of its own.
#include <chrono>
#include <map>
#include <thread>

#include "pc/dos_time.h"
#include "pc/drives/host_folder.h"
#include "pc/kernel.h"
#include "tests/fat/image_fixture.h"

namespace fat_test {
namespace {

using testing_support::orvanpc;

// The free bytes mdir reports ("1 435 648 bytes free").
uint64_t mdir_free(const std::string& image) {
    RunResult r = tool({"mdir", "-i", image, "::"});
    size_t end = r.out.find(" bytes free");
    size_t start = r.out.rfind('\n', end);
    std::string digits;
    for (size_t i = start + 1; i < end; ++i)
        if (r.out[i] >= '0' && r.out[i] <= '9') digits += r.out[i];
    return std::stoull(digits);
}

// The cluster count fsck.fat reports ("a.img: 5 files, 43/2847 clusters").
uint32_t fsck_clusters(const std::string& image) {
    std::string out = fsck(image).output;
    size_t slash = out.rfind('/'), end = out.find(" clusters", slash);
    return uint32_t(std::stoul(out.substr(slash + 1, end - slash - 1)));
}

std::string dos_name(std::string mtools_path) {
    for (char& c : mtools_path)
        if (c == '/') c = '\\';
    return "A:\\" + mtools_path;
}

struct Space {
    uint16_t per_cluster, free, bytes_per_sector, clusters;
};

struct ToolsImage : ImageTest {
    Space space() {
        pc::Regs r;
        r.ax = 0x3600;
        r.dx = 1;  // A:
        r = call(r).r;
        return {r.ax, r.bx, r.cx, r.dx};
    }
};

TEST_F(ToolsImage, DosReadsWhatMcopyPutByteForByte) {
    mkfs(image, 1440, "ORVAN DISK1");
    const uint16_t time = dos_time(10, 20, 30), date = dos_date(1995, 6, 15);
    int64_t when = pc::host_time_of(time, date);
    std::map<std::string, std::string> files = {
        {"SHORT.TXT", "a few bytes\r\n"},
        {"EMPTY.DAT", ""},
        {"LONG.BIN", random_bytes(300000, 1)},
        {"SUB/INNER.TXT", "inside\r\n"},
        {"SUB/DEEP/DEEPER.BIN", random_bytes(5000, 2)},
        {"READONLY.TXT", "keep me"},
        {"HIDDEN.SYS", random_bytes(700, 3)},
    };
    ASSERT_EQ(tool({"mmd", "-i", image, "::SUB", "::SUB/DEEP"}).status, 0);
    for (const auto& [name, bytes] : files) put(image, name, bytes, when);
    ASSERT_EQ(tool({"mattrib", "-i", image, "+r", "::READONLY.TXT"}).status, 0);
    ASSERT_EQ(tool({"mattrib", "-i", image, "+h", "+s", "::HIDDEN.SYS"}).status, 0);
    // A file in pieces: the clusters HOLE.BIN leaves, then the ones after FILLER.BIN.
    put(image, "HOLE.BIN", random_bytes(20000, 4));
    put(image, "FILLER.BIN", files["FILLER.BIN"] = random_bytes(3000, 5));
    ASSERT_EQ(tool({"mdel", "-i", image, "::HOLE.BIN"}).status, 0);
    put(image, "FRAG.BIN", files["FRAG.BIN"] = random_bytes(60000, 6));
    // A name of mixed case gets long-name slots besides its short name, which is what DOS sees.
    put(image, "Mixed Case Name.txt", files["MIXEDC~1.TXT"] = "long name\r\n");
    boot();

    for (const auto& [name, bytes] : files) EXPECT_TRUE(same_bytes(read_dos(dos_name(name)), bytes)) << name;
    std::map<std::string, Found> root;
    std::vector<Found> all = find_all("A:\\*.*", 0x3F);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all[0].name, "ORVAN DI.SK1");
    EXPECT_EQ(all[0].attr, pc::attr::VOLUME);
    for (const Found& f : all) root[f.name] = f;
    EXPECT_EQ(root.size(), 10u) << "the label, SUB and eight files";
    EXPECT_EQ(root["SUB"].attr, pc::attr::DIRECTORY);
    EXPECT_EQ(root["READONLY.TXT"].attr, pc::attr::READ_ONLY | pc::attr::ARCHIVE);
    EXPECT_EQ(root["HIDDEN.SYS"].attr, pc::attr::HIDDEN | pc::attr::SYSTEM | pc::attr::ARCHIVE);
    EXPECT_EQ(root["LONG.BIN"].size, 300000u);
    EXPECT_EQ(root["LONG.BIN"].time, time);
    EXPECT_EQ(root["LONG.BIN"].date, date);
    EXPECT_EQ(root.count("MIXEDC~1.TXT"), 1u);
    // Without the hidden and system bits in the mask, a search passes HIDDEN.SYS by.
    std::vector<Found> plain = find_all("A:\\*.SYS", 0);
    EXPECT_TRUE(plain.empty());

    std::vector<std::string> sub;
    for (const Found& f : find_all("A:\\SUB\\*.*", 0x10)) sub.push_back(f.name);
    EXPECT_EQ(sub, (std::vector<std::string>{".", "..", "DEEP", "INNER.TXT"}));

    Space s = space();
    EXPECT_EQ(s.per_cluster, 1);
    EXPECT_EQ(s.bytes_per_sector, 512);
    EXPECT_EQ(s.clusters, 2847);
    EXPECT_EQ(uint64_t(s.free) * 512, mdir_free(image));
    EXPECT_TRUE(critical.codes.empty());
}

TEST_F(ToolsImage, EachFat12GeometryGivesItsCapacity) {
    struct Case {
        int kib;
        std::vector<std::string> options;
        uint16_t per_cluster, bytes_per_sector;
        uint32_t dos_capacity;  // 0: whatever fsck.fat counts
    } cases[] = {
        {360, {}, 2, 512, 362496},
        {720, {}, 2, 512, 730112},
        {1200, {}, 1, 512, 1213952},
        {1440, {}, 1, 512, 1457664},
        {4000, {"-S", "1024", "-s", "4", "-f", "1", "-r", "64"}, 4, 1024, 0},  // one FAT, 4 KiB clusters
        {2000, {"-s", "8", "-R", "4", "-r", "512"}, 8, 512, 0},               // reserved sectors, a big root
    };
    mkfs(image, 1440);
    boot();
    int n = 0;
    for (const Case& c : cases) {
        std::string disk = m.path("disk" + std::to_string(n++) + ".img");
        mkfs(disk, c.kib, "", c.options);
        std::string bytes = random_bytes(50000, unsigned(c.kib));
        put(disk, "FILE.BIN", bytes);
        pc::set_diskette(pc::machine().kernel->drives[0], disk);
        Space s = space();
        EXPECT_EQ(s.per_cluster, c.per_cluster) << c.kib;
        EXPECT_EQ(s.bytes_per_sector, c.bytes_per_sector) << c.kib;
        EXPECT_EQ(s.clusters, fsck_clusters(disk)) << c.kib;
        if (c.dos_capacity) {
            EXPECT_EQ(uint32_t(s.clusters) * s.per_cluster * s.bytes_per_sector, c.dos_capacity) << c.kib;
        }
        EXPECT_EQ(uint64_t(s.free) * s.per_cluster * s.bytes_per_sector, mdir_free(disk)) << c.kib;
        EXPECT_TRUE(same_bytes(read_dos("A:\\FILE.BIN"), bytes)) << c.kib;
    }
    EXPECT_TRUE(critical.codes.empty());
}

// What the PC keeps of an image between two calls (its FAT and directories, while the image has
// not changed for a while) gives way to a change another program made, at once.
TEST_F(ToolsImage, AChangeByAnotherProgramIsSeenAtOnce) {
    mkfs(image, 1440);
    put(image, "A.TXT", "one");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // long enough to be kept
    boot();
    ASSERT_EQ(read_dos("A:\\A.TXT"), "one");
    ASSERT_EQ(find_all("A:\\*.*", 0).size(), 1u);
    put(image, "A.TXT", "two, and longer");
    put(image, "B.TXT", random_bytes(3000, 9));
    EXPECT_EQ(read_dos("A:\\A.TXT"), "two, and longer");
    EXPECT_TRUE(same_bytes(read_dos("A:\\B.TXT"), random_bytes(3000, 9)));
    EXPECT_EQ(find_all("A:\\*.*", 0).size(), 2u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(same_bytes(read_dos("A:\\B.TXT"), random_bytes(3000, 9)));
    ASSERT_EQ(tool({"mdel", "-i", image, "::B.TXT"}).status, 0);
    EXPECT_EQ(open("A:\\B.TXT", 0).error(), pc::doserr::FILE_NOT_FOUND);
}

// COMMAND and the programs it starts are host processes of their own; a child that inherits a
// handle of its parent's on the image writes through it.
TEST(ImageRuns, CommandCopiesFromAnImageAndAChildWritesOntoIt) {
    testing_support::TestMachine m(
        testing_support::config_with("type = \"1.2M\"\n# disk = \"diskettes/kit\"", "type = \"1.44M\"\ndisk = \"a.img\""));
    std::string image = m.path("a.img");
    mkfs(image, 1440, "KIT");
    ASSERT_EQ(tool({"mmd", "-i", image, "::SUB"}).status, 0);
    std::string one = random_bytes(100000, 7), two = random_bytes(40000, 8);
    put(image, "SUB/ONE.BIN", one);
    put(image, "SUB/TWO.BIN", two);
    ASSERT_EQ(orvanpc({"stubs", "C:\\KIT", "PCTEST"}, m.folder()).status, 0);
    ASSERT_EQ(orvanpc({"stubs", "C:\\", "COMMAND"}, m.folder()).status, 0);

    RunResult r = orvanpc({"run", "--", "COPY A:\\SUB\\*.* C:\\"}, m.folder());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testing_support::read_file(m.drive_c() + "/ONE.BIN"), one);
    EXPECT_EQ(testing_support::read_file(m.drive_c() + "/TWO.BIN"), two);

    r = orvanpc({"run", "--", "C:\\KIT\\PCTEST ECHO from a child>A:\\SUB\\OUT.TXT"}, m.folder());
    ASSERT_EQ(r.status, 0) << r.err;
    r = orvanpc({"run", "--", "ECHO and its parent>>A:\\SUB\\OUT.TXT"}, m.folder());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(take(image, "SUB/OUT.TXT"), "from a child\r\nand its parent\r\n");
    Verdict v = fsck(image);
    EXPECT_TRUE(v.clean()) << v.output;
}

}  // namespace
}  // namespace fat_test
