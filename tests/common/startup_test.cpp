// The start-up: the default block of a first start, the colour schemes, the RB4 check, and a
// program started with a hand-over record.
#include <cstring>
#include <vector>

#include "common/console.h"
#include "common/parmblock.h"
#include "common/runerror.h"
#include "common/startup.h"
#include "disklib/fileserv.h"
#include "pc/kernel.h"
#include "pc/memory.h"
#include "tests/common/library_fixture.h"

using namespace orvan;
using library_test::LibraryTest;

namespace {

// The PSP holds the length of the command tail at 80h and its text from 81h, closed by a carriage
// return that the length does not count. For " /int=200" the length is 9 and the 0Dh goes to 8Ah.
// Call it after the boot and before STARTUP, which reads the tail.
void set_command_line(const std::string& tail) {
    pc::Memory& mem = pc::machine().mem;
    mem.write8(pc::PSP_SEGMENT, 0x80, uint8_t(tail.size()));
    mem.write(pc::PSP_SEGMENT, 0x81, tail.data(), tail.size());
    mem.write8(pc::PSP_SEGMENT, uint16_t(0x81 + tail.size()), 0x0D);
}

// A hand-over record waiting for this program, as a chaining program leaves it.
void hand_over(const std::string& bytes) {
    pc::Kernel* k = pc::machine().kernel;
    std::memcpy(k->chain, bytes.data(), bytes.size());
    k->chain_size = uint32_t(bytes.size());
    // The record is tied to the depth of the running program, and chain_present is the flag that
    // STARTUP clears when it takes the record.
    k->chain_depth = k->depth;
    k->chain_present = 1;
}

// from and to count from 1 and both are included: 2 to 4 is substr(1, 3).
std::string bytes_of(const std::string& block, int from, int to) { return block.substr(size_t(from - 1), size_t(to - from + 1)); }

bool cursor_hidden_in_bios() { return pc::machine().mem.read8(pc::bda::CURSOR_START) & 0x20; }

class ColourWithRb4 : public LibraryTest {
protected:
    ColourWithRb4() : LibraryTest(library_test::machine_with(library_test::RB4_AT_124)) {}
};

class MonoWithRb4 : public LibraryTest {
protected:
    MonoWithRb4() : LibraryTest(library_test::mono_machine(library_test::RB4_AT_124)) {}
};

class WithoutRb4 : public LibraryTest {};

}  // namespace

TEST_F(ColourWithRb4, AFirstStartBuildsTheDefaultBlockSilently) {
    STARTUP();
    // The checks below go through the block from byte 1 to byte 384 without a gap, so a change to
    // any default byte fails here.
    const std::string& b = shared.MU_PARM;
    ASSERT_EQ(b.size(), size_t(BLOCK_LENGTH));
    EXPECT_EQ(block_byte(b, 1), 0);
    EXPECT_EQ(bytes_of(b, 2, 4), "999");
    EXPECT_EQ(bytes_of(b, 5, 39), std::string(35, '\x01'));
    EXPECT_EQ(bytes_of(b, 40, 57), std::string(18, ' '));
    EXPECT_EQ(block_byte(b, 58), 0);
    EXPECT_EQ(bytes_of(b, 59, 59), " ");
    EXPECT_EQ(bytes_of(b, 60, 61), std::string(2, '\0'));
    EXPECT_EQ(bytes_of(b, 62, 74), std::string("\x0E\x00\x0E\x01\x08\x0F\x00\x0F\x01\x0F\x04\x00\x04", 13));
    EXPECT_EQ(block_byte(b, 75), 0);
    EXPECT_EQ(bytes_of(b, 76, 105), std::string(30, ' '));
    EXPECT_EQ(block_byte(b, 106), 1);
    EXPECT_EQ(bytes_of(b, 107, 117), std::string("\0\0 \0 \0 \0 \0 ", 11));
    EXPECT_EQ(bytes_of(b, 118, 173), std::string(56, '\0'));
    EXPECT_EQ(bytes_of(b, 174, 177), "\x1F\x2E\x26\x75");
    EXPECT_EQ(bytes_of(b, 178, 182), std::string(5, '\0'));
    EXPECT_EQ(block_word(b, 183), 1);  // the word after the vector of interrupt 124
    EXPECT_EQ(bytes_of(b, 185, 199), std::string(15, ' '));
    EXPECT_EQ(bytes_of(b, 200, 285), std::string(86, '\0'));
    EXPECT_EQ(bytes_of(b, 286, 384), std::string(99, ' '));

    EXPECT_TRUE(lib.BLOCK_BUILT);
    EXPECT_EQ(lib.RB4_MISSING, 0);
    EXPECT_EQ(shared.RB4_SEG, 0x2000);
    EXPECT_EQ(lib.OP_ID, "999");
    EXPECT_EQ(lib.SCREEN_FG, 15);
    EXPECT_EQ(lib.MESSAGE_BG, 4);
    EXPECT_EQ(lib.FLAG106, 1);
    EXPECT_EQ(lib.RB4_WORD, 1);
    EXPECT_EQ(shared.CURSOR_START, 1);
    EXPECT_EQ(shared.CURSOR_STOP, 6);
    EXPECT_EQ(shared.SECOND_FG, 15);
    EXPECT_EQ(shared.SECOND_BG, 1);
    EXPECT_EQ(shared.BOX_BG, 1);
    EXPECT_EQ(shared.MISSING_MSG, "Program or File missing.  Check installation instructions.  Press ESC for menu.");
    EXPECT_EQ(shared.NOT_READY_MSG, "Disk drive not ready.   Press ESC for the menu.");
    EXPECT_EQ(shared.PRINTER_MSG, "Printer not ready.  Press <ENTER> to continue, <Esc> for the menu.");
    EXPECT_EQ(lib.BLANK_LINE, std::string(79, ' '));
    EXPECT_TRUE(cursor_hidden_in_bios());
    EXPECT_EQ(screen(), std::string(25, '\n'));  // nothing reported
}

TEST_F(MonoWithRb4, AMonochromeDisplayGetsTheMonoScheme) {
    STARTUP();
    const std::string& b = shared.MU_PARM;
    EXPECT_EQ(bytes_of(b, 62, 74), std::string("\x0F\x00\x0F\x00\x00\x07\x00\x00\x0F\x00\x0F\x0F\x00", 13));
    EXPECT_EQ(block_byte(b, 66), 0);
    EXPECT_EQ(lib.CURSOR_START, 11);
    EXPECT_EQ(lib.CURSOR_STOP, 13);
}

// The scheme's scan lines are the ones the cursor shows with while a line is typed.
TEST_F(WithoutRb4, LineInputShowsTheCursorInTheSchemesShape) {
    pc::Memory& mem = pc::machine().mem;
    for (auto [equipment, shape] : std::vector<std::pair<uint8_t, int>>{{0x30, 11 << 8 | 13}, {0x20, 1 << 8 | 6}}) {
        mem.write8(pc::bda::EQUIPMENT, equipment);
        // Each round must look like a first start, or the block and cursor lines of the round
        // before would still be there.
        lib = Library{};
        shared = SharedVars{};
        console->cursors.clear();
        STARTUP();
        keys({"A", "ENTER"});
        LINE_INPUT();
        ASSERT_EQ(console->cursors.size(), 2u);
        EXPECT_EQ(console->cursors[0], shape) << int(equipment);
        EXPECT_TRUE(cursor_hidden_in_bios()) << "hidden again afterwards";
    }
}

TEST_F(WithoutRb4, OnlyBothEquipmentBitsMeanMonochrome) {
    pc::Memory& mem = pc::machine().mem;
    // 31h and FFh show that the other bits do not matter, 10h and 20h that one of the two is not
    // enough.
    for (uint8_t equipment : {0x00, 0x10, 0x20, 0x30, 0x31, 0xFF}) {
        mem.write8(pc::bda::EQUIPMENT, equipment);
        EXPECT_EQ(DISPLAY_IS_MONO(), (equipment & 0x30) == 0x30) << int(equipment);
    }
}

TEST_F(WithoutRb4, AMissingRb4OnlySetsItsCode) {
    STARTUP();
    EXPECT_EQ(lib.RB4_MISSING, 9);
    EXPECT_EQ(shared.MU_PARM.size(), size_t(BLOCK_LENGTH));
    EXPECT_EQ(screen(), std::string(25, '\n'));
}

TEST_F(WithoutRb4, TheRb4CheckReadsTheVectorAndTheWordAfterIt) {
    pc::Memory& mem = pc::machine().mem;
    struct Case {
        uint16_t offset, segment, word;
        // RB4 counts as missing, code 9, when the segment or the word after the vector is zero; an
        // offset of zero is no sign of it, as the last case shows.
        int16_t missing;
    } cases[] = {{0x0010, 0x2000, 0x0001, 0}, {0x0010, 0x0000, 0x0001, 9}, {0x0010, 0x2000, 0x0000, 9},
                 {0x0000, 0xFFFF, 0xFFFF, 0}};
    for (const Case& c : cases) {
        // A vector takes four bytes at 4 * n, offset first: for 124 the offset is at 496, the
        // segment at 498 and the checked word at 500.
        mem.write16(4 * 124, c.offset);
        mem.write16(4 * 124 + 2, c.segment);
        mem.write16(4 * 124 + 4, c.word);
        lib = Library{};
        shared = SharedVars{};
        STARTUP();
        EXPECT_EQ(lib.RB4_MISSING, c.missing) << c.segment << " " << c.word;
        EXPECT_EQ(shared.RB4_OFF, int16_t(c.offset));
        EXPECT_EQ(shared.RB4_SEG, int16_t(c.segment));  // taken as signed: FFFF is -1
        EXPECT_EQ(block_word(shared.MU_PARM, 183), int16_t(c.word));
    }
}

TEST_F(WithoutRb4, TheCommandLineChoosesTheInterrupt) {
    pc::Memory& mem = pc::machine().mem;
    // Interrupt 200 has its segment at 802 and the word at 804. The offset may stay unset, since
    // the check does not look at it.
    mem.write16(4 * 200 + 2, 0x3000);
    mem.write16(4 * 200 + 4, 0x0042);
    set_command_line(" /int=200");
    STARTUP();
    EXPECT_EQ(lib.RB4_INTERRUPT, 200);
    EXPECT_EQ(lib.RB4_MISSING, 0);
    EXPECT_EQ(lib.RB4_WORD, 0x42);
}

// A number after /INT= counts from 90 to 254 and is read from three characters, so 1000 gives 100
// and 99.6 gives 99. /INT= wins over a plain number even when its own value is out of range: 7
// /INT=5 gives 124, not 7. Of the plain numbers 256 is still taken and 257 is not, and a letter
// straight after the digits, as in 12A, also leads back to 124.
TEST(Rb4Interrupt, EveryProgramsRule) {
    struct Case {
        const char* line;
        int n;
    } cases[] = {
        {"", 124},           {"/INT=90", 90},       {"/INT=254", 254},     {"/INT=89", 124},    {"/INT=255", 124},
        {"/INT=1000", 100},  {"/INT=ABC", 124},     {"/int=120", 120},     {"5", 5},            {"256", 256},
        {"257", 124},        {"12A", 124},          {"  200  X", 200},     {"200 /INT=99", 99}, {"7 /INT=5", 124},
        {"X /INT=99.6", 99}, {"99999999999", 124}, {"/INT= 95", 95},
    };
    for (const Case& c : cases) EXPECT_EQ(choose_rb4_interrupt(c.line, InterruptRule::standard), c.n) << c.line;
}

// This rule takes the leading number alone and does not know /INT=: with it the result is 124, or
// 5 when 5 stands first. The highest number is 255, one less than under the standard rule.
TEST(Rb4Interrupt, PrimersRule) {
    struct Case {
        const char* line;
        int n;
    } cases[] = {{"", 124}, {"200", 200}, {"255", 255}, {"256", 124}, {"/INT=100", 124}, {" 5 /INT=100", 5}, {"1A", 124}};
    for (const Case& c : cases) EXPECT_EQ(choose_rb4_interrupt(c.line, InterruptRule::primer), c.n) << c.line;
}

TEST_F(WithoutRb4, AHandedOverBlockIsUsedUnchanged) {
    SharedVars sent;
    sent.MU_PARM = std::string(BLOCK_LENGTH, '\x05');  // no scheme, no RB4 word: not looked at
    // Index 1 is byte 2 of the block; bytes 2-4 are where OP_ID is taken from.
    sent.MU_PARM.replace(1, 3, "ABC");
    sent.SEL = "1";
    sent.NXT = "ARDRECV";
    sent.CURSOR_START = 3;
    sent.CURSOR_STOP = 4;
    sent.OTHERS.push_back({false, "MENU$", "M", 0});
    hand_over(encode_record(sent));
    STARTUP();
    EXPECT_EQ(lib.RECORD, RecordState::taken);
    EXPECT_EQ(shared.MU_PARM, sent.MU_PARM);
    EXPECT_EQ(shared.NXT, "ARDRECV");
    ASSERT_EQ(shared.OTHERS.size(), 1u);
    EXPECT_EQ(shared.OTHERS[0].text, "M");
    EXPECT_FALSE(lib.BLOCK_BUILT);  // no first start, no error 245
    EXPECT_EQ(lib.RB4_MISSING, 0);
    EXPECT_EQ(lib.OP_ID, "ABC");
    EXPECT_EQ(lib.SCREEN_FG, 5);
    EXPECT_EQ(lib.CURSOR_START, 3);
    EXPECT_FALSE(pc::machine().kernel->chain_present);  // taken: the next program finds none
}

TEST_F(WithoutRb4, ADamagedRecordStartsAsFromTheCommandLine) {
    SharedVars sent;
    sent.MU_PARM = std::string(BLOCK_LENGTH, 'X');
    sent.SEL = "1";
    std::string bytes = encode_record(sent);
    // Half a record fails to decode, so nothing of it may reach shared, and the default block is
    // built as on a first start.
    hand_over(bytes.substr(0, bytes.size() / 2));
    STARTUP();
    EXPECT_EQ(lib.RECORD, RecordState::damaged);
    EXPECT_TRUE(shared.SEL.empty());
    EXPECT_TRUE(lib.BLOCK_BUILT);
    EXPECT_EQ(shared.MU_PARM.size(), size_t(BLOCK_LENGTH));
    EXPECT_EQ(bytes_of(shared.MU_PARM, 2, 4), "999");
}

TEST_F(WithoutRb4, FunctionKeysTypeNothingAfterTheStartUp) {
    // The texts are set before STARTUP because STARTUP is what has to clear them; otherwise
    // LINE_INPUT would return DIRARUN.
    KEY(1, "DIR");
    KEY(10, "RUN");
    STARTUP();
    keys({"F1", "A", "F10", "ENTER"});
    EXPECT_EQ(LINE_INPUT(), "A");
}

TEST_F(WithoutRb4, TheWorkArrayIsClearAndBounded) {
    SET_WORK(12000, 7);
    STARTUP();
    EXPECT_EQ(WORK(12000), 0);
    SET_WORK(10001, -1);
    EXPECT_EQ(WORK(10001), -1);
    // Element 10001 lies at the start of the save area in the program's data segment, so a write
    // through SET_WORK is seen in the machine's memory; -1 is stored as FFFF.
    EXPECT_EQ(pc::machine().mem.read16(pc::DATA_SEGMENT, save_area_offset()), 0xFFFF);
    EXPECT_THROW(WORK(12001), RunError);
    EXPECT_THROW(SET_WORK(-1, 0), RunError);
}

TEST(Formatting, NumberTextAndBlankTest) {
    EXPECT_EQ(NUMBER_TEXT(7), "7");
    EXPECT_EQ(NUMBER_TEXT(-7), "-7");
    EXPECT_TRUE(BLANK_TEST(""));
    EXPECT_TRUE(BLANK_TEST("   "));
    EXPECT_FALSE(BLANK_TEST(" x "));
}

TEST_F(WithoutRb4, DeviceErrorsThatNoServiceCapturesFailWithoutADosPrompt) {
    STARTUP();
    pc::Memory& mem = pc::machine().mem;
    pc::FarPtr handler = mem.vector(0x24);
    // free space of the empty floppy drive: DOS's call fails, and says the drive is invalid
    pc::Regs r;
    // DOS function 36h asks for the free space of a drive; DL = 1 is A:, and AX comes back as FFFF
    // when the drive cannot be used.
    r.ax = 0x3600;
    r.dx = 1;
    pc::intr(0x21, r);
    EXPECT_EQ(r.ax, 0xFFFF);
    EXPECT_EQ(lib.DEVICE_ERROR, 2);  // drive not ready
    EXPECT_EQ(screen().find("Abort, Retry, Fail?"), std::string::npos) << screen();
    // a file service still captures for itself, and leaves the program's handler in force
    std::string name = "A:\\X.DAT";
    int16_t result = 0;
    // Cleared so that the 0 checked after FILE_DELETE shows that the error went to the service's
    // own handler and not to the program's.
    lib.DEVICE_ERROR = 0;
    FILE_DELETE(name, result);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(lib.DEVICE_ERROR, 0);
    EXPECT_EQ(mem.vector(0x24), handler);
}
