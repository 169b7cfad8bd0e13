// One directory's name cache against a temporary folder: the listing a find walks, the serial
// that tells it unchanged, and when the names stop standing for a folder someone else changes.
#include "pc/drives/dir_names.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "tests/support/harness.h"

using namespace pc;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

struct DirNamesTest : ::testing::Test {
    TempDir dir;
    std::string folder = dir / "F";

    struct stat stat_now() const {
        struct stat st{};
        EXPECT_EQ(::stat(folder.c_str(), &st), 0);
        return st;
    }
    // Stamps the folder as changed by someone else at `at`.
    void stamp(timespec at) const {
        timespec times[2] = {{0, UTIME_OMIT}, at};
        ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
    }
    static std::vector<std::string> listed(DirNames& names) {
        std::vector<std::string> out;
        for (const DirNames::Entry& e : names.listing()) out.push_back(e.first);
        return out;
    }
};

timespec seconds_from_now(double s) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    int64_t ns = int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec + int64_t(s * 1e9);
    return {time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
}

TEST_F(DirNamesTest, TheListingIsInDosOrderAndItsSerialMovesOnlyWithTheNames) {
    for (const char* name : {"b.txt", "A.TXT", "a.txt", "c.dat", "Z", "long name.txt"}) write_file(folder + "/" + name, "x");
    stamp(seconds_from_now(-10));
    struct stat ds = stat_now();
    DirNames names;
    names.read(AT_FDCWD, folder, ds);
    ASSERT_TRUE(names.sure());
    EXPECT_EQ(listed(names), (std::vector<std::string>{"A.TXT", "B.TXT", "C.DAT", "Z"}));
    EXPECT_EQ(names.find("A.TXT")->name, "A.TXT");
    uint64_t first = names.serial();
    listed(names);
    EXPECT_EQ(names.serial(), first);

    ASSERT_TRUE(names.apply({{"B.TXT", std::nullopt}, {"D.DAT", HostName{"D.DAT", DT_REG}}}, ds));
    EXPECT_EQ(listed(names), (std::vector<std::string>{"A.TXT", "C.DAT", "D.DAT", "Z"}));
    uint64_t second = names.serial();
    EXPECT_NE(second, first);

    // Removing A.TXT would show a.txt, which the names do not keep: they refuse the change.
    EXPECT_FALSE(names.apply({{"A.TXT", std::nullopt}}, ds));
    EXPECT_EQ(listed(names), (std::vector<std::string>{"A.TXT", "C.DAT", "D.DAT", "Z"}));
    EXPECT_EQ(names.serial(), second);

    // Names dropped and read again never take a serial of before.
    DirNames again;
    again.read(AT_FDCWD, folder, ds);
    EXPECT_NE(again.serial(), first);
    EXPECT_NE(again.serial(), second);
    EXPECT_EQ(listed(again), (std::vector<std::string>{"A.TXT", "B.TXT", "C.DAT", "Z"}));
}

TEST_F(DirNamesTest, NamesStopStandingForAFolderSomeoneElseChanged) {
    write_file(folder + "/one.dat", "1");
    stamp(seconds_from_now(-10));
    DirNames names;
    struct stat before = stat_now();
    names.read(AT_FDCWD, folder, before);
    ASSERT_TRUE(names.sure());
    EXPECT_TRUE(names.stand_for(before));

    // A change by someone else moves the folder's time: the names no longer stand for it.
    write_file(folder + "/two.dat", "2");
    stamp(seconds_from_now(1));  // and within the host clock's tick from here on, however busy the host
    struct stat changed = stat_now();
    EXPECT_FALSE(names.stand_for(changed));
    EXPECT_FALSE(names.current(changed));

    // Read within the tick of that change they are not sure, and stand for the folder only while
    // the tick lasts, even though its time stays the same.
    names.read(AT_FDCWD, folder, changed);
    EXPECT_FALSE(names.sure());
    EXPECT_TRUE(names.stand_for(changed));
    ASSERT_NE(names.find("TWO.DAT"), nullptr);
    // until the clock has passed that time
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (names.stand_for(changed) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(names.stand_for(changed));
    EXPECT_TRUE(names.current(changed));

    // Read once the tick is over they are sure.
    names.read(AT_FDCWD, folder, changed);
    EXPECT_TRUE(names.sure());
    EXPECT_TRUE(names.stand_for(changed));
}

}  // namespace
