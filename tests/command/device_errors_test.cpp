// Device errors at COMMAND as an operator meets them: DOS's "Abort, Retry, Fail?" prompt, a
// retry after changing the diskette, an abort at the prompt and in a program, and a drive
// change to an empty drive.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/command/machine_fixture.h"

using namespace command_tests;

namespace {

class DeviceErrors : public ::testing::Test {
protected:
    DosMachine pc;
    void SetUp() override {
        pc.write("C:\\NOTE.TXT", "a note\r\n");
        pc.diskette("diskettes/good", {.label = "GOOD", .files = {{"HELLO.TXT", "hello\r\n"}}});
        pc.diskette("diskettes/locked", {.label = "LOCKED", .write_protected = true});
    }
};

}  // namespace

TEST_F(DeviceErrors, RetryRunsOnTheDisketteNowInTheDrive) {
    // empty drive, the right diskette inserted, Retry
    Outcome o = pc.session(typed({"DIR A:"}) + "{expect \"Abort, Retry, Fail?\"} {insert A: diskettes/good} \"r\"" +
                           typed({"EXIT"}));
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_EQ(o.last().row_of("Not ready error reading drive A"), 3) << o.last();
    EXPECT_EQ(o.count("key \"r\""), 1) << o.event_record;
    EXPECT_TRUE(o.last().contains(" Volume in drive A is GOOD")) << o.last();
    EXPECT_NE(o.last().text().find("HELLO    TXT"), std::string::npos) << o.last();

    // a protected diskette swapped for a writable one, Retry: the copy goes onto it
    o = pc.session("{insert A: diskettes/locked}" + typed({"COPY NOTE.TXT A:"}) +
                   "{expect \"Write protect error writing drive A\"} {insert A: diskettes/good} \"r\"" + typed({"EXIT"}));
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_TRUE(o.last().contains("        1 File(s) copied")) << o.last();
    EXPECT_EQ(testing_support::read_file(pc.path("diskettes/good/NOTE.TXT")), "a note\r\n");
    EXPECT_FALSE(std::filesystem::exists(pc.path("diskettes/locked/NOTE.TXT")));

    // ejected, then Retry: not ready now; Fail ends the command
    o = pc.session("{insert A: diskettes/locked}" + typed({"COPY NOTE.TXT A:"}) +
                   "{expect \"Write protect error writing drive A\"} {eject A:} \"r\" {expect \"Not ready error writing drive A\"} \"f\"" +
                   typed({"EXIT"}));
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_TRUE(o.last().contains("Write protect error writing drive A\nAbort, Retry, Fail?r\n\nNot ready error writing drive A\nAbort, Retry, Fail?f"))
        << o.last();
}

TEST_F(DeviceErrors, AbortEndsTheCommandAndThePromptComesAgain) {
    pc.batch("C:\\TWO.BAT", {"@ECHO OFF", "DIR A:", "ECHO not reached"});
    // an internal command, one with its output redirected, a batch file, a program
    const std::string abort = "\"a\" ";
    Outcome o = pc.session(typed({"DIR A:"}) + abort + typed({"DIR A: >OUT.TXT"}) + abort + typed({"ECHO on the screen", "EXIT"}));
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_TRUE(o.last().contains("C:\\>DIR A:\n\nNot ready error reading drive A\nAbort, Retry, Fail?a\n\nC:\\>DIR A: >OUT.TXT\n\n"
                                  "Not ready error reading drive A\nAbort, Retry, Fail?a\n\n"
                                  "C:\\>ECHO on the screen\non the screen\n\nC:\\>EXIT"))
        << o.last();

    o = pc.session(typed({"TWO"}) + abort + typed({"C:\\KIT\\PCTEST TYPE A:\\X.TXT"}) + abort + typed({"ECHO still here", "EXIT"}));
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_EQ(o.count("exit 0"), 2) << o.event_record;  // PCTEST ended, then the whole run
    EXPECT_TRUE(o.last().contains("C:\\>TWO\n\nNot ready error reading drive A\nAbort, Retry, Fail?a\n\n"
                                  "C:\\>C:\\KIT\\PCTEST TYPE A:\\X.TXT\n\nNot ready error reading drive A\nAbort, Retry, Fail?a\n\n"
                                  "C:\\>ECHO still here\nstill here\n"))
        << o.last();
    EXPECT_FALSE(o.last().contains("not reached")) << o.last();

    // with COMMAND /C the line is all there is: the abort ends it
    o = pc.run("DIR A:", "\"a\"");
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_NE(o.err.find("errorlevel 0"), std::string::npos) << o.err;
}

TEST_F(DeviceErrors, ADriveChangeToAnEmptyDrive) {
    // the prompt reads the drive for its $p: Abort goes back to the drive of before, Fail stays
    // (each prompt on the empty drive asks again)
    Outcome o = pc.session(typed({"A:"}) + "\"a\" " + typed({"A:"}) + "\"f\" " + typed({"DIR"}) + "\"f\" \"f\" " +
                           typed({"C:", "EXIT"}));
    ASSERT_EQ(o.status, 0) << o;
    const auto& s = o.last();
    EXPECT_TRUE(s.contains("C:\\>A:\n\n\nNot ready error reading drive A\nAbort, Retry, Fail?a\n\nC:\\>A:\n")) << s;
    EXPECT_TRUE(s.contains("Abort, Retry, Fail?f\nCurrent drive is no longer valid>DIR\n")) << s;
    EXPECT_TRUE(s.contains("Abort, Retry, Fail?f\nCurrent drive is no longer valid>C:\n\nC:\\>EXIT")) << s;

    // Retry after inserting a diskette: the prompt of the drive
    o = pc.session(typed({"A:"}) + "{expect \"Abort, Retry, Fail?\"} {insert A: diskettes/good} \"r\"" + typed({"TYPE HELLO.TXT", "EXIT"}));
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_TRUE(o.last().contains("Abort, Retry, Fail?r\nA:\\>TYPE HELLO.TXT\nhello\n")) << o.last();

    // a prompt without $p does not read the drive, as DOS's does not
    o = pc.session(typed({"PROMPT up$$p$n$g", "A:", "C:", "EXIT"}));
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_TRUE(o.last().contains("up$pC>A:\n\nup$pA>C:\n\nup$pC>EXIT")) << o.last();
}
