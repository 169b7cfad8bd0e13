// VERLIFT's error exit, in this process: the clean-up tried twice at the most, then the message;
// the write-verify flag given back either time.
#include <gtest/gtest.h>

#include "common/runerror.h"
#include "pc/machine.h"
#include "tests/support/machine.h"
#include "verlift/verlift.h"

namespace {

using namespace orvan;

int16_t dos_verify() {
    pc::Regs r;
    r.ax = 0x5400;
    pc::intr(0x21, r);
    return r.al();
}

class ErrorExit : public ::testing::Test {
protected:
    void SetUp() override {
        m.boot_here();
        vl = VerliftVars{};
    }
    // One entry into the error exit: the exit code it ends with and the screen's row 4.
    int enter() {
        try {
            VERLIFT_ERROR_EXIT();
        } catch (const ProgramEnd& end) {
            return end.code;
        }
        ADD_FAILURE() << "the error exit returned";
        return -1;
    }
    testing_support::TestMachine m;
};

TEST_F(ErrorExit, TheCleanUpIsTriedTwiceThenTheMessageEndsAtOnce) {
    const std::string MESSAGE = "*** CANNOT RECOVER FROM ERRORS.  RETURNING TO DOS. ***";
    VERIFY_SAVE();
    VERIFY_ON();
    EXPECT_EQ(dos_verify(), 1);
    EXPECT_EQ(enter(), 1);
    EXPECT_EQ(dos_verify(), 0);  // given back
    EXPECT_FALSE(vl.VERIFY_CHANGED);
    EXPECT_EQ(enter(), 1);
    for (const std::string& row : testing_support::screen_rows()) EXPECT_EQ(row.find(MESSAGE), std::string::npos);

    VERIFY_ON();  // the third entry leaves everything as it is
    EXPECT_EQ(enter(), 1);
    EXPECT_EQ(vl.FATAL_COUNT, 3);
    EXPECT_EQ(dos_verify(), 1);
    bool shown = false;
    for (const std::string& row : testing_support::screen_rows()) shown = shown || row == MESSAGE;
    EXPECT_TRUE(shown);
    pc::Regs cursor;
    cursor.ax = 0x0300;
    pc::intr(0x10, cursor);
    EXPECT_EQ(cursor.dh() + 1, 22);
}

}  // namespace
