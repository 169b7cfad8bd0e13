// DATE and TIME as DOS 3.3 has them: the clock shown and asked for, set from the command line,
// refused values asked for again, and the clock the whole machine keeps.
#include <gtest/gtest.h>

#include "tests/command/machine_fixture.h"

using namespace command_tests;

namespace {

// A machine whose clock starts at 1990-03-01 08:00 (a Thursday).
class Clock : public ::testing::Test {
protected:
    testing_support::TestMachine pc{
        testing_support::config_with("[pc]\n", "[pc]\nclock = \"1990-03-01T08:00:00\"\n")};
    void SetUp() override { pc.stubs("C:\\", {"COMMAND"}); }
};

}  // namespace

TEST_F(Clock, DateShowsAsksAndRefusesWhatIsNoDate) {
    Outcome o = pc.session(typed({"DATE", "13-01-90", "2-30-90", "3-15-1990", "DATE", "", "EXIT"}));
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_TRUE(o.last().contains("C:\\>DATE\nCurrent date is Thu  3-01-1990\n"
                                  "Enter new date (mm-dd-yy): 13-01-90\nInvalid date\n"
                                  "Enter new date (mm-dd-yy): 2-30-90\nInvalid date\n"
                                  "Enter new date (mm-dd-yy): 3-15-1990\n\n"
                                  "C:\\>DATE\nCurrent date is Thu  3-15-1990\n"
                                  "Enter new date (mm-dd-yy):\n\nC:\\>EXIT"))  // an empty answer keeps it
        << o.last();

    // given on the line: set at once, nothing asked; a bad one is asked for again
    o = pc.session(typed({"DATE 12-31-99", "DATE", "", "DATE 1.2.2001", "DATE", "", "DATE 1-1-1979", "1/2/80", "DATE",
                          "", "EXIT"}));
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_TRUE(o.last().contains("C:\\>DATE 12-31-99\n\nC:\\>DATE\nCurrent date is Fri 12-31-1999\n")) << o.last();
    EXPECT_TRUE(o.last().contains("Current date is Tue  1-02-2001")) << o.last();
    EXPECT_TRUE(o.last().contains("C:\\>DATE 1-1-1979\nInvalid date\nEnter new date (mm-dd-yy): 1/2/80\n")) << o.last();
    EXPECT_TRUE(o.last().contains("Current date is Wed  1-02-1980")) << o.last();
}

TEST_F(Clock, TimeShowsAsksAndRefusesWhatIsNoTime) {
    Outcome o = pc.session(typed({"TIME", "25:00", "7:60", "13:45", "TIME", "", "EXIT"}));
    ASSERT_EQ(o.status, 0) << o;
    const auto& s = o.last();
    EXPECT_EQ(s.row(1), "C:\\>TIME");
    EXPECT_EQ(s.row(2).substr(0, 22), "Current time is  8:00:") << s;
    EXPECT_TRUE(s.contains("Enter new time: 25:00\nInvalid time\nEnter new time: 7:60\nInvalid time\n"
                           "Enter new time: 13:45\n\nC:\\>TIME\nCurrent time is 13:45:0"))
        << s;

    o = pc.session(typed({"TIME 9:30:15.50", "TIME", "", "TIME 7", "TIME", "", "TIME x", "", "EXIT"}));
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_TRUE(o.last().contains("Current time is  9:30:1")) << o.last();
    EXPECT_TRUE(o.last().contains("Current time is  7:00:0")) << o.last();
    EXPECT_TRUE(o.last().contains("C:\\>TIME x\nInvalid time\nEnter new time:\n")) << o.last();
}

TEST_F(Clock, TheClockIsTheMachinesWhoeverSetsIt) {
    // a child interpreter sets the date and the time; its parent, and the prompt, see them
    Outcome o = pc.session(typed({"COMMAND /C DATE 6-15-95", "COMMAND /C TIME 23:59:58", "PROMPT $d $t$g", "EXIT"}));
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_TRUE(o.last().contains("Thu 06-15-1995 23:59:5")) << o.last();
}
