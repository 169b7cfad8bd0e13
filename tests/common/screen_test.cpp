// The keyboard and screen routines and the drawing routines of the run-time extension, seen on the
// screen as an operator sees it.
#include "common/console.h"
#include "common/rtext.h"
#include "common/screen.h"
#include "common/startup.h"
#include "pc/bios/bios.h"
#include "tests/common/library_fixture.h"

using namespace orvan;
using library_test::LibraryTest;

namespace {

class Screen : public LibraryTest {
protected:
    Screen() : LibraryTest(fixed_clock()) {}
    static std::string fixed_clock() {
        std::string toml = library_test::machine_with(library_test::RB4_AT_124);
        // The clock is fixed so that the date in the header is known; the commented-out line must
        // be found, or replace throws.
        std::string from = "# clock = \"1990-03-01T08:00:00\"";
        toml.replace(toml.find(from), from.size(), "clock = \"1990-03-01T08:00:00\"");
        return toml;
    }
    void SetUp() override {
        LibraryTest::SetUp();
        STARTUP();
    }
    void fill_screen() {
        COLOR(7, 0);
        for (int r = 1; r <= 25; ++r) {
            std::string line;
            // Each row starts one letter later than the row above, so a row moved by one or a
            // column left out shows up. Row 1 starts with B, row 2 with C.
            for (int c = 0; c < 80; ++c) line.push_back(char('A' + (r + c) % 26));
            write_at(r, 1, line, 0x07);
        }
    }
};

// A cell is two bytes, the character and then its attribute: row 3, column 1 is at (2 * 80 + 0) *
// 2 = 320.
int cell(int r, int c) { return pc::machine().mem.read8(pc::COLOUR_VIDEO, uint16_t(((r - 1) * 80 + c - 1) * 2)); }

// This has to build the same letters as fill_screen, since the tests compare the two.
std::string line_of(int r) {
    std::string line;
    for (int c = 0; c < 80; ++c) line.push_back(char('A' + (r + c) % 26));
    return line;
}

}  // namespace

TEST_F(Screen, WaitForEnterOrEscapeBeepsAtEveryOtherKey) {
    keys({"A", "F1", "ENTER"});
    wait_enter_or_escape();
    EXPECT_EQ(lib.KEY, "\r");
    EXPECT_EQ(beeps(), 2);
    keys({"ESC"});
    wait_enter_or_escape();
    EXPECT_EQ(lib.KEY, "\x1B");
}

TEST_F(Screen, WaitForAnyKeyKeepsExtendedCodes) {
    keys({"F10", "x"});
    wait_any_key();
    // An extended key comes as a zero and its scan code, 44h for F10; the length 2 keeps the zero
    // from ending the string.
    EXPECT_EQ(lib.KEY, std::string("\0\x44", 2));
    wait_any_key();
    EXPECT_EQ(lib.KEY, "x");
    EXPECT_EQ(screen(), std::string(25, '\n')) << "no echo";
}

TEST_F(Screen, FlushDropsWhatWasTypedAheadWithoutWaiting) {
    // These keys go into the BIOS buffer, the z below into the console's queue. A flush that
    // waited for a key would take the z.
    type_ahead({"a", "b", "ENTER"});
    keys({"z"});
    flush_keyboard();
    pc::Key k;
    EXPECT_FALSE(pc::key_waiting(k));
    EXPECT_EQ(keys_left(), 1) << "it did not wait for a key";
}

TEST_F(Screen, ClearStatusRowsLeavesTheLastColumn) {
    fill_screen();
    clear_status_rows();
    EXPECT_EQ(row(23), line_of(23));
    EXPECT_EQ(row(24), std::string(79, ' ') + line_of(24).back());
    EXPECT_EQ(row(25), std::string(79, ' ') + line_of(25).back());
    EXPECT_EQ(attribute(24, 1), 0x0F);  // the screen colours, 15 on 0
    EXPECT_EQ(CSRLIN(), 25);
    EXPECT_EQ(POS(), 1);
    EXPECT_EQ(current_attribute(), 0x4F);  // then the message colours
}

TEST_F(Screen, ShowTextOnThisRowUsesTheCurrentColours) {
    alert_colours();
    LOCATE(25, 1);
    lib.TEXT = "Insert the diskette.  Press <Esc>.";
    show_text_on_this_row();
    EXPECT_EQ(row(25), "Insert the diskette.  Press <Esc>.");
    // The attribute is background * 16 + foreground: 0 on 4 is 0x40.
    EXPECT_EQ(attribute(25, 1), 0x40);
}

TEST_F(Screen, TheHeaderComesOnAClearedScreen) {
    fill_screen();
    shared.PROG_TITLE = "Orvan2 to Orvan3 Conversion and Disk Loading Program";
    lib.OP_ID = "AB ";
    screen_with_header();
    EXPECT_EQ(row(1).substr(0, 6), " Orvan");
    EXPECT_NE(row(1).find("Operator AB   03-01-1990"), std::string::npos) << row(1);
    EXPECT_NE(row(2).find("Orvan2 to Orvan3 Conversion and Disk Loading Program"), std::string::npos);
    for (int c = 1; c <= 80; ++c) EXPECT_EQ(cell(3, c), 0xCD) << c;
    EXPECT_EQ(attribute(1, 1), 0x0E);  // header colours 14 on 0
    for (int r = 4; r <= 25; ++r) EXPECT_EQ(row(r), "") << r;
    EXPECT_EQ(CSRLIN(), 4);
}

TEST_F(Screen, ScrollingMovesOnlyTheInsideOfTheBox) {
    fill_screen();
    // The rows count from 1 and the columns from 0: the call moves rows 5-18 in columns 3-76 of
    // the screen, 74 columns wide, and leaves the cells on both sides as they were.
    scroll_window_up(5, 18, 2, 75);
    for (int r = 5; r <= 17; ++r)
        EXPECT_EQ(row(r), line_of(r).substr(0, 2) + line_of(r + 1).substr(2, 74) + line_of(r).substr(76)) << r;
    EXPECT_EQ(row(18), line_of(18).substr(0, 2) + std::string(74, ' ') + line_of(18).substr(76));
    EXPECT_EQ(attribute(18, 3), 0x0F);
    EXPECT_EQ(row(4), line_of(4));
    EXPECT_EQ(row(19), line_of(19));
}

TEST_F(Screen, BoxesHaveSingleOrDoubleFrames) {
    // After the colours come row 4, column 2, width 6 and height 3, so the right edge is column 2
    // + 6 - 1 = 7 and the bottom edge is row 6.
    BOX_DRAW(14, 1, 4, 2, 6, 3);
    EXPECT_EQ(cell(4, 2), 0xC9);
    EXPECT_EQ(cell(4, 7), 0xBB);
    EXPECT_EQ(cell(5, 2), 0xBA);
    EXPECT_EQ(cell(5, 3), ' ');
    EXPECT_EQ(cell(6, 2), 0xC8);
    EXPECT_EQ(cell(6, 4), 0xCD);
    EXPECT_EQ(attribute(5, 4), 0x1E);
    BOX_DRAW(7, 0, 10, 1, 3, 2, false);
    EXPECT_EQ(cell(10, 1), 0xDA);
    EXPECT_EQ(cell(10, 2), 0xC4);
    EXPECT_EQ(cell(11, 3), 0xD9);
}

TEST_F(Screen, PrintGoesOnAtTheCursorAndScrollsAtTheBottom) {
    CLS();
    LOCATE(25, 1);
    PRINT("first");
    // A number prints with a blank in place of its sign and one after it, and the line end on row
    // 25 scrolls the text up to row 24.
    PRINT_NUMBER(5);
    PRINT_LINE("'");
    EXPECT_EQ(row(24), "first 5 '");
    EXPECT_EQ(CSRLIN(), 25);
    LOCATE(3, 70);
    PRINT("twelve chars");  // does not fit in the 11 columns left: the next row
    EXPECT_EQ(row(3), "");
    EXPECT_EQ(row(4), "twelve chars");
}

TEST_F(Screen, LineInputEditsWithEchoAndShowsTheCursorOnlyMeanwhile) {
    CLS();
    typed("ab");
    // BKSP removes the b and c takes its place. LEFT only moves the cursor: ENTER still takes the
    // whole line, not just the part before the cursor.
    keys({"BKSP", "c", "LEFT", "ENTER"});
    EXPECT_EQ(LINE_INPUT("Name: "), "ac");
    EXPECT_EQ(row(1), "Name: ac");
    EXPECT_EQ(CSRLIN(), 2);
    EXPECT_TRUE(cursor_hidden());
    typed("xyz");
    // ESC throws away the xyz typed so far, and input goes on in the same call.
    keys({"ESC", "q", "ENTER"});
    EXPECT_EQ(LINE_INPUT(), "q");
    EXPECT_EQ(row(2), "q");
}

// The kit's tones last fractions of a tick; the run records each with its pitch and length.
TEST_F(Screen, SoundIsAToneOfItsPitchAndLength) {
    SOUND(1200, 0.3);
    SOUND(600, 0.5);
    BEEP();
    std::vector<std::string> sounds;
    for (const std::string& e : console->events)
        if (e.rfind("tone ", 0) == 0 || e == "beep") sounds.push_back(e);
    EXPECT_EQ(sounds, (std::vector<std::string>{"tone 1200 0.3", "tone 600 0.5", "beep"}));
}
