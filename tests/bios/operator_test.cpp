// The console and DOS's critical-error prompt as an operator meets them in a headless run: PCTEST
// reads a line or a file on the empty floppy drive, the key script answers and checks the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "tests/support/harness.h"

using namespace testing_support;

namespace {

class Pc {
public:
    Pc() {
        RunResult r = orvanpc({"new", folder()});
        EXPECT_EQ(r.status, 0) << r.err;
        r = orvanpc({"stubs", "C:\\", "PCTEST"}, folder());
        EXPECT_EQ(r.status, 0) << r.err;
    }
    std::string folder() const { return dir_ / "m"; }

    RunResult run(const std::string& keys, const std::string& line) {
        write_file(dir_ / "keys.txt", keys);
        return orvanpc({"run", "--keys", dir_ / "keys.txt", "--screens", dir_ / "screens.txt", "--events",
                        dir_ / "events.txt", "--", line},
                       folder());
    }
    std::vector<std::string> events() const {
        std::vector<std::string> out;
        std::istringstream in(read_file(dir_ / "events.txt"));
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    std::string screens() const { return read_file(dir_ / "screens.txt"); }
    int count(const std::string& event) const {
        auto e = events();
        return int(std::count(e.begin(), e.end(), event));
    }

private:
    TempDir dir_;
};

}  // namespace

TEST(OperatorLine, EditingCancellingAndTheLengthLimit) {
    Pc pc;
    RunResult r = pc.run(R"("dix" BKSP "r" ESC "abcdefghijklmnopqrstuvw" BKSP "Z" ENTER
                            {expect 1 "dir\\"} {expect 2 "abcdefghijklmnopqrsZ"}
                            {expect 3 "[abcdefghijklmnopqrsZ]"})",
                         "PCTEST LINE");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(pc.count("beep"), 3);  // "u", "v" and "w" found the line full
}

TEST(OperatorLine, FunctionAndCursorKeysTypeNothing) {
    Pc pc;
    RunResult r = pc.run(R"(F1 "a" F3 LEFT UP "b" ENTER {expect 1 "ab"} {expect 2 "[ab]"})", "PCTEST LINE");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(pc.count("beep"), 0);
}

TEST(OperatorCritical, RetryThenFailOnTheEmptyFloppyDrive) {
    Pc pc;
    RunResult r = pc.run(R"({expect 2 "Not ready error reading drive A"} {expect 3 "Abort, Retry, Fail?"}
                            "x" "r" {expect 6 "Abort, Retry, Fail?"} "f"
                            {expect 3 "Abort, Retry, Fail?r"} {expect 6 "Abort, Retry, Fail?f"}
                            {expect 7 "error 83"})",
                         "PCTEST TYPE A:\\X.TXT");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("errorlevel 1"), std::string::npos) << r.err;
}

TEST(OperatorCritical, AbortEndsTheProgram) {
    Pc pc;
    RunResult r = pc.run(R"("a" {expect 3 "Abort, Retry, Fail?a"})", "PCTEST TYPE A:\\X.TXT");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    auto events = pc.events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0], "exec C:\\PCTEST.EXE TYPE A:\\X.TXT");
    EXPECT_EQ(events[1], "key \"a\"");
    EXPECT_EQ(events[2], "exit 0");
    EXPECT_EQ(pc.screens().find("error 8"), std::string::npos) << "PCTEST went on after the abort";
}

TEST(OperatorCritical, ARunOutOfAnswersStopsWithStatus3AndTheScreen) {
    Pc pc;
    RunResult r = pc.run("", "PCTEST TYPE A:\\X.TXT");
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.out.find("Abort, Retry, Fail?"), std::string::npos) << r.out;
}
