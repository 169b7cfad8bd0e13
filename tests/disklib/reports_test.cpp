// The disk error reports as the operator sees them: their texts on rows 23 to 25 in the message
// colours while they wait, the beep, the wait that takes only Enter or Escape and beeps at other
// keys, and the rows blanked in the screen colours afterwards.
#include <string>

#include "common/console.h"
#include "common/startup.h"
#include "disklib/diskerr.h"
#include "disklib/diskvars.h"
#include "tests/disklib/disklib_fixture.h"

using namespace orvan;
using disklib_test::DiskTest;
using disklib_test::MESSAGE_ATTRIBUTE;
using disklib_test::SCREEN_ATTRIBUTE;

namespace {

// Runs the two reports with a scripted keyboard. Because a report blanks row 25 before it returns,
// its texts are read from the screens kept at each key wait, while the live screen shows what is
// left afterwards. Setup fills rows 20 to 25 with known text, so a row blanked by mistake shows,
// and sets the names that the explanations quote. The keys have to be queued before the report is
// called, and the codes are set in lib.RC and lib.IORC before it, since the load-failure report
// can change RC.
class Reports : public DiskTest {
protected:
    void SetUp() override {
        DiskTest::SetUp();
        for (int r = 20; r <= 25; ++r) write_at(r, 1, "row " + std::to_string(r) + " before", 0x07);
        disk.SET_SRC = "A:\\PGMS\\*.*";
        disk.FLOPPY = "B:";
        disk.SRC = "A:";
        disk.DEST = "C:";
    }

    // The load-failure report of rc and iorc with Enter; the explanation it showed on row 25.
    std::string explanation_of(int16_t rc, int16_t iorc = 0) {
        lib.RC = rc;
        lib.IORC = iorc;
        // Screens of earlier waits in the same test stay in the list, so its size now is the index
        // of the first wait of this report.
        size_t before = console->screens.size();
        keys({"ENTER"});
        LOAD_FAILURE_REPORT();
        return row_before_key(before, 25);
    }
};

}  // namespace

TEST_F(Reports, TheDeviceErrorReportNamesTheErrorOnTheStatusRow) {
    lib.IORC = 2;
    // Three keys make three waits: index 0 is the screen before A, and index 2 the one before Esc.
    keys({"A", "F1", "ESC"});
    DEVICE_ERROR_REPORT();
    EXPECT_EQ(row_before_key(0, 25), "Error  2 has occurred (drive not ready).  Press <Esc>.");
    EXPECT_EQ(attribute_before_key(0, 25, 1), MESSAGE_ATTRIBUTE);
    EXPECT_EQ(attribute_before_key(0, 25, 54), MESSAGE_ATTRIBUTE) << "the last character of the text";
    EXPECT_EQ(row_before_key(2, 25), row_before_key(0, 25)) << "still waiting after A and F1";
    EXPECT_EQ(beeps(), 3) << "the report's beep and one for each other key";
    EXPECT_EQ(keys_left(), 0);
    EXPECT_EQ(lib.KEY, "\x1B");

    EXPECT_EQ(row(25), "");
    EXPECT_EQ(attribute(25, 1), SCREEN_ATTRIBUTE);
    EXPECT_EQ(attribute(25, 80), SCREEN_ATTRIBUTE) << "all 80 columns blanked";
    EXPECT_EQ(row(24), "row 24 before");
    EXPECT_EQ(current_attribute(), SCREEN_ATTRIBUTE) << "left in the screen colours";
}

TEST_F(Reports, EveryDeviceCodeHasItsDescription) {
    // The second blank after Error is the place of the sign: 2 gives "Error  2" and -5 gives
    // "Error -5". A code without a description still gets the whole line, with empty parentheses.
    struct Case {
        int16_t iorc;
        const char* line;
    } cases[] = {
        {2, "Error  2 has occurred (drive not ready).  Press <Esc>."},
        {4, "Error  4 has occurred (CRC error).  Press <Esc>."},
        {6, "Error  6 has occurred (seek error).  Press <Esc>."},
        {7, "Error  7 has occurred (disk media error).  Press <Esc>."},
        {8, "Error  8 has occurred (disk read error).  Press <Esc>."},
        {11, "Error  11 has occurred (disk read error).  Press <Esc>."},
        {10, "Error  10 has occurred (disk write error).  Press <Esc>."},
        {12, "Error  12 has occurred (general disk failure).  Press <Esc>."},
        {255, "Error  255 has occurred (disk is write protected).  Press <Esc>."},
        {3, "Error  3 has occurred ().  Press <Esc>."},
        {0, "Error  0 has occurred ().  Press <Esc>."},
        {-5, "Error -5 has occurred ().  Press <Esc>."},
    };
    for (const Case& c : cases) {
        lib.IORC = c.iorc;
        size_t before = console->screens.size();
        // Enter ends the wait as Esc does, although the text names only Esc.
        keys({"ENTER"});
        DEVICE_ERROR_REPORT();
        EXPECT_EQ(row_before_key(before, 25), c.line);
        EXPECT_EQ(lib.TEXT, c.line) << "the text variable holds it";
    }
}

TEST_F(Reports, TheLoadFailureReportShowsTheCodesAndTheExplanation) {
    lib.RC = -7;
    lib.IORC = 259;
    keys({"X", "ENTER"});
    LOAD_FAILURE_REPORT();
    EXPECT_EQ(row_before_key(0, 23), "(RC =-7   IORC = 259)");
    EXPECT_EQ(attribute_before_key(0, 23, 1), MESSAGE_ATTRIBUTE);
    EXPECT_EQ(row_before_key(0, 24), "") << "row 24 blanked";
    // Column 80 shows that the message colours cover the whole row, not just the length of a text.
    EXPECT_EQ(attribute_before_key(0, 24, 80), MESSAGE_ATTRIBUTE);
    EXPECT_EQ(row_before_key(0, 25), "R/W error SRC='A:' DEST='C:'.  Press <Esc>.");
    EXPECT_EQ(attribute_before_key(0, 25, 1), MESSAGE_ATTRIBUTE);
    EXPECT_EQ(beeps(), 2) << "the report's beep and one for X";
    EXPECT_EQ(lib.KEY, "\r");

    // Only the explanation is cleared on return; the codes on row 23 remain readable after it.
    EXPECT_EQ(row(23), "(RC =-7   IORC = 259)") << "the code line stays";
    EXPECT_EQ(attribute(23, 1), MESSAGE_ATTRIBUTE);
    EXPECT_EQ(row(25), "");
    EXPECT_EQ(attribute(25, 1), SCREEN_ATTRIBUTE);
    EXPECT_EQ(row(22), "row 22 before");
    EXPECT_EQ(lib.RC, -7);
}

// The bad-diskette rule goes by the number without its sign, as 12 and -13 both get it. So -12
// matches it too, and the order of the rules decides: moving the internal-error rule before it
// would change the text for -12.
TEST_F(Reports, TheLastMatchingExplanationWins) {
    struct Case {
        int16_t rc;
        const char* explanation;
    } cases[] = {
        {-1, "Unable to locate A:\\PGMS\\*.*."},
        {-3, "Change CONFIG.SYS to have FILES=50 (see Orvan or DOS manual)."},
        {-4, "Change CONFIG.SYS to have FILES=50 (see Orvan or DOS manual)."},
        {-5, "Invalid floppy drive (B:)."},
        {-6, "R/W error SRC='A:' DEST='C:'."},
        {-8, "R/W error SRC='A:' DEST='C:'."},
        {9, "Possible bad diskette.  Reformat and try again."},
        {12, "Possible bad diskette.  Reformat and try again."},
        {-13, "Possible bad diskette.  Reformat and try again."},
        {14, "*ERROR*"},
        {-12, "Internal error."},  // the later rule wins over the bad-diskette rule
        {-14, "Internal error."},
        {-9999, "Not enough disk space."},
        {-9998, "Not enough directory entries, need 100."},
        {-2, "*ERROR*"},
        {0, "*ERROR*"},
    };
    // IORC is 0 in all these cases, so the explanation depends on RC alone.
    for (const Case& c : cases)
        EXPECT_EQ(explanation_of(c.rc), std::string(c.explanation) + "  Press <Esc>.") << c.rc;
}

// A set load ends a failed copy with -7 and the copy's own code in IORC: one that could not open
// its source or make its copy (as when the machine runs out of files) gets the FILES advice.
TEST_F(Reports, ACopyThatCouldNotOpenItsFilesGetsTheFilesAdvice) {
    EXPECT_EQ(explanation_of(-7, -3), "Change CONFIG.SYS to have FILES=50 (see Orvan or DOS manual).  Press <Esc>.");
    EXPECT_EQ(explanation_of(-7, -4), "Change CONFIG.SYS to have FILES=50 (see Orvan or DOS manual).  Press <Esc>.");
    EXPECT_EQ(explanation_of(-7, -6), "R/W error SRC='A:' DEST='C:'.  Press <Esc>.");
    // The same IORC of -3 brings no FILES advice here, because with RC -6 the copy's code does not
    // count.
    EXPECT_EQ(explanation_of(-6, -3), "R/W error SRC='A:' DEST='C:'.  Press <Esc>.");
}

TEST_F(Reports, RoomShortageBecomesItsOwnCode) {
    disk.SPACE_SHORT = TRUE;
    // RC 1 by itself is a quit that shows nothing; the flag turns it into -9999 first, so the
    // report appears.
    EXPECT_EQ(explanation_of(1), "Not enough disk space.  Press <Esc>.");
    EXPECT_EQ(row(23), "(RC =-9999   IORC = 0)");
    EXPECT_EQ(lib.RC, -9999) << "the report changes RC";

    disk.DIRENT_SHORT = TRUE;
    // SPACE_SHORT is still TRUE here, so this shows that the shortage of directory entries wins
    // when both flags are set.
    EXPECT_EQ(explanation_of(1, 91), "Not enough directory entries, need 100.  Press <Esc>.");
    EXPECT_EQ(row(23), "(RC =-9998   IORC = 91)");
    // With the space flag off, the directory flag gives -9998 by itself. The flags keep their
    // values from one report to the next until the test changes them.
    disk.SPACE_SHORT = FALSE;
    EXPECT_EQ(explanation_of(1), "Not enough directory entries, need 100.  Press <Esc>.");
    EXPECT_EQ(lib.RC, -9998);
}

TEST_F(Reports, AQuitAndRc9ShowNothing) {
    const std::string before = screen();
    // The queued Enter would be taken by a report that waited, so the count of 1 left over proves
    // that there was no wait.
    keys({"ENTER"});
    // The sign matters for this code: -9 is silent, while 9 gets the bad-diskette explanation.
    for (int16_t rc : {int16_t(1), int16_t(-9)}) {
        lib.RC = rc;
        LOAD_FAILURE_REPORT();
        EXPECT_EQ(lib.RC, rc);
    }
    EXPECT_EQ(screen(), before) << "the screen untouched";
    EXPECT_EQ(keys_left(), 1) << "no key read";
    EXPECT_EQ(beeps(), 0);
}
