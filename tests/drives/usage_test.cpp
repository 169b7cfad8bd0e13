// What a hard disk's folder holds, as the drives of a machine share it: measured once, kept up
// to date by the drives' own changes, and measured again when the times of the folder's
// directories show a change by someone else. Each HostFolder here stands for the drive of one
// program, as every program opens its drives afresh.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "pc/drives/host_folder.h"
#include "tests/support/harness.h"

namespace fs = std::filesystem;
using namespace pc;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

constexpr uint64_t CAPACITY = 64ull << 20;
constexpr uint32_t CLUSTER = 4096;

struct UsageTest : ::testing::Test {
    TempDir dir;
    std::string folder = dir / "C";
    std::vector<FolderUsage> folders = std::vector<FolderUsage>(4);
    std::vector<UsageDir> dirs = std::vector<UsageDir>(64);
    UsageTables tables{folders.data(), folders.size(), dirs.data(), dirs.size()};

    void SetUp() override {
        write_file(folder + "/BIG/ONE.DAT", std::string(10000, '1'));
        write_file(folder + "/BIG/TWO.DAT", std::string(5000, '2'));
        write_file(folder + "/ROOT.DAT", "r");
        // Long before now, so that the first measure is sure of every directory.
        for (const char* d : {"", "/BIG"}) {
            timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 100, 0}};
            utimensat(AT_FDCWD, (folder + d).c_str(), times, 0);
        }
    }

    std::unique_ptr<HostFolder> program() { return std::make_unique<HostFolder>(folder, CAPACITY, CLUSTER, "C", DisketteRules{}, &tables); }
    // What a drive that shares nothing finds by measuring the folder as it is.
    uint64_t measured_free() {
        HostFolder fresh(folder, CAPACITY, CLUSTER, "C");
        return free_of(fresh);
    }
    static uint64_t free_of(HostFolder& d) {
        SpaceInfo s;
        EXPECT_TRUE(d.space(s).ok());
        return uint64_t(s.free_clusters) * s.sectors_per_cluster * s.bytes_per_sector;
    }
    static void write_new(HostFolder& d, const DosPath& path, size_t bytes) {
        std::unique_ptr<File> f;
        ASSERT_TRUE(d.create(path, attr::ARCHIVE, f).ok());
        uint32_t done = 0;
        std::string data(bytes, 'x');
        ASSERT_TRUE(f->write(0, data.data(), uint32_t(data.size()), done).ok());
    }
};

TEST_F(UsageTest, ProgramsAfterTheFirstFindTheFigureItsChangesKept) {
    auto first = program();
    uint64_t start = free_of(*first);
    EXPECT_EQ(start, measured_free());
    EXPECT_EQ(first->usage_measures(), 1u);

    write_new(*first, {"NEW.DAT"}, 9000);                       // three clusters
    ASSERT_TRUE(first->make_dir({"SUB"}).ok());                 // one
    write_new(*first, {"SUB", "IN.DAT"}, 100);                  // one
    ASSERT_TRUE(first->rename({"SUB"}, {"MOVED"}).ok());
    ASSERT_TRUE(first->remove({"BIG", "TWO.DAT"}).ok());        // two given back
    ASSERT_TRUE(first->rename({"ROOT.DAT"}, {"BIG", "ROOT.DAT"}).ok());
    ASSERT_TRUE(first->make_dir({"GONE"}).ok());
    ASSERT_TRUE(first->remove_dir({"GONE"}).ok());
    EXPECT_EQ(free_of(*first), start - 3 * CLUSTER * 1ull);

    auto next = program();
    EXPECT_EQ(free_of(*next), measured_free()) << "the figure is the folder's";
    EXPECT_EQ(next->usage_measures(), 0u) << "and the next program did not measure it again";
    write_new(*next, {"MOVED", "MORE.DAT"}, 1);
    auto third = program();
    EXPECT_EQ(free_of(*third), measured_free());
    EXPECT_EQ(third->usage_measures(), 0u);
}

TEST_F(UsageTest, AChangeBySomeoneElseHasTheNextProgramMeasureAgain) {
    auto first = program();
    uint64_t start = free_of(*first);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a host clock tick later
    write_file(folder + "/BIG/COPIED.DAT", std::string(20000, 'c'));  // five clusters
    EXPECT_EQ(free_of(*first), start) << "a program looks at the folder once";

    auto next = program();
    EXPECT_EQ(free_of(*next), start - 5 * CLUSTER);
    EXPECT_EQ(next->usage_measures(), 1u);

    // A directory someone else made and filled, and one removed.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    write_file(folder + "/NEWDIR/A.DAT", std::string(4096, 'a'));
    fs::remove_all(folder + "/BIG");
    auto third = program();
    EXPECT_EQ(free_of(*third), measured_free());
    EXPECT_EQ(third->usage_measures(), 1u);
}

TEST_F(UsageTest, AnOwnChangeAfterSomeoneElsesIsNoCoverForIt) {
    auto first = program();
    free_of(*first);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    write_file(folder + "/BIG/COPIED.DAT", std::string(20000, 'c'));
    write_new(*first, {"BIG", "OWN.DAT"}, 1);  // after the copy: the time it finds is not its own
    auto next = program();
    EXPECT_EQ(free_of(*next), measured_free());
}

TEST_F(UsageTest, AFolderOfMoreDirectoriesThanTheRecordsHoldIsKeptByItsOwnChangesAlone) {
    for (int i = 0; i < 70; ++i) fs::create_directories(folder + "/D" + std::to_string(i));
    auto first = program();
    EXPECT_EQ(free_of(*first), measured_free());
    write_new(*first, {"D1", "X.DAT"}, 5000);
    auto next = program();
    EXPECT_EQ(free_of(*next), measured_free());
    EXPECT_EQ(next->usage_measures(), 0u);
}

TEST_F(UsageTest, DrivesOfOtherFoldersKeepTheirOwnFigures) {
    std::string other = dir / "D";
    write_file(other + "/X.DAT", std::string(50000, 'x'));
    auto c = program();
    HostFolder d(other, CAPACITY, CLUSTER, "D", DisketteRules{}, &tables);
    EXPECT_EQ(free_of(*c), measured_free());
    EXPECT_EQ(free_of(d), CAPACITY - 13 * CLUSTER);
}

}  // namespace
