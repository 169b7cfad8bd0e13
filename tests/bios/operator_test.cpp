// The console and DOS's critical-error prompt as an operator meets them in a headless run: PCTEST
// reads a line or a file on the empty floppy drive, the key script answers and checks the screen.
#include <gtest/gtest.h>

#include "tests/support/machine.h"

using namespace testing_support;

namespace {

// A machine with PCTEST in C:\ and the floppy drive A: empty.
class Operator : public ::testing::Test {
protected:
    void SetUp() override { m.stubs("C:\\", {"COMMAND", "PCTEST"}); }
    TestMachine m;
};
using OperatorLine = Operator;
using OperatorCritical = Operator;

}  // namespace

TEST_F(OperatorLine, EditingCancellingAndTheLengthLimit) {
    Outcome r = m.run("PCTEST LINE", R"("dix" BKSP "r" ESC "abcdefghijklmnopqrstuvw" BKSP "Z" ENTER
                                        {expect 1 "dir\\"} {expect 2 "abcdefghijklmnopqrsZ"}
                                        {expect 3 "[abcdefghijklmnopqrsZ]"})");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.beeps(), 3);  // "u", "v" and "w" found the line full
}

TEST_F(OperatorLine, WithoutATemplateFunctionAndCursorKeysTypeNothing) {
    Outcome r = m.run("PCTEST LINE", R"(F1 "a" F3 RIGHT UP "b" ENTER {expect 1 "ab"} {expect 2 "[ab]"})");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.beeps(), 0);
}

TEST_F(OperatorCritical, RetryThenFailOnTheEmptyFloppyDrive) {
    Outcome r = m.run("PCTEST TYPE A:\\X.TXT",
                      R"({expect 2 "Not ready error reading drive A"} {expect 3 "Abort, Retry, Fail?"}
                         "x" "r" {expect 6 "Abort, Retry, Fail?"} "f"
                         {expect 3 "Abort, Retry, Fail?r"} {expect 6 "Abort, Retry, Fail?f"}
                         {expect 7 "error 83"})");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("errorlevel 1"), std::string::npos) << r.err;
}

TEST_F(OperatorCritical, AbortEndsTheProgram) {
    Outcome r = m.run("PCTEST TYPE A:\\X.TXT", R"("a" {expect 3 "Abort, Retry, Fail?a"})");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const auto& events = r.events;
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0], "exec C:\\PCTEST.EXE TYPE A:\\X.TXT");
    EXPECT_EQ(events[1], "key \"a\"");
    EXPECT_EQ(events[2], "exit 0");
    EXPECT_EQ(r.screen_record.find("error 8"), std::string::npos) << "PCTEST went on after the abort";
}

TEST_F(OperatorCritical, ARunOutOfAnswersStopsWithStatus3AndTheScreen) {
    Outcome r = m.run("PCTEST TYPE A:\\X.TXT");
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.out.find("Abort, Retry, Fail?"), std::string::npos) << r.out;
}
