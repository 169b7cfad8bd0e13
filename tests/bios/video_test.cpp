// The video BIOS on the screen an operator sees: scrolling windows, the teletype, the cursor,
// character writes and video modes.
#include <gtest/gtest.h>

#include "tests/bios/bios_fixture.h"

using namespace bios_test;
using testing_support::screen_rows;
using testing_support::TestMachine;

namespace {

std::string row_of(char c, int left, int width, char inside) {
    std::string row(80, c);
    for (int i = 0; i < width; ++i) row[size_t(left + i)] = inside;
    return row;
}

}  // namespace

TEST(Scroll, UpOneLineInsideAFrameBlanksTheBottomInTheGivenAttribute) {
    TestMachine m;
    m.boot_here();
    fill_rows();
    // The diskette loader's progress box: rows 5-18, columns 3-76 counted from 1.
    video(0x0601, 0x1F00, 0x0402, 0x114B);
    auto rows = screen_rows();
    EXPECT_EQ(rows[3], std::string(80, 'D'));  // above the window
    EXPECT_EQ(rows[4], row_of('E', 2, 74, 'F'));
    EXPECT_EQ(rows[16], row_of('Q', 2, 74, 'R'));
    EXPECT_EQ(rows[17], row_of('R', 2, 74, ' '));
    EXPECT_EQ(rows[18], std::string(80, 'S'));  // below it
    EXPECT_EQ(attr_at(17, 2), 0x1F);
    EXPECT_EQ(attr_at(17, 75), 0x1F);
    EXPECT_EQ(attr_at(17, 1), 0x07);   // the frame keeps its own
    EXPECT_EQ(attr_at(17, 76), 0x07);
    EXPECT_EQ(attr_at(10, 10), 0x07);  // moved lines bring their attributes
}

TEST(Scroll, DownAndClearAndOversizedCounts) {
    struct Case {
        const char* what;
        uint16_t ax;
        std::vector<std::string> rows_2_to_6;  // screen rows 2-6 after scrolling rows 2-5
    } cases[] = {
        {"down two", 0x0702, {"", "", "B", "C", "F"}},
        {"up two", 0x0602, {"D", "E", "", "", "F"}},
        {"0 clears", 0x0600, {"", "", "", "", "F"}},
        {"down 0 clears", 0x0700, {"", "", "", "", "F"}},
        {"more than the window clears", 0x0609, {"", "", "", "", "F"}},
    };
    for (const Case& c : cases) {
        TestMachine m;
        m.boot_here();
        fill_rows();
        video(c.ax, 0x7000, 0x0100, 0x044F);  // rows 2-5, the whole width
        auto rows = screen_rows();
        for (int i = 0; i < 5; ++i) {
            std::string want = c.rows_2_to_6[size_t(i)].empty() ? "" : std::string(80, c.rows_2_to_6[size_t(i)][0]);
            EXPECT_EQ(rows[size_t(1 + i)], want) << c.what << ", row " << 2 + i;
        }
        EXPECT_EQ(rows[0], std::string(80, 'A')) << c.what;
    }
}

TEST(Scroll, CornersBeyondTheScreenAreCutAndReversedCornersDoNothing) {
    TestMachine m;
    m.boot_here();
    fill_rows();
    video(0x0601, 0x0700, 0x1700, 0xFFFF);  // rows 24 to "255", columns 0 to "255"
    auto rows = screen_rows();
    EXPECT_EQ(rows[23], std::string(80, 'Y'));
    EXPECT_EQ(rows[24], "");
    video(0x0601, 0x0700, 0x0505, 0x0404);  // top below bottom
    EXPECT_EQ(screen_rows()[4], std::string(80, 'E'));
}

TEST(Teletype, WritesAdvancesAndWrapsAtColumn80) {
    TestMachine m;
    m.boot_here();
    for (char c : std::string(79, 'x') + "yz") pc::tty_out(uint8_t(c));
    auto rows = screen_rows();
    EXPECT_EQ(rows[0], std::string(79, 'x') + "y");
    EXPECT_EQ(rows[1], "z");
    EXPECT_EQ(cursor(), std::make_pair(1, 1));
}

TEST(Teletype, ControlCharacters) {
    TestMachine m;
    auto& con = m.boot_here();
    for (char c : std::string("abc\bX\rY\n\aZ")) pc::tty_out(uint8_t(c));
    auto rows = screen_rows();
    EXPECT_EQ(rows[0], "YbX");      // BS moves back without erasing, CR goes to column 1
    EXPECT_EQ(rows[1], " Z");       // LF keeps the column; BEL shows nothing
    EXPECT_EQ(con.events, std::vector<std::string>{"beep"});
    set_cursor(3, 0);
    video(0x0E08);                  // BS at column 1 stays there
    EXPECT_EQ(cursor(), std::make_pair(3, 0));
}

TEST(Teletype, LineFeedOnTheLastRowScrollsTheWholeScreen) {
    TestMachine m;
    m.boot_here();
    fill_rows();
    set_cursor(24, 5);
    // The last row's attribute under the cursor becomes the new row's.
    video(0x0959, 0x0012, 1);  // 'Y' in 12h at 24,5
    pc::tty_out('\n');
    auto rows = screen_rows();
    EXPECT_EQ(rows[0], std::string(80, 'B'));
    EXPECT_EQ(rows[23], std::string(80, 'Y'));
    EXPECT_EQ(rows[24], "");
    EXPECT_EQ(attr_at(24, 0), 0x12);
    EXPECT_EQ(attr_at(23, 5), 0x12);
    EXPECT_EQ(cursor(), std::make_pair(24, 5));
    // writing past the last column of the last row scrolls too
    set_cursor(24, 79);
    pc::tty_out('!');
    rows = screen_rows();
    EXPECT_EQ(rows[23], std::string(79, ' ') + "!");
    EXPECT_EQ(rows[22], std::string(80, 'Y'));
    EXPECT_EQ(cursor(), std::make_pair(24, 0));
}

TEST(Characters, RepeatedWritesWrapAndLeaveTheCursor) {
    TestMachine m;
    m.boot_here();
    set_cursor(0, 78);
    video(0x092A, 0x004E, 4);  // "****" in 4Eh from 0,78
    EXPECT_EQ(cursor(), std::make_pair(0, 78));
    auto rows = screen_rows();
    EXPECT_EQ(rows[0], std::string(78, ' ') + "**");
    EXPECT_EQ(rows[1], "**");
    EXPECT_EQ(attr_at(1, 1), 0x4E);
    EXPECT_EQ(attr_at(1, 2), 0x07);
    // 0Ah writes the character only
    set_cursor(1, 0);
    video(0x0A2D, 0x0011, 1);
    EXPECT_EQ(screen_rows()[1], "-*");
    EXPECT_EQ(attr_at(1, 0), 0x4E);
    // 08h reads back what is under the cursor
    pc::Regs r = video(0x0800);
    EXPECT_EQ(r.al(), '-');
    EXPECT_EQ(r.ah(), 0x4E);
    // a count beyond the screen stops at its end
    set_cursor(24, 70);
    video(0x0941, 0x0007, 5000);
    EXPECT_EQ(screen_rows()[24], std::string(70, ' ') + std::string(10, 'A'));
    EXPECT_EQ(screen_rows()[0], std::string(78, ' ') + "**");
}

TEST(Cursor, PositionAndShape) {
    TestMachine m;
    m.boot_here();
    pc::Regs r = video(0x0300);
    EXPECT_EQ(r.cx, 0x0607);  // boot's colour shape
    EXPECT_EQ(r.dx, 0x0000);
    set_cursor(12, 40);
    video(0x0100, 0, 0x2000);  // hidden
    r = video(0x0300);
    EXPECT_EQ(r.dx, 0x0C28);
    EXPECT_EQ(r.cx, 0x2000);
    EXPECT_EQ(pc::machine().mem.read8(pc::bda::CURSOR_START), 0x20);
    video(0x0100, 0, 0x0106);
    EXPECT_EQ(video(0x0300).cx, 0x0106);
    // another page's position is kept apart and does not move page 0's cursor
    video(0x0200, 0x0100, 0, 0x0303);
    EXPECT_EQ(video(0x0300, 0x0100).dx, 0x0303);
    EXPECT_EQ(video(0x0300).dx, 0x0C28);
    // a position off the screen is held at its edge
    set_cursor(40, 100);
    EXPECT_EQ(cursor(), std::make_pair(24, 79));
}

TEST(Mode, SettingTheModeClearsAndResetsAndReportsIt) {
    struct Case {
        const char* display;
        uint8_t mode;
        uint16_t segment, shape;
    } cases[] = {{"colour", 3, pc::COLOUR_VIDEO, 0x0607}, {"mono", 7, pc::MONO_VIDEO, 0x0B0C}};
    for (const Case& c : cases) {
        TestMachine m(std::string("[pc]\ndisplay = \"") + c.display + "\"\n");
        m.boot_here();
        EXPECT_EQ(video_seg(), c.segment);
        fill_rows();
        set_cursor(5, 5);
        video(0x0100, 0, 0x2000);
        video(c.mode);
        auto rows = screen_rows();
        EXPECT_EQ(rows, std::vector<std::string>(25, "")) << c.display;
        EXPECT_EQ(attr_at(10, 10), 0x07);
        EXPECT_EQ(video(0x0300).cx, c.shape) << c.display;
        EXPECT_EQ(cursor(), std::make_pair(0, 0));
        pc::Regs r = video(0x0F00);
        EXPECT_EQ(r.ah(), 80);
        EXPECT_EQ(r.al(), c.mode);
        EXPECT_EQ(r.bh(), 0);
        // bit 7 keeps the screen
        fill_rows();
        video(uint16_t(0x80 | c.mode));
        EXPECT_EQ(screen_rows()[0], std::string(80, 'A'));
    }
}

TEST(Mode, AModeTheAdapterCannotShowChangesNothing) {
    TestMachine m;  // colour
    m.boot_here();
    fill_rows();
    video(0x0007);
    EXPECT_EQ(video(0x0F00).al(), 3);
    EXPECT_EQ(screen_rows()[0], std::string(80, 'A'));
}

TEST(Speaker, BeepAndToneAreEvents) {
    TestMachine m;
    auto& con = m.boot_here();
    pc::beep();
    pc::tone(880, 9);
    pc::tone(1200, 0.3);  // the kit's tones last fractions of a tick
    video(0x0E07);
    EXPECT_EQ(con.events, (std::vector<std::string>{"beep", "tone 880 9", "tone 1200 0.3", "beep"}));
    EXPECT_EQ(cursor(), std::make_pair(0, 0));
}

// A run of output that scrolls many times (TYPE of a long file) goes on in a copy of the screen:
// it must leave the screen, its attributes and the cursor as the same characters written one by
// one do.
TEST(Teletype, ARunThatScrollsManyTimesLeavesWhatOneCharacterAtATimeLeaves) {
    TestMachine m;
    m.boot_here();
    std::string text;
    for (int i = 0; i < 70; ++i) {
        text += "line " + std::to_string(i);
        if (i % 7 == 0) text += std::string(100, char('a' + i % 26));  // wraps onto the next row
        if (i % 5 == 0) text += "\tx\b\by";
        text += i % 3 ? "\r\n" : "\n";
    }
    text += "\rlast";
    uint8_t* screen = pc::machine().mem.ptr(video_seg(), 0);
    auto start = [&] {
        fill_rows();
        for (int row = 0; row < 25; ++row) screen[(row * 80 + 3) * 2 + 1] = uint8_t(0x10 + row);
        set_cursor(20, 3);
    };
    start();
    for (char c : text) pc::tty_write(reinterpret_cast<const uint8_t*>(&c), 1, true);
    std::string one_by_one(reinterpret_cast<const char*>(screen), 4000);
    auto cursor_one_by_one = cursor();

    start();
    pc::tty_write(reinterpret_cast<const uint8_t*>(text.data()), text.size(), true);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(screen), 4000), one_by_one);
    EXPECT_EQ(cursor(), cursor_one_by_one);
    auto rows = screen_rows();
    EXPECT_EQ(rows[24], "last");
    EXPECT_EQ(rows[23], "line 69");
    EXPECT_EQ(rows[22], "line 68");
}

TEST(Teletype, ATabIsAGlyphToTheBiosAndBlanksToDos) {
    TestMachine m;
    m.boot_here();
    pc::tty_out('\t');
    EXPECT_EQ(cursor(), std::make_pair(0, 1));
    EXPECT_EQ(pc::machine().mem.read8(video_seg(), 0), 0x09);
    set_cursor(1, 78);
    const uint8_t tab = '\t';
    pc::tty_write(&tab, 1, true);  // to column 80, which is the next row's first
    EXPECT_EQ(cursor(), std::make_pair(2, 0));
    EXPECT_EQ(screen_rows()[1], "");
}
