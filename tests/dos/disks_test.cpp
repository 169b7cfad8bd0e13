// Drives as a whole (current drive, transfer area, free space, verify), the dispatch of int 21h,
// and device errors of an empty floppy drive through the program's int 24h handler.
#include <chrono>
#include <filesystem>
#include <thread>

#include "pc/drives/host_folder.h"
#include "pc/machine.h"
#include "tests/dos/services_fixture.h"

namespace dos_test {
namespace {

using pc::DATA_SEGMENT;
namespace doserr = pc::doserr;
namespace fs = std::filesystem;

class Disks : public DosTest {
protected:
    Disks() : DosTest(config_with("", "", "\n[drive.G]\nfolder = \"drives/G\"\nsize = \"10M\"\ncluster = 4096\n")) {
        fs::create_directories(m.path("drives/G"));
    }
    Result ah(uint8_t fn, uint8_t al = 0, uint8_t dl = 0) {
        pc::Regs r;
        r.set_ah(fn);
        r.set_al(al);
        r.set_dl(dl);
        return call(r);
    }
};

TEST_F(Disks, CurrentDrive) {
    EXPECT_EQ(ah(0x19).r.al(), 2) << "C:";
    Result sel = ah(0x0E, 0, 6);
    EXPECT_EQ(sel.r.al(), 7) << "drive letters up to the highest configured, G:";
    EXPECT_EQ(ah(0x19).r.al(), 6);
    ah(0x0E, 0, 20);  // no such drive: stays
    EXPECT_EQ(ah(0x19).r.al(), 6);
    make_file("ON.G", "x");
    EXPECT_TRUE(testing_support::exists(m.path("drives/G/ON.G")));
    ah(0x0E, 0, 2);
    EXPECT_EQ(ah(0x19).r.al(), 2);
}

TEST_F(Disks, FreeSpace) {
    Result c = ah(0x36, 0, 3);
    ASSERT_NE(c.r.ax, 0xFFFF);
    EXPECT_EQ(uint32_t(c.r.ax) * c.r.cx, 2048u) << "the cluster of C:";
    EXPECT_EQ(uint64_t(c.r.ax) * c.r.cx * c.r.dx, 32ull << 20);
    Result g = ah(0x36, 0, 7);
    EXPECT_EQ(uint32_t(g.r.ax) * g.r.cx, 4096u);
    uint32_t before = g.r.bx;
    make_file("G:\\FILL.DAT", std::string(10000, 'f'));
    g = ah(0x36, 0, 7);
    EXPECT_EQ(before - g.r.bx, 3u) << "10000 bytes take three clusters of 4096";
    EXPECT_EQ(ah(0x36, 0, 0).r.cx * ah(0x36, 0, 0).r.ax, 2048) << "DL = 0 is the current drive";
    EXPECT_EQ(ah(0x36, 0, 17).r.ax, 0xFFFF) << "Q: does not exist";
    EXPECT_EQ(ah(0x36, 0, 27).r.ax, 0xFFFF);
}

// What C: holds is measured once and then kept, machine-wide and from boot to boot, while its
// directories show no change by someone else: files copied into the drive's folder between two
// runs count at the next boot.
TEST_F(Disks, FreeSpaceIsKeptFromBootToBootAndCountsWhatWasCopiedIn) {
    auto free_c = [&] {
        Result c = ah(0x36, 0, 3);
        return uint64_t(c.r.ax) * c.r.cx * c.r.bx;
    };
    auto c_drive = [] { return dynamic_cast<pc::HostFolder*>(&pc::machine().drive(2)->now()); };
    uint64_t first = free_c();
    make_file("C:\\RUN1.DAT", std::string(5000, 'x'));  // three clusters of 2048
    EXPECT_EQ(free_c(), first - 3 * 2048);

    m.boot_here();
    EXPECT_EQ(free_c(), first - 3 * 2048);
    ASSERT_TRUE(c_drive());
    EXPECT_EQ(c_drive()->usage_measures(), 0u) << "the figure came over from the last boot";

    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    testing_support::write_file(host("COPIED/IN.DAT"), std::string(4096, 'c'));  // a directory and two clusters
    m.boot_here();
    EXPECT_EQ(free_c(), first - 6 * 2048);
    EXPECT_EQ(c_drive()->usage_measures(), 1u);
}

TEST_F(Disks, VerifyFlag) {
    EXPECT_EQ(ah(0x54).r.al(), 0);
    ah(0x2E, 1);
    EXPECT_EQ(ah(0x54).r.al(), 1);
    ah(0x2E, 0);
    EXPECT_EQ(ah(0x54).r.al(), 0);
    ah(0x2E, 0xFF);  // a flag of true (-1) in AL
    EXPECT_EQ(ah(0x54).r.al(), 1);
}

TEST_F(Disks, TransferArea) {
    pc::Regs r;
    r.ax = 0x1A00;
    r.ds = 0x1234;
    r.dx = 0x5678;
    call(r);
    Result g = ah(0x2F);
    EXPECT_EQ(g.r.es, 0x1234);
    EXPECT_EQ(g.r.bx, 0x5678);
}

TEST_F(Disks, FunctionsDosDoesNotKnowAnswerZero) {
    for (uint8_t fn : {0x7F, 0x63, 0xC6, 0xE9, 0xB4, 0xF3}) {
        pc::Regs r;
        r.ax = uint16_t(fn << 8 | 0x55);
        r.set_carry(false);
        Result res = call(r);
        EXPECT_EQ(res.r.al(), 0) << int(fn);
        EXPECT_EQ(res.r.ah(), fn);
    }
}

// The default machine's A: holds no diskette.
using EmptyFloppy = DosTest;

TEST_F(EmptyFloppy, DeviceErrorsReachTheProgramsHandler) {
    CriticalRecorder handler;
    handler.install();
    Result o = open("A:\\FILE.DAT", 0);
    EXPECT_EQ(o.error(), doserr::FAIL_ON_INT24);
    ASSERT_EQ(handler.codes, std::vector<int>({2})) << "drive not ready";

    Result f = find_first("A:*.*", pc::attr::VOLUME);
    EXPECT_EQ(f.error(), doserr::FAIL_ON_INT24);
    EXPECT_EQ(handler.codes.size(), 2u);

    pc::Regs r;
    r.ax = 0x3600;
    r.dx = 1;
    EXPECT_EQ(call(r).r.ax, 0xFFFF);
    EXPECT_EQ(handler.codes.size(), 3u);

    EXPECT_EQ(create("A:NEW.DAT").error(), doserr::FAIL_ON_INT24);
    EXPECT_EQ(named(0x4100, "A:\\OLD.DAT").error(), doserr::FAIL_ON_INT24);
    EXPECT_EQ(handler.codes, std::vector<int>({2, 2, 2, 2, 2}));
}

TEST_F(EmptyFloppy, RetryGoesBackToTheDrive) {
    int calls = 0;
    pc::Machine& mach = pc::machine();
    // retry twice, then fail
    mach.mem.set_vector(0x24, pc::host_address([&](pc::Regs& r) { r.set_al(++calls < 3 ? 1 : 3); }));
    EXPECT_EQ(open("A:\\FILE.DAT", 0).error(), doserr::FAIL_ON_INT24);
    EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace dos_test
