// Images that are not a whole, writable FAT12 diskette: read-only on the host (write protected),
// shorter than their boot sector says (sector not found beyond the end), and no FAT12 diskette at
// all (unknown media). Each gives its device error to int 24h, changes nothing and never crashes.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "pc/drives/fat12.h"
#include "pc/drives/fat_image.h"
#include "tests/fat/image_fixture.h"

namespace fat_test {
namespace {

using testing_support::read_file;  // the host file (read_dos reads through DOS)
namespace deverr = pc::deverr;
namespace doserr = pc::doserr;

struct Media : ImageTest {
    // Every kind of call a program makes, each with the device error code it must give.
    std::vector<std::pair<std::string, Result>> every_call() {
        std::vector<std::pair<std::string, Result>> calls;
        calls.emplace_back("find", named(0x4E00, "A:\\*.*", 0x37));
        calls.emplace_back("open", open("A:\\FILE.TXT", 0));
        calls.emplace_back("create", create("A:\\NEW.TXT"));
        calls.emplace_back("mkdir", named(0x3900, "A:\\DIR"));
        calls.emplace_back("delete", named(0x4100, "A:\\FILE.TXT"));
        calls.emplace_back("attributes", named(0x4300, "A:\\FILE.TXT"));
        calls.emplace_back("rename", rename("A:\\FILE.TXT", "A:\\OTHER.TXT"));
        return calls;
    }
};

TEST_F(Media, AReadOnlyImageIsAWriteProtectedDiskette) {
    mkfs(image, 1440, "PROTECTED");
    ASSERT_EQ(tool({"mmd", "-i", image, "::SUB"}).status, 0);
    put(image, "FILE.TXT", "the original");
    chmod(image.c_str(), 0444);
    std::string before = read_file(image);
    boot();

    EXPECT_EQ(read_dos("A:\\FILE.TXT"), "the original");
    struct {
        const char* what;
        Result result;
    } writes[] = {
        {"create", create("A:\\NEW.TXT")},
        {"delete", named(0x4100, "A:\\FILE.TXT")},
        {"mkdir", named(0x3900, "A:\\DIR")},
        {"rmdir", named(0x3A00, "A:\\SUB")},
        {"rename", rename("A:\\FILE.TXT", "A:\\OTHER.TXT")},
        {"attributes", named(0x4301, "A:\\FILE.TXT", pc::attr::HIDDEN)},
    };
    for (const auto& w : writes) EXPECT_EQ(w.result.error(), doserr::FAIL_ON_INT24) << w.what;
    // Opened for writing as in DOS; the write itself is refused.
    Result o = open("A:\\FILE.TXT", 2);
    ASSERT_TRUE(o.ok());
    EXPECT_EQ(write(o.r.ax, "changed").error(), doserr::FAIL_ON_INT24);
    EXPECT_EQ(write(o.r.ax, "").error(), doserr::FAIL_ON_INT24) << "nor may it be cut";
    close(o.r.ax);
    EXPECT_EQ(critical.codes, std::vector<int>(8, deverr::WRITE_PROTECT));
    EXPECT_EQ(read_file(image), before) << "not a byte of the image changed";
}

TEST_F(Media, AShortImageReadsUpToItsEnd) {
    mkfs(image, 1440, "CUT OFF");
    std::string early = random_bytes(3000, 21), late = random_bytes(900000, 22);
    put(image, "EARLY.BIN", early);
    put(image, "LATE.BIN", late);
    // The copy broke off in the middle of LATE.BIN, on no sector boundary.
    ASSERT_EQ(truncate(image.c_str(), 400000 + 100), 0);
    boot();

    EXPECT_TRUE(same_bytes(read_dos("A:\\EARLY.BIN"), early));
    std::vector<Found> all = find_all("A:\\*.*", 0x37);
    ASSERT_EQ(all.size(), 2u) << "the root directory lies before the end";
    EXPECT_EQ(all[1].size, late.size());
    EXPECT_TRUE(critical.codes.empty());

    // LATE.BIN reads up to the last whole sector, then the sectors are not found.
    Result o = open("A:\\LATE.BIN", 0);
    ASSERT_TRUE(o.ok());
    std::string got, part;
    Result r;
    while ((r = read(o.r.ax, 15360, &part)).ok() && !part.empty()) got += part;
    EXPECT_EQ(r.error(), doserr::FAIL_ON_INT24);
    EXPECT_EQ(critical.codes, std::vector<int>{deverr::SECTOR_NOT_FOUND});
    EXPECT_EQ(got, late.substr(0, got.size()));
    EXPECT_GT(got.size(), 300000u);
    // Ignored, the read goes on as DOS goes on: the count as asked.
    critical.answer = 0;
    EXPECT_EQ(read(o.r.ax, 100).r.ax, 100);
    close(o.r.ax);

    // Cut inside its FAT, or before its boot sector is whole, nothing reads.
    for (uint64_t size : {2048u, 100u}) {
        ASSERT_EQ(truncate(image.c_str(), off_t(size)), 0);
        critical.codes.clear();
        critical.answer = 3;
        EXPECT_EQ(open("A:\\EARLY.BIN", 0).error(), doserr::FAIL_ON_INT24) << size;
        EXPECT_EQ(critical.codes, std::vector<int>{deverr::SECTOR_NOT_FOUND}) << size;
    }
}

// A BPB field changed to nonsense, as garbage or a damaged boot sector has it.
struct Bad {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;
    const char* reason;  // a part of what fat_image_problem says
};

TEST_F(Media, WhatIsNoFat12DisketteIsUnknownMedia) {
    mkfs(image, 1440);
    put(image, "FILE.TXT", "on a sound diskette");
    std::string sound = read_file(image);
    mkfs(m.path("fat16.img"), 20000, "", {"-F", "16"});
    const Bad bad[] = {
        {"no bytes per sector", 0x0B, {0, 0}, "0 bytes per sector"},
        {"bytes per sector no power of two", 0x0B, {0x00, 0x03}, "768 bytes per sector"},
        {"3 sectors per cluster", 0x0D, {3}, "3 sectors per cluster"},
        {"no reserved sector", 0x0E, {0, 0}, "no reserved sector"},
        {"no FAT", 0x10, {0}, "0 FATs"},
        {"no root entries", 0x11, {0, 0}, "no entries"},
        {"media byte", 0x15, {0x12}, "media byte"},
        {"FATs too small", 0x16, {1, 0}, "too small"},
        {"fewer sectors than its FATs take", 0x13, {20, 0}, "20 sectors"},
        {"too many clusters for FAT12", 0x13, {0xFF, 0xFF}, "more than FAT12 has"},
    };
    std::vector<std::pair<std::string, std::string>> images;  // what, contents
    for (const Bad& b : bad) {
        std::string bytes = sound;
        for (size_t i = 0; i < b.bytes.size(); ++i) bytes[b.offset + i] = char(b.bytes[i]);
        images.emplace_back(b.what, bytes);
    }
    images.emplace_back("zeros", std::string(1474560, '\0'));
    images.emplace_back("random bytes", random_bytes(1474560, 23));
    images.emplace_back("a text file", std::string(2000, 'x'));
    images.emplace_back("a FAT16 volume", read_file(m.path("fat16.img")));
    boot();

    for (size_t n = 0; n < images.size(); ++n) {
        const auto& [what, bytes] = images[n];
        std::string disk = m.path("bad" + std::to_string(n) + ".img");
        testing_support::write_file(disk, bytes);
        pc::set_diskette(pc::machine().kernel->drives[0], disk);
        critical.codes.clear();
        for (const auto& [call, result] : every_call()) EXPECT_EQ(result.error(), doserr::FAIL_ON_INT24) << what << ": " << call;
        EXPECT_EQ(critical.codes, std::vector<int>(7, deverr::UNKNOWN_MEDIA)) << what;
        pc::Regs r;
        r.ax = 0x3600;
        r.dx = 1;
        EXPECT_EQ(call(r).r.ax, 0xFFFF) << what << ": no free space to tell";
        EXPECT_EQ(read_file(disk), bytes) << what << ": nothing written";
        std::string problem = pc::fat_image_problem(disk);
        EXPECT_NE(problem, "") << what;
        if (n < std::size(bad)) {
            EXPECT_NE(problem.find(bad[n].reason), std::string::npos) << what << ": " << problem;
        }
    }
    EXPECT_EQ(pc::fat_image_problem(image), "");
}

// orvanpc insert puts any image into the drive, as a drive takes any diskette, and says why DOS
// will not read one.
TEST(InsertImage, TellsWhyDosCannotReadIt) {
    testing_support::TestMachine m;
    testing_support::write_file(m.path("diskettes/zeros.img"), std::string(1474560, '\0'));
    mkfs(m.path("diskettes/good.img"), 360);
    RunResult r = testing_support::orvanpc({"insert", "A:", m.path("diskettes/zeros.img")}, m.folder());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("zeros.img is no FAT12 diskette: its boot sector gives 0 bytes per sector"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("DOS finds unknown media in it"), std::string::npos) << r.err;
    r = testing_support::orvanpc({"insert", "A:", m.path("diskettes/good.img")}, m.folder());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "orvanpc: the machine " + m.folder() + " is not running; A: holds " +
                         m.path("diskettes/good.img") + " when it next runs\n");
}

// A diskette whose FAT sends a chain where no chain goes: reading it is a data error, not a crash
// or a read of what another file holds.
TEST_F(Media, ABrokenClusterChainIsADataError) {
    mkfs(image, 1440);
    put(image, "CHAIN.BIN", random_bytes(5000, 24));  // clusters 2 to 11
    std::string bytes = read_file(image);
    // Cluster 3 leads to cluster 3 itself, in both FATs: a loop.
    pc::fat12::Fat fat;
    fat.bytes.assign(bytes.begin() + 512, bytes.begin() + 512 + 9 * 512);
    fat.set(3, 3);
    for (int copy = 0; copy < 2; ++copy) std::copy(fat.bytes.begin(), fat.bytes.end(), bytes.begin() + 512 + copy * 9 * 512);
    testing_support::write_file(image, bytes);
    boot();
    Result o = open("A:\\CHAIN.BIN", 2);
    ASSERT_TRUE(o.ok());
    EXPECT_EQ(read(o.r.ax, 5000).error(), doserr::FAIL_ON_INT24);
    EXPECT_EQ(write(o.r.ax, "x").error(), doserr::FAIL_ON_INT24) << "nor is it written";
    close(o.r.ax);
    EXPECT_EQ(critical.codes, (std::vector<int>{deverr::DATA_ERROR, deverr::DATA_ERROR}));
}

}  // namespace
}  // namespace fat_test
