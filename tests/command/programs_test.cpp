// Programs: where COMMAND looks for them, what it hands them, their errorlevel, redirection.
#include <gtest/gtest.h>

#include <unistd.h>

#include "pc/process/programs.h"
#include "tests/command/machine_fixture.h"

using namespace command_tests;

namespace {

TEST(ProgramSearch, ComBeforeExeBeforeBatInTheCurrentDirectoryBeforePath) {
    DosMachine pc;
    pc.stub("C:\\W\\RUNME.COM", "PCTEST");
    pc.stub("C:\\W\\RUNME.EXE", "PCTEST");
    pc.batch("C:\\W\\RUNME.BAT", {"@ECHO the batch file"});
    pc.stub("C:\\KIT\\RUNME.COM", "PCTEST");
    auto run_from_w = [&] { return pc.session(typed({"PATH C:\\KIT", "CD \\W", "RUNME ECHO ran", "EXIT"})); };

    Outcome o = run_from_w();
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.execs, std::vector<std::string>{"exec C:\\W\\RUNME.COM ECHO ran"});
    std::remove(pc.host("C:\\W\\RUNME.COM").c_str());
    EXPECT_EQ(run_from_w().execs, std::vector<std::string>{"exec C:\\W\\RUNME.EXE ECHO ran"});
    std::remove(pc.host("C:\\W\\RUNME.EXE").c_str());
    o = run_from_w();
    EXPECT_TRUE(o.execs.empty());
    EXPECT_NE(o.row_of("the batch file"), 0) << o.screen;
    std::remove(pc.host("C:\\W\\RUNME.BAT").c_str());
    EXPECT_EQ(run_from_w().execs, std::vector<std::string>{"exec C:\\KIT\\RUNME.COM ECHO ran"});
}

TEST(ProgramSearch, DriveAndPathInTheName) {
    DosMachine pc;
    pc.stub("C:\\W\\TOOL.EXE", "PCTEST");
    pc.write("C:\\W\\TOOL.TXT", "not a program");
    Outcome o = pc.session(typed({"PATH C:\\KIT", "C:\\W\\TOOL ECHO a", "C:TOOL.EXE ECHO b", "\\W\\TOOL.EXE ECHO c",
                                  "C:\\NOPE\\PCTEST ECHO d", "C:\\W\\TOOL.TXT", "TOOL*", "EXIT"}));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.execs, (std::vector<std::string>{"exec C:\\W\\TOOL.EXE ECHO a", "exec C:\\W\\TOOL.EXE ECHO c"}));
    // "C:TOOL.EXE" is C:'s current directory, the root; a path is never looked for along PATH
    EXPECT_TRUE(o.shows("C:\\>C:TOOL.EXE ECHO b\nBad command or file name")) << o.screen;
    EXPECT_TRUE(o.shows("C:\\>C:\\NOPE\\PCTEST ECHO d\nBad command or file name")) << o.screen;
    EXPECT_TRUE(o.shows("C:\\>C:\\W\\TOOL.TXT\nBad command or file name")) << o.screen;
    EXPECT_TRUE(o.shows("C:\\>TOOL*\nBad command or file name")) << o.screen;
}

TEST(ProgramSearch, TheTailAndTheErrorlevel) {
    DosMachine pc;
    Outcome o = pc.run("C:\\KIT\\PCTEST TAIL  two  blanks /X");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.row_of("[ TAIL  two  blanks /X]"), 0) << o.screen;
    // COMMAND /C ends with the errorlevel of the last program it ran
    o = pc.run("C:\\KIT\\PCTEST EXIT 7");
    EXPECT_NE(o.err.find("errorlevel 7"), std::string::npos) << o.err;
}

TEST(ProgramSearch, AFileThatIsNoProgramAndAProgramNotBuilt) {
    DosMachine pc;
    pc.write("C:\\JUNK.EXE", "MZ this is no program stub\r\n");
    Outcome o = pc.run("JUNK");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.row_of("EXEC failure"), 0) << o.screen;

    std::string missing;
    for (const std::string& name : pc::registered_names())
        if (access(pc::program_executable(name)->c_str(), X_OK) != 0) missing = name;
    if (missing.empty()) GTEST_SKIP() << "every registered program is built";
    pc.stub("C:\\" + missing + ".EXE", missing);
    o = pc.run(missing);
    EXPECT_NE(o.row_of("Bad command or file name"), 0) << o.screen;
}

TEST(Redirection, OutputToFilesAndDevices) {
    DosMachine pc;
    Outcome o = pc.session(typed({"ECHO one >OUT.TXT", "ECHO two>>OUT.TXT", "ECHO gone >NUL:", "ECHO gone > NUL",
                                  "DIR \\KIT >LIST.TXT", "TYPE < NOPE.TXT", "NOPE >NUL", "ECHO >", "EXIT"}));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(pc.read("C:\\OUT.TXT"), "one \r\ntwo\r\n");  // the blank before ">" is part of the text
    EXPECT_NE(pc.read("C:\\LIST.TXT").find("PCTEST   EXE"), std::string::npos);
    EXPECT_FALSE(o.shows("\ngone")) << o.screen;
    EXPECT_FALSE(o.shows("PCTEST   EXE")) << o.screen;
    EXPECT_TRUE(o.shows("C:\\>TYPE < NOPE.TXT\nFile not found")) << o.screen;
    EXPECT_TRUE(o.shows("C:\\>NOPE >NUL\nBad command or file name")) << o.screen;  // DOS says it on standard error
    EXPECT_TRUE(o.shows("C:\\>ECHO >\nSyntax error")) << o.screen;
    EXPECT_FALSE(pc.exists("C:\\NUL"));
}

TEST(Redirection, ThePromptReadsItsLinesFromAFile) {
    DosMachine pc;
    pc.write("C:\\LINES.TXT", "ECHO from the file\r\nCD KIT\r\n");
    // the file has no EXIT: its end ends the prompt
    Outcome o = pc.run("COMMAND <LINES.TXT");
    ASSERT_EQ(o.status, 0) << o.err << o.screen;
    EXPECT_EQ(o.row_of("C:\\>ECHO from the file") + 1, o.row_of("from the file")) << o.screen;
    EXPECT_NE(o.row_of("C:\\KIT>"), 0) << o.screen;
}

TEST(Redirection, AChildWritesIntoTheRedirectedOutput) {
    DosMachine pc;
    // the outer COMMAND takes the redirection; the inner one, a child, inherits the handles
    Outcome o = pc.run("COMMAND /C ECHO from a child >OUT.TXT");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.execs, std::vector<std::string>{"exec C:\\COMMAND.COM /C ECHO from a child "});
    EXPECT_EQ(pc.read("C:\\OUT.TXT"), "from a child \r\n");
}

}  // namespace
