// Batch files: parameters, labels and GOTO, IF, the echo of each line, one batch file naming
// another, and the faults DOS names.
#include <gtest/gtest.h>

#include "tests/command/machine_fixture.h"

using namespace command_tests;

namespace {

// A comma separates parameters as a space does, and one that was not given becomes empty. SHIFT
// moves each parameter down a place, %0 included, so the SET after it stores "second". A doubled
// percent sign yields one, and an unknown variable yields nothing.
TEST(Batch, ParametersShiftAndVariables) {
    DosMachine pc;
    pc.batch("C:\\PARAMS.BAT", {"@ECHO OFF", "ECHO [%0] [%1] [%2] [%9]", "SHIFT", "ECHO [%0] [%1]", "SET WHO=%1",
                                "ECHO who=%WHO% 100%% %NOBODY%."});
    Outcome o = pc.run("PARAMS first,second");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.last().row_of("[PARAMS] [first] [second] []"), 0) << o.last();
    EXPECT_NE(o.last().row_of("[first] [second]"), 0) << o.last();
    EXPECT_NE(o.last().row_of("who=second 100% ."), 0) << o.last();
}

TEST(Batch, EchoOnShowsEachLineAfterThePrompt) {
    DosMachine pc;
    pc.batch("C:\\SHOW.BAT", {"REM first", ":LABEL", "@ECHO quiet", "ECHO OFF", "ECHO shown", "ECHO ON", "VER >NUL"});
    Outcome o = pc.session(typed({"SHOW", "EXIT"}));
    ASSERT_EQ(o.status, 0) << o.err;
    // The label never appears, and the line starting with @ shows only its output. ECHO OFF is
    // still shown because echo was on when it was read; for the same reason ECHO ON is not. The
    // last line is shown with its redirection, though its output goes to NUL.
    const std::string expected =
        "C:\\>SHOW\n\nC:\\>REM first\nquiet\n\nC:\\>ECHO OFF\nshown\n\nC:\\>VER >NUL\n\nC:\\>EXIT\n";
    EXPECT_EQ(o.last().text().substr(0, expected.size()), expected) << o.last();
}

TEST(Batch, GotoAndLabels) {
    DosMachine pc;
    // Labels match whatever their case, and a colon after GOTO is accepted. Only eight characters
    // count: "longlabel9" is cut to "longlabe" and so finds :LONGLABE. A label that does not exist
    // ends the batch file, so its last line must not run.
    pc.batch("C:\\JUMP.BAT", {"@ECHO OFF", "GOTO later", "ECHO skipped", ":LATER", "ECHO at later", "GOTO :longlabel9",
                              "ECHO skipped too", ":LONGLABE", "ECHO eight letters are enough", "GOTO NOWHERE",
                              "ECHO not after a missing label"});
    Outcome o = pc.run("JUMP");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_FALSE(o.last().contains("skipped")) << o.last();
    EXPECT_NE(o.last().row_of("at later"), 0) << o.last();
    EXPECT_NE(o.last().row_of("eight letters are enough"), 0) << o.last();
    EXPECT_NE(o.last().row_of("Label not found"), 0) << o.last();
    EXPECT_FALSE(o.last().contains("not after")) << o.last();
}

TEST(Batch, IfConditions) {
    DosMachine pc;
    pc.write("C:\\DATA\\GLPA.CTL", "");
    // The numbers tie each expected row to its line, and any output with "wrong" means a condition
    // was misjudged. ERRORLEVEL n holds for an exit code of n or more, so after exit code 3 the
    // tests for 3 and 0 hold and the one for 4 does not. NUL exists in every folder that exists,
    // which makes it a test for the folder itself.
    pc.batch("C:\\CONDS.BAT", {"@ECHO OFF",
                               "IF EXIST C:\\DATA\\GLPA.CTL ECHO 1 exists",
                               "IF EXIST C:\\DATA\\*.C?L ECHO 2 a wildcard matches",
                               "IF NOT EXIST C:\\DATA\\NONE.CTL ECHO 3 not there",
                               "IF EXIST C:\\DATA\\NONE.CTL ECHO wrong 4",
                               "IF %1==yes ECHO 5 equal",
                               "IF NOT %1==YES ECHO 6 case counts",
                               "C:\\KIT\\PCTEST EXIT 3",
                               "IF ERRORLEVEL 4 ECHO wrong 7",
                               "IF ERRORLEVEL 3 ECHO 8 three or more",
                               "IF NOT ERRORLEVEL 4 ECHO 9 below four",
                               "IF ERRORLEVEL 0 ECHO 10 always",
                               "IF %2==x ECHO wrong 11",
                               "IF ERRORLEVEL x ECHO wrong 12",
                               "IF EXIST C:\\DATA\\GLPA.CTL",
                               "IF EXIST C:\\DATA\\NUL ECHO 13 the folder is there",
                               "IF EXIST C:\\NONE\\NUL ECHO wrong 14",
                               "IF EXIST NUL ECHO 15 here too"});
    Outcome o = pc.run("CONDS yes");
    ASSERT_EQ(o.status, 0) << o.err;
    for (const char* line : {"1 exists", "2 a wildcard matches", "3 not there", "5 equal", "6 case counts",
                             "8 three or more", "9 below four", "10 always", "13 the folder is there", "15 here too"})
        EXPECT_NE(o.last().row_of(line), 0) << line << "\n" << o.last();
    EXPECT_FALSE(o.last().contains("wrong")) << o.last();
    EXPECT_TRUE(o.last().contains("10 always\nSyntax error\nSyntax error\nSyntax error")) << o.last();
}

TEST(Batch, ABatchFileNamedInABatchFileTakesItsPlace) {
    DosMachine pc;
    // Without CALL the second batch file replaces the first for good, so "back in first" must not
    // show. %1 is filled in before the handover, which is how x reaches SECOND.
    pc.batch("C:\\FIRST.BAT", {"@ECHO OFF", "ECHO in first", "SECOND %1", "ECHO back in first"});
    pc.batch("C:\\SECOND.BAT", {"ECHO in second with %1"});
    pc.batch("C:\\CALLER.BAT", {"@ECHO OFF", "CALL SECOND called", "ECHO after the call"});
    Outcome o = pc.run("FIRST x");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.last().row_of("in second with x"), 0) << o.last();
    EXPECT_FALSE(o.last().contains("back in first")) << o.last();

    // With CALL the outer batch file resumes at the line after the call.
    o = pc.run("CALLER");
    EXPECT_NE(o.last().row_of("in second with called"), 0) << o.last();
    EXPECT_NE(o.last().row_of("after the call"), 0) << o.last();
}

TEST(Batch, ABatchFileThatIsGoneWhileItRuns) {
    DosMachine pc;
    // The file deletes itself while running, so the line after DEL can no longer be fetched and
    // the run stops with a message instead.
    pc.batch("C:\\SELF.BAT", {"@ECHO OFF", "DEL SELF.BAT", "ECHO never"});
    Outcome o = pc.run("SELF");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.last().row_of("Batch file missing"), 0) << o.last();
    EXPECT_FALSE(o.last().contains("never")) << o.last();
    // With the file gone, its name is no longer a command at all.
    EXPECT_TRUE(pc.run("SELF").last().contains("Bad command or file name"));
}

TEST(Batch, ALineLongerThanDosTakesIsRefusedWhole) {
    DosMachine pc;
    pc.write("C:\\KEEP.DAT", "kept");
    // cut at 127 characters this line would still delete KEEP.DAT
    // the length that counts is the line's with its parameters put in: empty ones shorten it
    std::string empty_parameters;
    // Seventy times "%1" is 140 characters, so the ECHO line is 150 long as written but only 10
    // once the empty parameters are put in.
    for (int i = 0; i < 70; ++i) empty_parameters += "%1";
    // The DEL line comes to 133 characters: 12 for the command, 120 blanks and the X. It must be
    // refused before any part of it runs, and the batch file then goes on.
    pc.batch("C:\\LONG.BAT", {"@ECHO OFF", "DEL KEEP.DAT" + std::string(120, ' ') + "X", "ECHO next line",
                               "ECHO short" + empty_parameters});
    Outcome o = pc.run("LONG");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(pc.read("C:\\KEEP.DAT"), "kept");
    EXPECT_TRUE(o.last().contains("Line too long\nnext line\nshort\n")) << o.last();
    // With xx as the parameter the last line grows to 10 + 140 = 150 characters and is refused,
    // while the lines before it behave as they did.
    o = pc.run("LONG " + std::string(2, 'x'));  // and a parameter can make a line too long
    EXPECT_TRUE(o.last().contains("Line too long\nnext line\nLine too long\n")) << o.last();
}

TEST(Batch, ForEachFileOfASet) {
    DosMachine pc;
    pc.write("C:\\W\\A.TXT", "");
    pc.write("C:\\W\\B.TXT", "");
    // Inside a batch file the loop variable needs a doubled percent sign. A wildcard item becomes
    // one pass for each matching file, with the folder kept in front of the name; an item without
    // a wildcard is passed on as it stands, whether or not such a file exists.
    pc.batch("C:\\EACH.BAT", {"@ECHO OFF", "FOR %%F IN (C:\\W\\*.TXT extra) DO ECHO item %%F"});
    Outcome o = pc.run("EACH");
    ASSERT_EQ(o.status, 0) << o.err;
    for (const char* line : {"item C:\\W\\A.TXT", "item C:\\W\\B.TXT", "item extra"})
        EXPECT_NE(o.last().row_of(line), 0) << line << "\n" << o.last();
}

}  // namespace
