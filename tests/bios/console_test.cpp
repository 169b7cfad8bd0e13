// DOS's console functions as the operator sees them: echo, line editing, the typed-ahead keys
// that peeks and status see, extended keys, and the CON device of handle reads and writes.
#include <gtest/gtest.h>

#include "pc/dos/console.h"
#include "pc/dos/services.h"
#include "tests/bios/bios_fixture.h"

using namespace bios_test;
using testing_support::screen_rows;
using testing_support::TestMachine;

namespace {

pc::Regs dos(uint16_t ax, uint16_t dx = 0) {
    pc::Regs r;
    r.ax = ax, r.dx = dx, r.ds = pc::DATA_SEGMENT;
    pc::dos_console(r);
    return r;
}

void show(const std::string& text) {
    pc::console_write(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
}

// DOS 0Ah into a buffer of size bytes (count and CR included), holding the template when one is
// given; the line typed, and the count and CR DOS left in the buffer.
std::string line_input(uint8_t size, const std::string& template_line = "") {
    pc::Memory& mem = pc::machine().mem;
    mem.write8(pc::DATA_SEGMENT, 0x100, size);
    if (!template_line.empty()) {
        mem.write8(pc::DATA_SEGMENT, 0x101, uint8_t(template_line.size()));
        mem.write(pc::DATA_SEGMENT, 0x102, template_line.data(), template_line.size());
        mem.write8(pc::DATA_SEGMENT, uint16_t(0x102 + template_line.size()), '\r');
    }
    dos(0x0A00, 0x100);
    uint8_t count = mem.read8(pc::DATA_SEGMENT, 0x101);
    std::string line(count, '\0');
    mem.read(pc::DATA_SEGMENT, 0x102, line.data(), count);
    EXPECT_EQ(mem.read8(pc::DATA_SEGMENT, uint16_t(0x102 + count)), '\r');
    return line;
}

int beeps(const pc::LocalConsole& con) { return int(std::count(con.events.begin(), con.events.end(), "beep")); }

}  // namespace

TEST(LineInput, EditsWithBackspaceAndEchoesOnlyTheCarriageReturn) {
    TestMachine m;
    auto& con = m.boot_here();
    show("C>");
    con.keys = keys({"dix", "<BKSP>", "r", "<ENTER>"});
    EXPECT_EQ(line_input(20), "dir");
    EXPECT_EQ(screen_rows()[0], "C>dir");
    EXPECT_EQ(cursor(), std::make_pair(0, 0));  // DOS leaves the line feed to the program
    EXPECT_TRUE(con.keys.empty());
}

TEST(LineInput, BackspaceRemovesWholeEchoesOfTabsAndControlCharacters) {
    TestMachine m;
    auto& con = m.boot_here();
    show("ab");
    con.keys = keys({"x\t", "\x01", "<BKSP>", "<BKSP>", "y", "<BKSP>", "<BKSP>", "<BKSP>", "z", "<ENTER>"});
    EXPECT_EQ(line_input(20), "z");
    EXPECT_EQ(screen_rows()[0], "abz");
}

TEST(LineInput, EscapeCancelsTheLineAndStartsItAfreshUnderItsBeginning) {
    TestMachine m;
    auto& con = m.boot_here();
    show("C>");
    con.keys = keys({"del", "<ESC>", "dir", "<ENTER>"});
    EXPECT_EQ(line_input(20), "dir");
    auto rows = screen_rows();
    EXPECT_EQ(rows[0], "C>del\\");
    EXPECT_EQ(rows[1], "  dir");
}

TEST(LineInput, AFullLineBeepsAtEachFurtherCharacterAndStillTakesEnter) {
    TestMachine m;
    auto& con = m.boot_here();
    con.keys = keys({"abcdef", "<BKSP>", "X", "<ENTER>"});
    EXPECT_EQ(line_input(4), "abX");  // three characters and the CR
    EXPECT_EQ(beeps(con), 3);
    EXPECT_EQ(screen_rows()[0], "abX");

    con.events.clear();
    con.keys = keys({"q", "<ENTER>"});
    EXPECT_EQ(line_input(1), "");  // room for the CR only
    EXPECT_EQ(beeps(con), 1);
}

TEST(LineInput, WithoutATemplateTheEditingKeysCopyNothing) {
    TestMachine m;
    auto& con = m.boot_here();
    con.keys = keys({"<F1>", "a", "<F3>", "<UP>", "<DEL>", "<RIGHT>", "b", "<F10>", "<F2>", "x", "<F4>", "y", "<ENTER>"});
    EXPECT_EQ(line_input(20), "ab");  // F2 and F4 take the next key as the character to look for
    EXPECT_EQ(screen_rows()[0], "ab");
    EXPECT_TRUE(con.events.empty());
}

TEST(LineInput, TheTemplateKeysOfDos) {
    struct Case {
        std::vector<pc::Key> keys;
        std::string line;  // the line entered
        std::string row;   // and what it shows
    } cases[] = {
        {keys({"<F3>"}), "DIR C:\\KIT", "DIR C:\\KIT"},
        {keys({"<F1>", "<F1>", "<RIGHT>"}), "DIR", "DIR"},
        {keys({"T", "<F3>"}), "TIR C:\\KIT", "TIR C:\\KIT"},  // a typed character stands over one of the template
        {keys({"<F1>", "<F1>", "<F1>", "<INS>", "/W", "<F3>"}), "DIR/W C:\\KIT", "DIR/W C:\\KIT"},
        {keys({"<F2>", "\\"}), "DIR C:", "DIR C:"},
        {keys({"<F2>", "\\", "<F2>", "K", "<F3>"}), "DIR C:\\KIT", "DIR C:\\KIT"},
        {keys({"<F2>", "Z", "<F3>"}), "DIR C:\\KIT", "DIR C:\\KIT"},  // no Z: nothing copied
        {keys({"<F4>", "C", "<F3>"}), "C:\\KIT", "C:\\KIT"},
        {keys({"<DEL>", "<DEL>", "<DEL>", "<DEL>", "<F3>"}), "C:\\KIT", "C:\\KIT"},
        {keys({"<RIGHT>", "<RIGHT>", "<LEFT>", "<F3>"}), "DIR C:\\KIT", "DIR C:\\KIT"},
        {keys({"DIR", "<F1>", "<BKSP>", "<F3>"}), "DIR C:\\KIT", "DIR C:\\KIT"},
        {keys({"<F6>"}), "\x1A", "^Z"},
        {keys({"x", "<ESC>", "<F3>"}), "DIR C:\\KIT", "x\\"},  // the template outlives a cancelled line
    };
    for (const Case& c : cases) {
        TestMachine m;
        auto& con = m.boot_here();
        con.keys = c.keys;
        con.keys.push_back(*pc::named_key("ENTER"));
        EXPECT_EQ(line_input(20, "DIR C:\\KIT"), c.line) << c.row;
        EXPECT_EQ(screen_rows()[0], c.row);
        EXPECT_TRUE(con.events.empty()) << c.row;
    }
}

TEST(LineInput, F5MakesTheLineTheTemplateAndACopyStopsAtAFullLine) {
    TestMachine m;
    auto& con = m.boot_here();
    show("C>");
    con.keys = keys({"DEL", "<F5>", "<F3>", "<F1>", "<ENTER>"});
    EXPECT_EQ(line_input(20, "DIR C:\\KIT"), "DEL");
    auto rows = screen_rows();
    EXPECT_EQ(rows[0], "C>DEL@");
    EXPECT_EQ(rows[1], "  DEL");

    con.keys = keys({"<INS>", "XY", "<F3>", "<ENTER>"});
    EXPECT_EQ(line_input(5, "DIR"), "XYDI");  // four characters and the CR
    EXPECT_EQ(beeps(con), 1);
    // a template that does not fit the buffer, or has no CR after it, is none
    con.keys = keys({"<F3>", "<ENTER>"});
    EXPECT_EQ(line_input(5, "DIR C:"), "");
    pc::machine().mem.write(pc::DATA_SEGMENT, 0x101, "\x03" "DIRX", 5);
    con.keys = keys({"<F3>", "<ENTER>"});
    EXPECT_EQ(line_input(20), "");
}

TEST(LineInput, EachCharacterIsOneKeyWaitAfterTheTypedAheadOnes) {
    TestMachine m;
    auto& con = m.boot_here();
    type_ahead(keys({"ab"}));
    con.keys = keys({"c", "<ENTER>", "leftover"});
    EXPECT_EQ(line_input(20), "abc");
    EXPECT_EQ(con.keys.size(), 8u);  // no key beyond Enter was asked for
}

TEST(LineInput, AZeroSizedBufferReadsNothing) {
    TestMachine m;
    auto& con = m.boot_here();
    con.keys = keys({"a"});
    pc::machine().mem.write8(pc::DATA_SEGMENT, 0x100, 0);
    dos(0x0A00, 0x100);
    EXPECT_EQ(con.keys.size(), 1u);
}

TEST(DirectInput, SeesOnlyTypedAheadKeys) {
    TestMachine m;
    auto& con = m.boot_here();
    con.keys = keys({"a"});
    pc::Regs r = dos(0x0600, 0x00FF);
    EXPECT_TRUE(r.zero());
    EXPECT_EQ(r.al(), 0);
    EXPECT_EQ(con.keys.size(), 1u);
    EXPECT_EQ(dos(0x0B00).al(), 0x00);

    type_ahead(keys({"x", "<F2>"}));
    EXPECT_EQ(dos(0x0B00).al(), 0xFF);
    r = dos(0x0600, 0x00FF);
    EXPECT_FALSE(r.zero());
    EXPECT_EQ(r.al(), 'x');
    r = dos(0x0600, 0x00FF);  // F2: a zero, then its scan code
    EXPECT_FALSE(r.zero());
    EXPECT_EQ(r.al(), 0);
    EXPECT_EQ(dos(0x0B00).al(), 0xFF);  // the scan code still waits
    r = dos(0x0600, 0x00FF);
    EXPECT_FALSE(r.zero());
    EXPECT_EQ(r.al(), 0x3C);
    EXPECT_TRUE(dos(0x0600, 0x00FF).zero());
    EXPECT_EQ(screen_rows()[0], "");  // input of 06h is never echoed
}

TEST(DirectOutput, WritesTheCharacter) {
    TestMachine m;
    m.boot_here();
    dos(0x0600, 'Q');
    dos(0x0200, 'R');
    EXPECT_EQ(screen_rows()[0], "QR");
}

TEST(CharacterInput, EchoOrNotAndExtendedKeysInTwoReads) {
    TestMachine m;
    auto& con = m.boot_here();
    con.keys = keys({"a", "b", "c", "<F1>", "<HOME>", "d"});
    EXPECT_EQ(dos(0x0100).al(), 'a');
    EXPECT_EQ(dos(0x0800).al(), 'b');
    EXPECT_EQ(dos(0x0700).al(), 'c');
    EXPECT_EQ(dos(0x0100).al(), 0);
    EXPECT_EQ(dos(0x0100).al(), 0x3B);
    EXPECT_EQ(dos(0x0800).al(), 0);
    EXPECT_EQ(dos(0x0700).al(), 0x47);
    EXPECT_EQ(dos(0x0100).al(), 'd');
    EXPECT_EQ(screen_rows()[0], "ad");  // only 01h echoes, and never a function key
}

TEST(FlushAndRead, DropsTheTypedAheadKeysThenReads) {
    TestMachine m;
    auto& con = m.boot_here();
    type_ahead(keys({"junk"}));
    con.keys = keys({"y"});
    pc::Regs r = dos(0x0C01);
    EXPECT_EQ(r.al(), 'y');
    EXPECT_EQ(screen_rows()[0], "y");

    type_ahead(keys({"more"}));
    r = dos(0x0C06, 0x00FF);  // with 06h: nothing waits after the flush
    EXPECT_TRUE(r.zero());
    type_ahead(keys({"x"}));
    dos(0x0C00);  // flush only
    EXPECT_EQ(dos(0x0B00).al(), 0);

    con.keys = keys({"ok", "<ENTER>"});
    type_ahead(keys({"zz"}));
    pc::machine().mem.write8(pc::DATA_SEGMENT, 0x100, 10);
    dos(0x0C0A, 0x100);
    EXPECT_EQ(pc::machine().mem.read8(pc::DATA_SEGMENT, 0x101), 2);
}

TEST(StringOutput, DollarEndsItTabsExpandAndBellBeeps) {
    TestMachine m;
    auto& con = m.boot_here();
    pc::machine().mem.write_asciiz(pc::DATA_SEGMENT, 0x200, "ab\tc\a\r\nsecond$not shown");
    pc::Regs r = dos(0x0900, 0x200);
    EXPECT_EQ(r.al(), '$');
    auto rows = screen_rows();
    EXPECT_EQ(rows[0], "ab      c");
    EXPECT_EQ(rows[1], "second");
    EXPECT_EQ(con.events, std::vector<std::string>{"beep"});
}

TEST(ConsoleDevice, AHandleReadTakesAnEditedLineWithCrLfInPieces) {
    TestMachine m;
    auto& con = m.boot_here();
    con.keys = keys({"dir", "<ENTER>", "x", "<ENTER>"});
    uint8_t buf[8] = {};
    EXPECT_EQ(pc::console_read(buf, 2), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 2), "di");
    EXPECT_EQ(con.keys.size(), 2u);  // the whole line was typed at the first read
    EXPECT_EQ(pc::console_read(buf, 8), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "r\r\n");
    EXPECT_EQ(cursor(), std::make_pair(1, 0));  // the read echoes the new line
    EXPECT_EQ(pc::console_read(buf, 0), 0u);
    EXPECT_EQ(con.keys.size(), 2u);
    EXPECT_EQ(pc::console_read(buf, 8), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "x\r\n");
    auto rows = screen_rows();
    EXPECT_EQ(rows[0], "dir");
    EXPECT_EQ(rows[1], "x");
}

TEST(ConsoleDevice, TheLineReadBeforeIsTheTemplate) {
    TestMachine m;
    auto& con = m.boot_here();
    con.keys = keys({"hello", "<ENTER>", "<F1>", "<F1>", "<F6>", "<ENTER>"});
    uint8_t buf[16] = {};
    EXPECT_EQ(pc::console_read(buf, 16), 7u);
    EXPECT_EQ(pc::console_read(buf, 16), 2u);  // F6 is Ctrl-Z: the end of the input after "he"
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 2), "he");
    EXPECT_EQ(screen_rows()[1], "he^Z");
}

TEST(ConsoleDevice, CtrlZEndsTheInput) {
    TestMachine m;
    auto& con = m.boot_here();
    con.keys = keys({"ab\x1A" "c", "<ENTER>", "\x1A", "<ENTER>"});
    uint8_t buf[8] = {};
    EXPECT_EQ(pc::console_read(buf, 8), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 2), "ab");
    EXPECT_EQ(pc::console_read(buf, 8), 0u);  // end of file
}

TEST(ConsoleDevice, LineFunctionGivesTheTextWithoutTheCr) {
    TestMachine m;
    auto& con = m.boot_here();
    con.keys = keys({"hello", "<ENTER>"});
    EXPECT_EQ(pc::console_line(3, ""), "hel");
    EXPECT_EQ(beeps(con), 2);
}

TEST(ConsoleDevice, WritesGoThroughTheTeletype) {
    TestMachine m;
    m.boot_here();
    set_cursor(24, 0);
    show("bottom\r\nnext\tX");
    auto rows = screen_rows();
    EXPECT_EQ(rows[23], "bottom");
    EXPECT_EQ(rows[24], "next    X");
}
