// The keyboard BIOS: blocking reads take the operator's next key, peeks see only what was typed
// ahead, and the ring buffer of the data area keeps order and its 15-key limit.
#include <gtest/gtest.h>

#include "tests/bios/bios_fixture.h"

using namespace bios_test;
using testing_support::TestMachine;

namespace {

pc::Regs keyboard(uint16_t ax) {
    pc::Regs r;
    r.ax = ax;
    pc::int16(r);
    return r;
}

}  // namespace

TEST(KeyRead, BlocksForTheNextKeyOfTheOperator) {
    TestMachine m;
    auto& con = m.boot_here();
    con.keys = keys({"q", "<F1>", "<ENTER>"});
    EXPECT_EQ(keyboard(0x0000).ax, 0x1071);  // 'q' with its scan code
    EXPECT_EQ(keyboard(0x0000).ax, 0x3B00);  // F1: no character, scan code 59
    EXPECT_EQ(keyboard(0x1000).ax, 0x1C0D);
    EXPECT_TRUE(con.keys.empty());
}

TEST(KeyRead, TypedAheadKeysComeFirstAndInOrder) {
    TestMachine m;
    auto& con = m.boot_here();
    con.keys = keys({"z"});
    type_ahead(keys({"xy"}));
    EXPECT_EQ(keyboard(0x0000).al(), 'x');
    EXPECT_EQ(keyboard(0x0000).al(), 'y');
    EXPECT_EQ(con.keys.size(), 1u);
    EXPECT_EQ(keyboard(0x0000).al(), 'z');
}

TEST(KeyRead, NoMoreKeysEndsTheProgram) {
    TestMachine m;
    m.boot_here();
    try {
        keyboard(0x0000);
        FAIL() << "the read returned without a key";
    } catch (const pc::ProgramExit& e) {
        EXPECT_EQ(e.code, pc::NO_MORE_KEYS_EXIT);
        EXPECT_EQ(pc::machine().self().exit_type, 1);
    }
}

TEST(KeyRead, TheOldReadGivesGreyKeysAsPlainExtendedKeys) {
    TestMachine m;
    m.boot_here();
    type_ahead({pc::Key{0xE0, 0x48}, pc::Key{0xE0, 0x48}});  // the grey Up arrow
    EXPECT_EQ(keyboard(0x0100).ax, 0x4800);
    EXPECT_EQ(keyboard(0x0000).ax, 0x4800);
    EXPECT_EQ(keyboard(0x1000).ax, 0x48E0);
}

TEST(KeyPeek, SeesOnlyTypedAheadKeysAndNeverTakesOne) {
    TestMachine m;
    auto& con = m.boot_here();
    con.keys = keys({"a"});
    pc::Regs r = keyboard(0x0100);
    EXPECT_TRUE(r.zero());
    EXPECT_EQ(con.keys.size(), 1u);  // the operator's next key is not asked for
    EXPECT_TRUE(keyboard(0x1100).zero());

    type_ahead(keys({"<ESC>"}));
    for (int i = 0; i < 2; ++i) {
        r = keyboard(0x0100);
        EXPECT_FALSE(r.zero());
        EXPECT_EQ(r.ax, 0x011B);
    }
    EXPECT_EQ(keyboard(0x0000).ax, 0x011B);
    EXPECT_TRUE(keyboard(0x0100).zero());
}

TEST(KeyBuffer, HoldsFifteenKeysAndKeepsOrderAcrossTheWrap) {
    TestMachine m;
    m.boot_here();
    int next_in = 0, next_out = 0;
    // Many rounds of filling and draining move head and tail around the ring several times.
    for (int round = 0; round < 5; ++round) {
        int room = 0;
        while (pc::key_put(pc::Key{uint8_t('a' + next_in % 26), uint8_t(next_in)})) ++next_in, ++room;
        EXPECT_EQ(room, 15) << "round " << round;
        for (int i = 0; i < 7 + round; ++i, ++next_out) {
            pc::Key k = pc::key_take();
            EXPECT_EQ(k.scan, uint8_t(next_out));
            EXPECT_EQ(k.ascii, 'a' + next_out % 26);
        }
        // drain what is left before the next fill
        for (pc::Key k; pc::key_waiting(k); ++next_out) EXPECT_EQ(pc::key_take().scan, uint8_t(next_out));
    }
    EXPECT_EQ(next_in, next_out);
}

TEST(KeyBuffer, FlushDropsWhatWaitsAndLeavesTheBufferUsable) {
    TestMachine m;
    auto& con = m.boot_here();
    type_ahead(keys({"abc"}));
    pc::key_flush();
    pc::Key k;
    EXPECT_FALSE(pc::key_waiting(k));
    con.keys = keys({"d"});
    EXPECT_EQ(pc::key_take().ascii, 'd');
    pc::Memory& mem = pc::machine().mem;
    EXPECT_EQ(mem.read16(pc::bda::KBD_HEAD), mem.read16(pc::bda::KBD_TAIL));
}

TEST(KeyBuffer, AHeadPokedOutOfTheBufferIsTakenAsItsStart) {
    TestMachine m;
    m.boot_here();
    pc::Memory& mem = pc::machine().mem;
    mem.write16(pc::bda::KBD_HEAD, 0x0100);
    mem.write16(pc::bda::KBD_TAIL, pc::bda::KBD_BUFFER_START);
    pc::Key k;
    EXPECT_FALSE(pc::key_waiting(k));
    EXPECT_TRUE(pc::key_put(pc::Key{'x', 0x2D}));
    EXPECT_EQ(pc::key_take().ascii, 'x');
}

TEST(ShiftFlags, ComeFromTheDataArea) {
    TestMachine m;
    m.boot_here();
    pc::machine().mem.write8(pc::bda::KBD_FLAGS, 0x23);
    EXPECT_EQ(keyboard(0x0200).al(), 0x23);
}
