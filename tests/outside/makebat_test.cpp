// MAKEBAT: ORVAN.BAT in the current directory for the three arguments VERLIFT gives it, and
// nothing written for any other command line.
#include <filesystem>

#include "tests/outside/standin_fixture.h"

using outside_test::StandInTest;

namespace {

class Makebat : public StandInTest {};

}  // namespace

// The first run takes drive letters with P, the second takes volume names with n, so both forms of
// the command line are covered.
TEST_F(Makebat, WritesOrvanBatForASinglePcAndAServer) {
    m.write("ORVAN/ORVAN.BAT", "old batch file\r\n");
    // The tail starts with two blanks, which run() hands on as they are, so MAKEBAT has to skip
    // them before the first argument.
    EXPECT_EQ(run("MAKEBAT.EXE", "  C: D: P", "\\ORVAN"), 0);
    EXPECT_EQ(m.read("ORVAN/ORVAN.BAT"),
              "ECHO OFF\r\n"
              "REM Orvan 3 start batch file written by MAKEBAT\r\n"
              "REM Programs on C:, data on D:, single PC\r\n"
              "C:\r\n"
              "CD \\ORVAN\r\n"
              "ORVMENU$\r\n");
    EXPECT_EQ(run("MAKEBAT.EXE", "  sys: VOL1: n", "\\ORVAN"), 0);
    EXPECT_NE(m.read("ORVAN/ORVAN.BAT").find("REM Programs on SYS:, data on VOL1:, NetWare file server\r\n"),
              std::string::npos);
}

TEST_F(Makebat, RefusesOtherCommandLinesAndKeepsTheOldFile) {
    m.write("ORVAN/ORVAN.BAT", "old batch file\r\n");
    // The refused tails have too few or too many arguments, an unknown third one, a path or a
    // command character in a name, a two-letter drive with P, or single-letter drives with N.
    for (const char* tail : {"", "C: D:", "C: D: X", "C: D: P EXTRA", "C:\\ORVAN D: P", "C:&DEL D: P", "CC: D: P",
                             "SYS: VOL1:>X N", "C: D: N"}) {
        EXPECT_EQ(run("MAKEBAT.EXE", tail, "\\ORVAN"), 1) << tail;
        EXPECT_EQ(m.read("ORVAN/ORVAN.BAT"), "old batch file\r\n") << tail;
    }
    EXPECT_NE(screen().find("Usage: MAKEBAT programs data P"), std::string::npos);
}

TEST_F(Makebat, AReadOnlyOrvanBatIsAnError) {
    m.write("ORVAN/ORVAN.BAT", "old batch file\r\n");
    std::filesystem::permissions(m.host("ORVAN/ORVAN.BAT"), std::filesystem::perms::owner_read);
    // C: for both places is accepted, so the run gets as far as writing; level 2 sets that failure
    // apart from level 1 for bad arguments.
    EXPECT_EQ(run("MAKEBAT.EXE", "C: C: P", "\\ORVAN"), 2);
    EXPECT_NE(screen().find("MAKEBAT: cannot write ORVAN.BAT: access denied"), std::string::npos) << screen();
    EXPECT_EQ(m.read("ORVAN/ORVAN.BAT"), "old batch file\r\n");
}
