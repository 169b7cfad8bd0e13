// The PC's clock: a fixed start from machine.toml that runs on, the tick count and its midnight
// flag, the real-time clock in BCD.
#include <gtest/gtest.h>

#include "tests/bios/bios_fixture.h"

using testing_support::TestMachine;

namespace {

// A fixed start makes the hour, the date and the tick count predictable, so the tests need only
// leave room for the moments that pass while they run.
const std::string AT_EIGHT = "[pc]\nclock = \"1990-03-01T08:00:00\"\n";

// Makes one INT 1Ah call with the function number in the high byte of ax, and hands back all
// registers, so a test can check the values and the carry flag of the same call.
pc::Regs timer(uint16_t ax, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Regs r;
    r.ax = ax, r.cx = cx, r.dx = dx;
    pc::int1a(r);
    return r;
}

// The tick count is 32 bits wide and comes back split, high word in CX and low word in DX.
uint32_t ticks_of(const pc::Regs& r) { return uint32_t(r.cx) << 16 | r.dx; }

// 08:00:00 is 8 * 3600 seconds of 1573040 / 86400 ticks.
constexpr uint32_t EIGHT_OCLOCK = 524346;

}  // namespace

TEST(Clock, StartsAtTheFixedTimeAndRunsOn) {
    TestMachine m(AT_EIGHT);
    m.boot_here();
    int64_t start = pc::clock_now();
    EXPECT_GE(start, 636278400);  // 1990-03-01T08:00:00
    EXPECT_LE(start, 636278400 + 5);
    pc::Regs r = timer(0x0200);
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(r.ch(), 0x08);
    EXPECT_EQ(r.cl(), 0x00);
    EXPECT_LE(r.dh(), 0x05);
    r = timer(0x0400);
    EXPECT_EQ(r.cx, 0x1990);
    EXPECT_EQ(r.dx, 0x0301);
}

TEST(Ticks, CountFromMidnightAndStayInTheDataArea) {
    TestMachine m(AT_EIGHT);
    m.boot_here();
    pc::Regs r = timer(0x0000);
    uint32_t ticks = ticks_of(r);
    EXPECT_GE(ticks, EIGHT_OCLOCK);
    EXPECT_LE(ticks, EIGHT_OCLOCK + 100);
    EXPECT_EQ(r.al(), 0);
    // The read stores the count it returned, and the next test relies on that. The clock runs on,
    // so a later direct query may only be equal or higher.
    EXPECT_EQ(pc::machine().mem.read32(pc::bda::TIMER_TICKS), ticks);
    EXPECT_GE(pc::ticks_since_midnight(), ticks);
}

TEST(Ticks, MidnightIsReportedOnceAfterTheCountWentRound) {
    TestMachine m(AT_EIGHT);
    m.boot_here();
    // the count last read just before midnight
    pc::machine().mem.write32(pc::bda::TIMER_TICKS, 0x1800AF);
    // 1800AFh is 1573039, the last tick of a day of 1573040. The clock stands near 524346, below
    // the stored count, so midnight must have passed. This read stores the new count, which is why
    // the next one reports 0.
    EXPECT_EQ(timer(0x0000).al(), 1);
    EXPECT_EQ(timer(0x0000).al(), 0);
}

TEST(Ticks, SettingTheCountMovesTheClock) {
    TestMachine m(AT_EIGHT);
    m.boot_here();
    uint32_t noon = 12 * 65543;  // about 12:00 (65543 ticks an hour)
    // 12 * 65543 is 786516, or C0054h, so CX carries 000Ch and DX 0054h.
    timer(0x0100, uint16_t(noon >> 16), uint16_t(noon));
    uint32_t now = ticks_of(timer(0x0000));
    EXPECT_GE(now + 20, noon);
    EXPECT_LE(now, noon + 40);
    EXPECT_EQ(timer(0x0200).ch(), 0x11);  // 11:59:5x
}

TEST(RealTimeClock, SetTimeAndDateInBcdAndRefuseBadOnes) {
    TestMachine m(AT_EIGHT);
    m.boot_here();
    // CH, CL and DH hold hour, minute and second as BCD digits: 23:59:30, which leaves half a
    // minute before the date would change under the checks below.
    EXPECT_FALSE(timer(0x0300, 0x2359, 0x3000).carry());
    pc::Regs r = timer(0x0200);
    EXPECT_EQ(r.cx, 0x2359);
    EXPECT_GE(r.dh(), 0x30);
    EXPECT_FALSE(timer(0x0500, 0x2001, 0x1231).carry());
    r = timer(0x0400);
    EXPECT_EQ(r.cx, 0x2001);
    EXPECT_EQ(r.dx, 0x1231);
    // Hour 24 with minute 60, a digit A that BCD does not have, and month 13 are each refused with
    // carry set. The year read afterwards is still 2001, so the refused date changed nothing.
    EXPECT_TRUE(timer(0x0300, 0x2460, 0x0000).carry());
    EXPECT_TRUE(timer(0x0300, 0x1A00, 0x0000).carry());
    EXPECT_TRUE(timer(0x0500, 0x1990, 0x1301).carry());
    EXPECT_EQ(timer(0x0400).cx, 0x2001);
}
