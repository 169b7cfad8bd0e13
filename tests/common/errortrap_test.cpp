// The error trap: first start, the report, the error exit and the second-level trap.
#include <new>

#include "common/console.h"
#include "common/errortrap.h"
#include "common/rtext.h"
#include "common/runerror.h"
#include "common/startup.h"
#include "tests/common/library_fixture.h"

using namespace orvan;
using library_test::LibraryTest;

namespace {

// Set behind raise_error in the failing program, so it stays false as long as that call does not
// return.
bool reached_after_error = false;
int error_exit_runs = 0;
// A test may choose another error before it starts the program.
int16_t error_to_raise = err::FILE_NOT_FOUND;

// Draws on its screen before failing, so that tests can see whether the report leaves that row
// alone.
void program_with_an_error() {
    STARTUP();
    COLOR(7, 0);
    LOCATE(10, 1);
    PRINT("the program's own screen");
    raise_error(error_to_raise);
    reached_after_error = true;
}

void program_without_an_error() {
    STARTUP();
    reached_after_error = true;
}

// An error exit that fails itself until the operator gives up.
void failing_error_exit() {
    // Counted before the error is raised, because nothing after that call would run.
    ++error_exit_runs;
    raise_error(err::DEVICE_IO);
}

class ErrorTrap : public LibraryTest {
protected:
    ErrorTrap() : LibraryTest(library_test::machine_with(library_test::RB4_AT_124)) {}
    // The flags are globals and outlive a test, so each one starts from fresh values.
    void SetUp() override {
        LibraryTest::SetUp();
        reached_after_error = false;
        error_exit_runs = 0;
        error_to_raise = err::FILE_NOT_FOUND;
    }
};

class MonoErrorTrap : public ErrorTrap {
protected:
    // The base constructor has already written the colour machine; this replaces it before SetUp
    // runs.
    MonoErrorTrap() { m.write_toml(library_test::mono_machine(library_test::RB4_AT_124)); }
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// A result of 0 means that the program came to its own end; the tests with an error expect 1.
TEST_F(ErrorTrap, AFirstStartReachesTheMainFlowWithoutAMessage) {
    EXPECT_EQ(run_trapped(program_without_an_error, end_after_error), 0);
    EXPECT_TRUE(reached_after_error);
    EXPECT_TRUE(lib.BLOCK_BUILT);
    // 25 empty rows, so not even a passing message is left on the screen.
    EXPECT_EQ(screen(), std::string(25, '\n'));
    EXPECT_EQ(keys_left(), 0);
}

// The report is looked at as it stood before the first key was read, and the screen once more
// after the program has ended.
TEST_F(ErrorTrap, AnErrorIsReportedAndTheProgramEndsAfterIt) {
    keys({"SPACE", "ENTER", "ESC"});  // the text asks for Esc: the others beep
    EXPECT_EQ(run_trapped(program_with_an_error, end_after_error), 1);
    EXPECT_FALSE(reached_after_error);
    EXPECT_EQ(beeps(), 2);
    std::string report = screen_before_key(0);
    EXPECT_TRUE(contains(report, "the program's own screen")) << report;
    EXPECT_TRUE(contains(report, " Error 53  File not found")) << report;
    EXPECT_TRUE(contains(report, " RC = 0   IORC = 0   FILE.OP = 0   Operator 999")) << report;
    EXPECT_TRUE(contains(report, "Program or File missing.  Check installation instructions.  Press ESC for menu."));
    // the report puts the screen back as it found it
    EXPECT_EQ(row(10), "the program's own screen");
    // Rows 23 and 25 carried the report and must be empty again.
    EXPECT_EQ(row(23), "");
    EXPECT_EQ(row(25), "");
}

// STARTUP has built the block by the time this error is raised, so the number no longer stands for
// a first start and is shown like another error.
TEST_F(ErrorTrap, Error245IsReportedOnceTheBlockExists) {
    error_to_raise = err::FIRST_START;
    keys({"ESC"});
    EXPECT_EQ(run_trapped(program_with_an_error, end_after_error), 1);
    EXPECT_FALSE(reached_after_error);
    EXPECT_TRUE(contains(screen_before_key(0), " Error 245"));
}

// Calls the report directly with values set by hand, so no program or trap takes part.
TEST_F(ErrorTrap, TheReportShowsTheFileAndCodes) {
    lib.RC = 258;
    lib.IORC = -3;
    lib.FILE_OP = 5;
    // The length of 22 keeps the zero byte and the four characters behind it in the string. The
    // report must end the name at that zero.
    lib.FILE_NAME = std::string("D:\\DATA\\ORVAN.DAT\0junk", 22);
    lib.ERR = err::DISK_NOT_READY;
    shared.NOT_READY_MSG = "Disk drive not ready.   Press ESC for the menu.";
    std::string id = "AB ";
    int16_t segment = int16_t(pc::DATA_SEGMENT), offset = int16_t(save_area_offset());
    keys({"ESC"});
    ERR_REPORT(lib.RC, lib.IORC, id, lib.FILE_OP, lib.FILE_NAME, segment, offset);
    std::string report = screen_before_key(0);
    // The minus sign takes the place of the blank before a positive number, hence "=-3" beside "=
    // 258".
    EXPECT_TRUE(contains(report, " RC = 258   IORC =-3   FILE.OP = 5   Operator AB   File D:\\DATA\\ORVAN.DAT\n"))
        << report;
    EXPECT_TRUE(contains(report, "\nDisk drive not ready.   Press ESC for the menu.\n"));
}

// The last key of each row must end the wait, and each key before it beeps once. Enter is
// therefore accepted when the paper is out but beeps when the disk is full.
TEST_F(ErrorTrap, EachTextWaitsForTheKeysItNames) {
    struct Case {
        int16_t error;
        std::vector<std::string> keys;
        int beeps;
    } cases[] = {
        {err::OUT_OF_PAPER, {"ENTER"}, 0},          // "Press <ENTER> to continue, <Esc> for the menu."
        {err::OUT_OF_PAPER, {"A", "ESC"}, 1},
        {err::DISK_FULL, {"ENTER", "ESC"}, 1},      // "Press ESC for the menu."
        {err::ILLEGAL_FUNCTION, {"X", "ESC"}, 1},   // no text of its own: "Press ESC."
    };
    STARTUP();
    for (const Case& c : cases) {
        // Beeps are counted from the recorded events, so those of the case before must go first.
        console->events.clear();
        keys(c.keys);
        lib.ERR = c.error;
        std::string id = lib.OP_ID;
        int16_t segment = int16_t(pc::DATA_SEGMENT), offset = int16_t(save_area_offset());
        ERR_REPORT(lib.RC, lib.IORC, id, lib.FILE_OP, lib.FILE_NAME, segment, offset);
        EXPECT_EQ(keys_left(), 0) << c.error;
        EXPECT_EQ(beeps(), c.beeps) << c.error;
    }
    shared.DUPLICATE_MSG = "Record already on file.  Duplicates not allowed.";
    // Compares addresses: several errors share one message, and a null pointer means that the
    // error has no text of its own.
    EXPECT_EQ(report_text(err::FILE_NOT_FOUND), &shared.MISSING_MSG);
    EXPECT_EQ(report_text(err::PATH_NOT_FOUND), &shared.MISSING_MSG);
    EXPECT_EQ(report_text(err::DISK_MEDIA), &shared.MEDIA_MSG);
    EXPECT_EQ(report_text(err::PERMISSION_DENIED), &shared.PROTECTED_MSG);
    EXPECT_EQ(report_text(err::TOO_MANY_FILES), &shared.DIR_FULL_MSG);
    EXPECT_EQ(report_text(err::DEVICE_IO), &shared.IO_ERROR_MSG);
    EXPECT_EQ(report_text(err::BAD_FILE_NAME), nullptr);
}

// The attribute is the background times 16 plus the foreground, so 15 on 4 gives 4 * 16 + 15 =
// 0x4F.
TEST_F(ErrorTrap, TheReportUsesTheColourScheme) {
    keys({"ESC"});
    run_trapped(program_with_an_error, end_after_error);
    EXPECT_EQ(attribute_before_key(0, 23, 1), 0x40);  // alert: 0 on 4
    EXPECT_EQ(attribute_before_key(0, 24, 80), 0x40);
    EXPECT_EQ(attribute_before_key(0, 25, 1), 0x4F);  // message: 15 on 4
}

TEST_F(MonoErrorTrap, TheReportUsesTheMonoScheme) {
    keys({"ESC"});
    run_trapped(program_with_an_error, end_after_error);
    EXPECT_EQ(attribute_before_key(0, 23, 1), 0x0F);  // alert: 15 on 0
    // The background has three bits here, so 15 is cut to 7 and the attribute is 0x70, not 0xF0.
    EXPECT_EQ(attribute_before_key(0, 25, 1), 0x70);  // message: 0 on 15, reverse video
    EXPECT_TRUE(contains(screen_before_key(0), " Error 53  File not found"));
}

// The error exit fails on both of its runs. The first Esc leaves the report, X runs the exit a
// second time, and the last Esc gives up, which makes two runs and no keys left.
TEST_F(ErrorTrap, AnErrorInTheErrorExitWaitsForAKey) {
    // A cell takes two bytes, the character first. Row 24, column 80 is cell 1919 counted from 0,
    // at byte 3838.
    pc::machine().mem.write8(pc::COLOUR_VIDEO, 2 * (24 * 80 - 1), 'Z');  // row 24, column 80
    keys({"ESC", "X", "ESC"});  // the report, then the second-level trap: X starts the exit again
    EXPECT_EQ(run_trapped(program_with_an_error, failing_error_exit), 1);
    EXPECT_EQ(error_exit_runs, 2);
    EXPECT_EQ(keys_left(), 0);
    // Index 1 is the screen before the second key, when the second-level trap is waiting.
    std::string status = screen_before_key(1);
    EXPECT_TRUE(contains(status, "\n                                                                               Z\n"))
        << "the blank line of 79 leaves column 80 alone:\n"
        << status;
    EXPECT_EQ(CSRLIN(), 25);
    EXPECT_EQ(POS(), 1);
    EXPECT_EQ(current_attribute(), attribute_of(lib.MESSAGE_FG, lib.MESSAGE_BG));
}

// A C++ exception thrown by the program takes the same path as a raised error: bad_alloc is
// reported as number 7 and the result is 1.
TEST_F(ErrorTrap, AFailureOfTheHostLibraryIsReportedLikeAnyError) {
    keys({"ESC"});
    EXPECT_EQ(run_trapped([] {
                  STARTUP();
                  throw std::bad_alloc();
              },
                          end_after_error),
              1);
    EXPECT_TRUE(contains(screen_before_key(0), " Error 7  Out of memory")) << screen_before_key(0);
}
