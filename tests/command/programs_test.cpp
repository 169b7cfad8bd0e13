// Programs: where COMMAND looks for them, what it hands them, their errorlevel, redirection.
#include <gtest/gtest.h>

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
    EXPECT_EQ(o.events_starting("exec "), std::vector<std::string>{"exec C:\\W\\RUNME.COM ECHO ran"});
    std::remove(pc.host("C:\\W\\RUNME.COM").c_str());
    EXPECT_EQ(run_from_w().events_starting("exec "), std::vector<std::string>{"exec C:\\W\\RUNME.EXE ECHO ran"});
    std::remove(pc.host("C:\\W\\RUNME.EXE").c_str());
    o = run_from_w();
    EXPECT_TRUE(o.events_starting("exec ").empty());
    EXPECT_NE(o.last().row_of("the batch file"), 0) << o.last();
    std::remove(pc.host("C:\\W\\RUNME.BAT").c_str());
    EXPECT_EQ(run_from_w().events_starting("exec "), std::vector<std::string>{"exec C:\\KIT\\RUNME.COM ECHO ran"});
}

TEST(ProgramSearch, DriveAndPathInTheName) {
    DosMachine pc;
    pc.stub("C:\\W\\TOOL.EXE", "PCTEST");
    pc.write("C:\\W\\TOOL.TXT", "not a program");
    Outcome o = pc.session(typed({"PATH C:\\KIT", "C:\\W\\TOOL ECHO a", "C:TOOL.EXE ECHO b", "\\W\\TOOL.EXE ECHO c",
                                  "C:\\NOPE\\PCTEST ECHO d", "C:\\W\\TOOL.TXT", "TOOL*", "EXIT"}));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.events_starting("exec "),
              (std::vector<std::string>{"exec C:\\W\\TOOL.EXE ECHO a", "exec C:\\W\\TOOL.EXE ECHO c"}));
    // "C:TOOL.EXE" is C:'s current directory, the root; a path is never looked for along PATH
    EXPECT_TRUE(o.last().contains("C:\\>C:TOOL.EXE ECHO b\nBad command or file name")) << o.last();
    EXPECT_TRUE(o.last().contains("C:\\>C:\\NOPE\\PCTEST ECHO d\nBad command or file name")) << o.last();
    EXPECT_TRUE(o.last().contains("C:\\>C:\\W\\TOOL.TXT\nBad command or file name")) << o.last();
    EXPECT_TRUE(o.last().contains("C:\\>TOOL*\nBad command or file name")) << o.last();
}

TEST(ProgramSearch, TheTailAndTheErrorlevel) {
    DosMachine pc;
    Outcome o = pc.run("C:\\KIT\\PCTEST TAIL  two  blanks /X");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.last().row_of("[ TAIL  two  blanks /X]"), 0) << o.last();
    // COMMAND /C ends with the errorlevel of the last program it ran
    o = pc.run("C:\\KIT\\PCTEST EXIT 7");
    EXPECT_NE(o.err.find("errorlevel 7"), std::string::npos) << o.err;
}

TEST(ProgramSearch, AFileThatIsNoProgramAndAProgramNotBuilt) {
    DosMachine pc;
    pc.write("C:\\JUNK.EXE", "MZ this is no program stub\r\n");
    Outcome o = pc.run("JUNK");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.last().row_of("EXEC failure"), 0) << o.last();

    // PARMSHOW is registered and has its stub; runs from a folder without its program find none
    pc.stub("C:\\PARMSHOW.EXE", "PARMSHOW");
    pc.unbuilt({"PARMSHOW"});
    o = pc.run("PARMSHOW");
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_NE(o.last().row_of("Bad command or file name"), 0) << o.last();
    EXPECT_TRUE(o.events_starting("exec ").empty()) << o.event_record;
    // the same stub starts it where it is built
    pc.unbuilt({});
    o = pc.run("PARMSHOW", "SPACE");
    EXPECT_EQ(o.events_starting("exec "), std::vector<std::string>{"exec C:\\PARMSHOW.EXE"}) << o;
}

TEST(Redirection, OutputToFilesAndDevices) {
    DosMachine pc;
    Outcome o = pc.session(typed({"ECHO one >OUT.TXT", "ECHO two>>OUT.TXT", "ECHO gone >NUL:", "ECHO gone > NUL",
                                  "DIR \\KIT >LIST.TXT", "TYPE < NOPE.TXT", "NOPE >NUL", "ECHO >", "EXIT"}));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(pc.read("C:\\OUT.TXT"), "one \r\ntwo\r\n");  // the blank before ">" is part of the text
    EXPECT_NE(pc.read("C:\\LIST.TXT").find("PCTEST   EXE"), std::string::npos);
    EXPECT_FALSE(o.last().contains("\ngone")) << o.last();
    EXPECT_FALSE(o.last().contains("PCTEST   EXE")) << o.last();
    EXPECT_TRUE(o.last().contains("C:\\>TYPE < NOPE.TXT\nFile not found")) << o.last();
    // DOS says it on standard error
    EXPECT_TRUE(o.last().contains("C:\\>NOPE >NUL\nBad command or file name")) << o.last();
    EXPECT_TRUE(o.last().contains("C:\\>ECHO >\nSyntax error")) << o.last();
    EXPECT_FALSE(pc.exists("C:\\NUL"));
}

TEST(Redirection, ThePromptReadsItsLinesFromAFile) {
    DosMachine pc;
    pc.write("C:\\LINES.TXT", "ECHO from the file\r\nCD KIT\r\n");
    // the file has no EXIT: its end ends the prompt
    Outcome o = pc.run("COMMAND <LINES.TXT");
    ASSERT_EQ(o.status, 0) << o.err << o.last();
    EXPECT_EQ(o.last().row_of("C:\\>ECHO from the file") + 1, o.last().row_of("from the file")) << o.last();
    EXPECT_NE(o.last().row_of("C:\\KIT>"), 0) << o.last();
}

TEST(Redirection, AChildWritesIntoTheRedirectedOutput) {
    DosMachine pc;
    // the outer COMMAND takes the redirection; the inner one, a child, inherits the handles
    Outcome o = pc.run("COMMAND /C ECHO from a child >OUT.TXT");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.events_starting("exec "), std::vector<std::string>{"exec C:\\COMMAND.COM /C ECHO from a child "});
    EXPECT_EQ(pc.read("C:\\OUT.TXT"), "from a child \r\n");
}

}  // namespace
