// The server's volumes: their statistics (DAh), their information through a handle (E2h 15h) and
// the free space DOS reports for a drive mapped to one (36h).
#include <gtest/gtest.h>

#include "tests/netware/netware_fixture.h"

using namespace netware_test;
using testing_support::config_with;
using testing_support::TestMachine;
using testing_support::write_file;

namespace {

// A reply's name field up to its first zero byte.
std::string name_in(const std::vector<uint8_t>& reply, size_t from, size_t size) {
    // Stops at the first zero or after size bytes, so a name that fills its field needs no zero.
    // The bound is tested before the byte is read; from + size must lie within the reply.
    std::string name;
    for (size_t i = from; i < from + size && reply[i]; ++i) name += char(reply[i]);
    return name;
}

// The high byte comes first: 0x4E then 0x20 gives 0x4E20, which is 20000.
uint16_t high_low(const std::vector<uint8_t>& reply, size_t at) { return uint16_t(reply[at] << 8 | reply[at + 1]); }

}  // namespace

using Volumes = NetwareTest;

// Numbers 2 and 20 have no volume yet still succeed, with zero blocks and an empty name. 20 is the
// last number accepted; the next test begins at 21.
TEST_F(Volumes, StatisticsGiveEachVolumeInItsNumberOrderThenEmptyNames) {
    struct Case {
        uint8_t number;
        std::string name;
        uint16_t blocks;
    } cases[] = {{0, "SYS", 20000}, {1, "VOL1", 3000}, {2, "", 0}, {20, "", 0}};
    for (const Case& c : cases) {
        Answer a = volume_statistics(c.number);
        EXPECT_EQ(a.code, 0) << int(c.number);
        // bytes 9 (high) and 10 (low) the blocks, 11 to 26 the name, counted from 1
        EXPECT_EQ(high_low(a.reply, 8), c.blocks) << int(c.number);
        EXPECT_EQ(name_in(a.reply, 10, 16), c.name) << int(c.number);
        EXPECT_EQ(a.reply[10 + c.name.size()], 0) << "a zero byte ends the name";
    }
    // A number without a volume leaves an event that ends at the number, with no blank after it.
    EXPECT_EQ(netware_events(), (std::vector<std::string>{"netware volume 0 SYS", "netware volume 1 VOL1",
                                                          "netware volume 2", "netware volume 20"}));
}

TEST_F(Volumes, ANumberBeyondTwentyGetsTheCompletionCodeAndNoReply) {
    // 21 is the first number refused and 255 the largest a byte can hold.
    for (uint8_t number : {21, 31, 255}) {
        Answer a = volume_statistics(number);
        EXPECT_EQ(a.code, 0x98) << int(number);
        EXPECT_EQ(a.reply, std::vector<uint8_t>(64, 0)) << int(number);
    }
    // The event writes the code in decimal: 152 is 0x98. The first event belongs to the first
    // number tried, 21.
    EXPECT_EQ(netware_events().front(), "netware volume-failed 21 152");
}

TEST_F(Volumes, VolumeInfoThroughAHandleGivesTheNameAndFreeDirectoryEntries) {
    uint8_t sys = map('M', "SYS:\\ORVAN").reply[0];
    uint8_t vol1 = map('N', "VOL1:\\ORVAN").reply[0];
    // Mapping records events of its own. They are dropped here so that the full list compared at
    // the end holds the two volume-info events alone.
    console->events.clear();

    Answer a = volume_info(sys);
    ASSERT_EQ(a.code, 0);
    // bytes 11 (high) and 12 (low) the free directory entries, 13 to 28 the name
    EXPECT_EQ(high_low(a.reply, 8), 5000);
    EXPECT_EQ(name_in(a.reply, 10, 16), "SYS");
    EXPECT_EQ(high_low(a.reply, 0), 8) << "sectors per block";
    EXPECT_EQ(high_low(a.reply, 2), 20000) << "total blocks";
    // The exact count depends on the files in the folder, so only the upper bound is tested.
    EXPECT_LT(high_low(a.reply, 4), 20000) << "free blocks: the volume's folder holds files";
    // The name field ends at index 25, so the reply is 26 bytes long and the other 38 of the 64
    // must stay zero.
    EXPECT_EQ(std::vector<uint8_t>(a.reply.begin() + 26, a.reply.end()), std::vector<uint8_t>(38, 0))
        << "nothing beyond the reply";

    a = volume_info(vol1);
    EXPECT_EQ(high_low(a.reply, 8), 40);
    EXPECT_EQ(name_in(a.reply, 10, 16), "VOL1");
    // The handles are put in from the map replies, so the test does not rely on which numbers the
    // server gives out.
    EXPECT_EQ(netware_events(), (std::vector<std::string>{"netware volume-info " + std::to_string(sys) + " SYS 5000",
                                                          "netware volume-info " + std::to_string(vol1) + " VOL1 40"}));
}

TEST_F(Volumes, VolumeInfoWithABadHandleGetsTheCompletionCode) {
    // This test maps nothing beforehand, so it has obtained no handle that could match one of
    // these.
    for (uint8_t handle : {0, 1, 200}) {
        Answer a = volume_info(handle);
        EXPECT_EQ(a.code, 0x9B) << int(handle);
        EXPECT_EQ(a.reply, std::vector<uint8_t>(64, 0)) << int(handle);
    }
    // 155 is 0x9B in decimal, for handle 0, the first tried.
    EXPECT_EQ(netware_events().front(), "netware volume-info-failed 0 155");
}

TEST_F(Volumes, FreeSpaceOfAMappedVolumeIsItsBlocksLessWhatItsFolderHolds) {
    ASSERT_EQ(map('M', "SYS:\\ORVAN").code, 0);
    // AX times CX is the cluster size: 8 sectors of 512 bytes make 4096.
    pc::Regs before = free_space('M');
    EXPECT_EQ(before.ax, 8) << "sectors per cluster: a block of 4096 bytes";
    EXPECT_EQ(before.cx, 512);
    EXPECT_EQ(before.dx, 20000) << "total clusters: the volume's blocks";
    EXPECT_LT(before.bx, 20000);

    ASSERT_EQ(dos_write("M:BIG.DAT", std::string(10000, 'x')), 0);
    // 10000 / 4096 is a little over 2.4 and a file takes whole blocks, so three are gone. The
    // difference is tested because the starting count depends on the files already there.
    EXPECT_EQ(free_space('M').bx, before.bx - 3) << "10000 bytes take three blocks";
    Answer info = volume_info(handle_of('M'));
    EXPECT_EQ(high_low(info.reply, 4), before.bx - 3) << "the volume information agrees";
}

TEST_F(Volumes, AVolumeMayAnswerFreeSpaceAsAnInvalidDrive) {
    ASSERT_EQ(map('N', "VOL1:\\ORVAN").code, 0);
    // Function 36h reports an invalid drive by 0xFFFF in AX, where SYS gives its sectors per
    // cluster.
    EXPECT_EQ(free_space('N').ax, 0xFFFF);
    // the drive itself works
    EXPECT_EQ(dos_type("N:\\ORVAN\\DATA1\\ORVAN.DAT"), "data 1");
}

TEST(VolumesWithoutAServer, AShellWithoutAServerHasNoVolumesAndPlainDosNoShell) {
    for (bool shell : {true, false}) {
        TestMachine m(config_with("", "", shell ? "\n[netware]\nshell = true\n" : ""));
        pc::LocalConsole& console = m.boot_here();
        pc::Memory& mem = pc::machine().mem;
        // The filler is neither zero nor a letter of a name, so a buffer nobody wrote to can be
        // told from one that got an empty name.
        mem.write(pc::DATA_SEGMENT, 0x100, std::string(26, '\x55').data(), 26);
        pc::Regs r;
        r.ax = 0xDA00;
        r.es = pc::DATA_SEGMENT;
        r.di = 0x100;
        // DAh is in AH and ES:DI points to the buffer. AL is 0 before the call and must be 0 after
        // it on both machines, so the buffer alone tells them apart.
        pc::intr(0x21, r);
        EXPECT_EQ(r.al(), 0) << shell;
        // a shell answers with an empty name; plain DOS leaves the buffer as it was
        EXPECT_EQ(mem.read8(pc::DATA_SEGMENT, 0x10A), shell ? 0 : 0x55) << shell;
        // The shell records its one answer as an event; plain DOS records none.
        EXPECT_EQ(console.events.size(), shell ? 1u : 0u);
    }
}
