// START, PRIMER, VLXROPTS and PARMSHOW on machines with and without RB4, with a colour and a
// monochrome display, with and without a NetWare shell: what the operator sees, what START hands
// over, and what the event record shows.
#include <sstream>

#include "pc/machine.h"
#include "pc/memory.h"
#include "tests/start/scenario_fixture.h"

using namespace start_test;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// PARMSHOW's three pages: the block, then the shared variables on two.
const char* const PARMSHOW_PAGES = "SPACE SPACE SPACE";

class ColourStart : public Scenario {
protected:
    ColourStart() : Scenario(machine(RB4)) {}
};

class MonoStart : public Scenario {
protected:
    MonoStart() : Scenario(machine(RB4, true)) {}
};

class NoRb4 : public Scenario {
protected:
    NoRb4() : Scenario(machine("")) {}
};

// Same vector and segment as RB4 but a zero word, so the word alone decides the outcome.
class Rb4WithoutItsWord : public Scenario {
protected:
    Rb4WithoutItsWord() : Scenario(machine("\n[rb4]\ninterrupt = 124\nsegment = 0x2000\nword = 0x0000\n")) {}
};

class NetwareStart : public Scenario {
protected:
    // RB4 and NETWARE are both pointers, so one must become a string before they can be joined.
    NetwareStart() : Scenario(machine(std::string(RB4) + NETWARE)) {}
};

// The shared variables as PARMSHOW showed them on its two pages of them; first is the screen of
// its block page.
std::string parmshow_variables(const Outcome& r, size_t first = 0) {
    // first counts the screens recorded before the block page. With too few screens the returned
    // text matches no variable and shows up in the failure message instead of an index running out
    // of range.
    if (r.screens.size() < first + 3) return "(no PARMSHOW pages)";
    return r.screens[first + 1].text() + r.screens[first + 2].text();
}

// The row of PARMSHOW's block page that starts at position (1, 17, 33, ...).
std::string parmshow_block_row(const Outcome& r, int position, size_t first = 0) {
    if (r.screens.size() <= first) return "";
    std::string page = r.screens[first].text();
    // The label has three digits: position 33 is looked up as "033 ". The newline before it ties
    // the match to the start of a row, so the same digits among the bytes are not found.
    std::string label = std::string(1, char('0' + position / 100)) + char('0' + position / 10 % 10) +
                        char('0' + position % 10) + " ";
    size_t at = page.find("\n" + label);
    return at == std::string::npos ? "" : page.substr(at + 1, page.find('\n', at + 1) - at - 1);
}

}  // namespace

// The RB4 check comes before the usage pages: even "?" ends with exit code 1, a beep and no page.
// The two numbers in the message are the segment and the word, both 0 here.
TEST_F(NoRb4, WithoutRb4StartReportsItEvenForTheUsage) {
    Outcome r = m.run("START ?");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.last().contains("\nRESBTREE (RB4) NOT LOADED. 0  0\n")) << r.last();
    EXPECT_FALSE(r.last().contains("Usage:"));
    EXPECT_TRUE(r.has_event("beep"));
    EXPECT_TRUE(r.events_starting("chain").empty());
    EXPECT_TRUE(r.has_event("exit 1"));
    // the message in yellow on black: row 2 of the attribute rows that follow the 25 text rows
    auto attrs = m.orvanpc({"screen", "--attrs"});
    ASSERT_EQ(attrs.status, 0) << attrs.err;
    std::istringstream rows(attrs.out);
    std::string row;
    // Reads past the 25 text rows and the first attribute row, so the 27th line read is the
    // attributes of row 2.
    for (int n = 0; n < 27; ++n) std::getline(rows, row);
    std::string yellow_on_black;
    // Two hex digits for each character of the message: 0 for the black background, E for yellow.
    for (size_t i = 0; i < std::string("RESBTREE (RB4) NOT LOADED. 0  0").size(); ++i) yellow_on_black += "0E";
    EXPECT_EQ(row.substr(0, yellow_on_black.size()), yellow_on_black) << row;
}

// 8192 is the segment 0x2000 from the settings: the vector was found and the zero word after it
// still counts as missing.
TEST_F(Rb4WithoutItsWord, AZeroWordAfterTheVectorMeansRb4IsMissing) {
    Outcome r = m.run("START PARMSHOW");
    EXPECT_TRUE(r.last().contains("RESBTREE (RB4) NOT LOADED. 8192  0")) << r.last();
    EXPECT_TRUE(r.events_starting("chain").empty());
}

TEST_F(ColourStart, UsagePagesWaitForTheSpaceBar) {
    Outcome r = m.run("START ?", "\"x\" SPACE ENTER F1 SPACE");
    // A screen is recorded before each of the five keys, and the last one at the end. Screen 1
    // follows "x", screen 2 the first SPACE; ENTER and F1 change nothing, and the second SPACE
    // leads to page 3.
    ASSERT_EQ(r.screens.size(), 6u) << r.err;
    const Screen& page1 = r.screens[0];
    EXPECT_EQ(page1.row(1), "Usage:   START  [progname] [parameters]");
    EXPECT_TRUE(page1.contains("\n        /INT=      to set RESBTREE interrupt (must be 90-254)\n\nPress <Space> for more...\n"))
        << page1;
    EXPECT_EQ(r.screens[1].rows, page1.rows) << "x is read and ignored";
    const Screen& page2 = r.screens[2];
    EXPECT_TRUE(page2.contains("        /@xxx=\"    to set any part of MU.PARM$\n"));
    EXPECT_TRUE(page2.contains("       START ARDRECV /@76=\"\\MYDATA\\PATH\"\n"));
    EXPECT_TRUE(page2.contains("\nPress <Space> for more...\n"));
    EXPECT_FALSE(page2.contains("/ID=       to set")) << "page 1 has scrolled away";
    EXPECT_TRUE(r.last().contains("\n        START FMPEMPL /F=1/P=4\n"));
    EXPECT_FALSE(r.last().contains("Press <Space>")) << "page 3 overwrote the prompt";
    EXPECT_FALSE(r.has_event("beep"));
    EXPECT_TRUE(r.events_starting("chain").empty());
}

TEST_F(ColourStart, AQuestionMarkWithMoreIsAProgramName) {
    Outcome r = m.run("START ?  X", "SPACE SPACE");
    EXPECT_TRUE(r.screens.at(0).contains("Usage:"));
    // Without a blank after it the question mark is part of the program name, and START fails when
    // it tries to chain to it.
    r = m.run("START ?X", "ESC");
    EXPECT_TRUE(r.screens.at(0).contains(" Error 64  Bad file name")) << r.screens.at(0);
    EXPECT_TRUE(r.has_event("exit 1"));
}

// /STOP in the middle of the line does not end the reading, as /DRV after it still takes effect.
// The values keep the blank before the next slash, so SEL$ is 'AUTO '.
TEST_F(ColourStart, StopShowsWhatWouldBeHandedOver) {
    Outcome r = m.run(
        "START prog /ID=AB /SEL=AUTO /PCV=HELLO /SP=2 /INST=1011000001 /FF=27 /FORM=3 /DVC=2 /PR=HP LASER "
        "/MU=1 /STOP /DRV=D:\\DATA");
    EXPECT_EQ(r.status, 0) << r.err;
    // An empty form or program type shows 32, the code of the blank left in its block position.
    // PRT$ is padded to its 15 characters.
    std::string expected =
        "SEL$ = 'AUTO '\n"
        "PCV$ = 'HELLO '\n"
        "CHN$ = 'PROG'\n"
        "OID$ = 'AB '\n"
        "NXT$ = 'START'\n"
        "MU   = ' 1 '\n"
        "FTY$ = ''   32\n"
        "PTY$ = ''   32\n"
        "DVC$ = '2'\n"
        "PRT$ = 'HP LASER       '\n"
        "FORM =  3\n"
        "DRV  = 'D:\\DATA\\'\n"
        "SPEED=  2\n"
        "Module installation flags : 1  0  1  1  0  0  0  0  0  1\n"
        "Printer control code values for  FF  CON  COFF  : 27  15  18\n";
    EXPECT_TRUE(r.last().contains(expected)) << r.last();
    EXPECT_TRUE(r.events_starting("chain").empty());
    EXPECT_TRUE(r.events_starting("netware").empty()) << "the display comes before the network settings";
}

// Each part of a display line is an item of its own: a value that does not fit after its label
// starts on the next row, as the console prints items.
TEST_F(ColourStart, AValueThatDoesNotFitAfterItsLabelStartsOnTheNextRow) {
    // The label takes 8 columns and the value 75. Together that is 83, more than the 80 of a row,
    // so the whole value moves down instead of being split.
    std::string sel(75, 'A');
    Outcome r = m.run("START X /SEL=" + sel + "/STOP");
    EXPECT_TRUE(r.last().contains("SEL$ = '\n" + sel + "'\nPCV$ = ''\n")) << r.last();
}

// Both prompts come after the /STOP display, so an empty name is shown as it is.
TEST_F(ColourStart, StopWithoutAProgramDoesNotPrompt) {
    Outcome r = m.run("START /STOP");
    EXPECT_TRUE(r.last().contains("CHN$ = ''\n")) << r.last();
    EXPECT_FALSE(r.last().contains("Enter program to start"));
}

// With both types in range START puts VLXROPTS in CHN$, moves the named program to NXT$ and sets
// SEL$ to '1'. VLXROPTS then chains on to NXT$.
TEST_F(ColourStart, FormAndProgramTypeGoThroughThePrintOptionsProgram) {
    Outcome r = m.run("START PARMSHOW /F=2/P=4 /STOP");
    EXPECT_TRUE(r.last().contains("SEL$ = '1'\n"));
    EXPECT_TRUE(r.last().contains("CHN$ = 'VLXROPTS'\n"));
    EXPECT_TRUE(r.last().contains("NXT$ = 'PARMSHOW'\n"));
    EXPECT_TRUE(r.last().contains("FTY$ = '2'   2\nPTY$ = '4'   4\n"));

    // The first SPACE answers the options page, the other three PARMSHOW's pages.
    r = m.run("START PARMSHOW /F=2/P=4", std::string("SPACE ") + PARMSHOW_PAGES);
    EXPECT_EQ(r.events_starting("chain"), std::vector<std::string>({"chain C:\\VLXROPTS.EXE", "chain C:\\PARMSHOW.EXE"}));
    const Screen& options = r.screens.at(0);
    EXPECT_TRUE(options.contains("Form type     2  (132 columns)\n")) << options;
    EXPECT_TRUE(options.contains("Program type  4\n"));
    EXPECT_TRUE(options.contains("Next program  PARMSHOW\n"));
    // Screen 0 is the options page, so PARMSHOW's block page is screen 1.
    std::string vars = parmshow_variables(r, 1);
    EXPECT_TRUE(contains(vars, "\nSEL$ = '1'\n")) << vars;
    EXPECT_TRUE(contains(vars, "\nNXT$ = 'PARMSHOW'\n"));
    EXPECT_EQ(r.status, 0);
}

TEST_F(ColourStart, AFormTypeOutOfRangeChainsDirectly) {
    Outcome r = m.run("START PARMSHOW /F=7/P=4", PARMSHOW_PAGES);
    EXPECT_EQ(r.events_starting("chain"), std::vector<std::string>({"chain C:\\PARMSHOW.EXE"}));
    // position 300 keeps its blank, 301 holds 4
    EXPECT_TRUE(contains(parmshow_block_row(r, 289), " 20 04 45 50 53")) << parmshow_block_row(r, 289);
}

TEST_F(ColourStart, TheHandOverRecordCarriesEveryOption) {
    Outcome r = m.run(
        "START PARMSHOW /ID=ABCDE /DRV=C/INST=01 /PCV=a b /@76=\"\\MYDATA\\PATH\" /@383=\"XYZ\" "
        "/PR=LASERJET III SI PLUS /@40=\"^a_B\"",
        PARMSHOW_PAGES);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.events_starting("chain"), std::vector<std::string>({"chain C:\\PARMSHOW.EXE"}));
    EXPECT_TRUE(r.screens.at(0).contains("MU.PARM$, hand-over record of")) << r.screens.at(0);
    // Position 1 is the multi-user flag, and the operator ID is cut to three characters at 2 to 4.
    EXPECT_EQ(parmshow_block_row(r, 1), "001  00 41 42 43 01 01 01 01 01 01 01 01 01 01 01 01  .ABC............");
    // From position 40 on, "^a" became 01, the underscore a blank (20) and "B" 42.
    EXPECT_TRUE(contains(parmshow_block_row(r, 33), " 01 01 20 42 20 ")) << parmshow_block_row(r, 33);
    // The path starts at position 76, the twelfth byte of this row.
    EXPECT_TRUE(contains(parmshow_block_row(r, 65), " 00 5C 4D 59 44 41  ")) << parmshow_block_row(r, 65);
    EXPECT_TRUE(contains(parmshow_block_row(r, 177), "4C 41 53 45 52 4A 45 54  u.......LASERJET"))
        << parmshow_block_row(r, 177);
    // "XYZ" written at 383 keeps two characters, as the block ends at 384.
    EXPECT_TRUE(contains(parmshow_block_row(r, 369), " 58 59  X             XY")) << parmshow_block_row(r, 369);
    std::string vars = parmshow_variables(r);
    // Variables without an option keep START's defaults. PROG.COM.VAR$ keeps the blank before the
    // next slash, and INST=01 sets the second flag alone.
    for (const char* line : {"\nSEL$ = 'DATA ENTRY BY DEFAULT'\n", "\nPROG.NAME$ = 'START'\n", "\nNXT$ = 'START'\n",
                             "\nRET.PROG$ = 'START'\n", "\nDATADRV$ = 'C:'\n", "\nPROG.COM.VAR$ = 'A B '\n",
                             "\nPBINST = 0\n", "\nMBINST = 1\n", "\nFF.CODE$ = '<0C>'\n", "\nRB4.SEG = 8192\n",
                             "\nCURSOR.START = 1\n", "\nREIDX.FILE$ = ''\n"})
        EXPECT_TRUE(contains(vars, line)) << line << vars;
}

// Compare with the colour test below: the attribute bytes in these two rows differ, and the cursor
// lines are 11 to 13 here against 1 to 6 there.
TEST_F(MonoStart, AMonochromeMachineHandsOverTheMonoScheme) {
    Outcome r = m.run("START PARMSHOW", PARMSHOW_PAGES);
    EXPECT_TRUE(contains(parmshow_block_row(r, 49), " 00 20 00 00 0F 00 0F  ")) << parmshow_block_row(r, 49);
    EXPECT_TRUE(contains(parmshow_block_row(r, 65), "065  00 00 07 00 00 0F 00 0F 0F 00 00 20"))
        << parmshow_block_row(r, 65);
    EXPECT_TRUE(contains(parmshow_variables(r), "\nCURSOR.START = 11\nCURSOR.STOP = 13\n"));
}

TEST_F(ColourStart, AColourMachineHandsOverTheColourScheme) {
    Outcome r = m.run("START PARMSHOW", PARMSHOW_PAGES);
    EXPECT_TRUE(contains(parmshow_block_row(r, 49), " 00 20 00 00 0E 00 0E  ")) << parmshow_block_row(r, 49);
    EXPECT_TRUE(contains(parmshow_block_row(r, 65), "065  01 08 0F 00 0F 01 0F 04 00 04 00 20"))
        << parmshow_block_row(r, 65);
    EXPECT_TRUE(contains(parmshow_variables(r), "\nCURSOR.START = 1\nCURSOR.STOP = 6\n"));
}

TEST_F(ColourStart, WithoutAProgramNameStartAsks) {
    // F1 is pressed in the middle of the name to show that a key without a character neither adds
    // to it nor ends it.
    Outcome r = m.run("START", std::string("\"parm\" F1 \"show\" ENTER ") + PARMSHOW_PAGES);
    EXPECT_TRUE(r.screens.at(0).contains("\nEnter program to start:\n")) << r.screens.at(0);
    EXPECT_EQ(r.events_starting("chain"), std::vector<std::string>({"chain C:\\PARMSHOW.EXE"}))
        << "F1 typed nothing into the name";

    // An empty answer is a normal end: exit code 0 and no chain, unlike the error exits.
    r = m.run("START", "ENTER");
    EXPECT_TRUE(r.events_starting("chain").empty());
    EXPECT_TRUE(r.has_event("exit 0"));
}

// The question depends on the base name alone, so the program is found in a folder of its own and
// still asked about.
TEST_F(ColourStart, TheReindexProgramAsksForItsModule) {
    m.write("C:\\PGMS\\VLXREIDX.EXE", "ORVANPC-PROGRAM PARMSHOW\r\n");  // PARMSHOW under that name
    Outcome r = m.run("START C:\\PGMS\\VLXREIDX", std::string("\"gl\" ENTER ") + PARMSHOW_PAGES);
    EXPECT_TRUE(r.screens.at(0).contains("\nEnter module ID to reindex:\n")) << r.screens.at(0);
    EXPECT_EQ(r.events_starting("chain"), std::vector<std::string>({"chain C:\\PGMS\\VLXREIDX.EXE"}));
    // The two letters and ENTER each record a screen, so the block page is screen 3. A typed
    // module ID keeps its case, while /MOD is upper-cased with the rest of the command line.
    EXPECT_TRUE(contains(parmshow_variables(r, 3), "\nREIDX.FILE$ = 'glREIDX.CTL'\n")) << "as typed";

    r = m.run("START C:\\PGMS\\VLXREIDX /MOD=GL", PARMSHOW_PAGES);
    EXPECT_FALSE(r.screens.at(0).contains("Enter module ID"));
    EXPECT_TRUE(contains(parmshow_variables(r), "\nREIDX.FILE$ = 'GLREIDX.CTL'\n"));

    r = m.run("START VLXREIDX /STOP");
    EXPECT_FALSE(r.last().contains("Enter module ID"));
    EXPECT_TRUE(r.last().contains("CHN$ = 'VLXREIDX'\n"));

    m.write("C:\\VLXREIDX.EXE", "ORVANPC-PROGRAM PARMSHOW\r\n");
    r = m.run("START VLXREIDX.EXE", PARMSHOW_PAGES);
    EXPECT_FALSE(r.screens.at(0).contains("Enter module ID")) << "VLXREIDX.EXE is another program's name";
}

// A failed chain is reported by START itself, which waits for ESC, gives the old screen back and
// ends with code 1.
TEST_F(ColourStart, AProgramThatIsNotThereIsReported) {
    Outcome r = m.run("START NOSUCH /ID=XY", "SPACE ESC");
    ASSERT_GE(r.screens.size(), 2u) << r.err;
    const Screen& report = r.screens[0];
    EXPECT_TRUE(report.contains("\nChaining NOSUCH ...\n")) << report;
    EXPECT_TRUE(report.contains(" Error 53  File not found\n"));
    EXPECT_TRUE(report.contains(" RC = 0   IORC = 0   FILE.OP = 0   Operator XY\n"));
    EXPECT_TRUE(report.contains("\nProgram or File missing.  Check installation instructions.  Press ESC for menu.\n"));
    // SPACE gives one beep and leaves the report waiting; the ESC after it closes it without
    // another.
    EXPECT_EQ(r.events_starting("beep").size(), 1u) << "SPACE is not the key the report asks for";
    EXPECT_TRUE(r.has_event("exit 1"));
    EXPECT_FALSE(r.last().contains("Error 53")) << "the report put the screen back";
}

// The second START recognises that it was chained to and ends with code 0. Otherwise it would
// chain to itself again and the run would not end.
TEST_F(ColourStart, AProgramThatChainsBackToStartEndsTheChain) {
    Outcome r = m.run("START START");
    EXPECT_EQ(r.events_starting("chain"), std::vector<std::string>({"chain C:\\START.EXE"}));
    EXPECT_TRUE(r.has_event("exit 0"));
    std::string screen = r.last().text();
    size_t first = screen.find("Chaining START ...");
    EXPECT_NE(first, std::string::npos);
    // Searching from after the first match shows that the message was not printed a second time.
    EXPECT_EQ(screen.find("Chaining", first + 1), std::string::npos) << "the second START said nothing";
}

// START finds no shell and ends before the hand-over, and nothing is recorded for the network.
TEST_F(ColourStart, MultiUserWithoutTheShellStopsBeforeTheChain) {
    Outcome r = m.run("START PARMSHOW /MU=1");
    EXPECT_TRUE(r.last().contains("\nNovell not detected.\n")) << r.last();
    EXPECT_TRUE(r.events_starting("chain").empty());
    EXPECT_TRUE(r.events_starting("netware").empty());
}

TEST_F(NetwareStart, MultiUserMakesTheShellSettingsBeforeTheChain) {
    Outcome r = m.run("START PARMSHOW /MU=1", PARMSHOW_PAGES);
    std::vector<std::string> calls = r.events_starting("netware");
    // The first two calls are the detection; the other five are the settings, ending with lock
    // mode 1 and reopen mode 1.
    EXPECT_EQ(calls, std::vector<std::string>({"netware lock-mode 1", "netware get-lock-mode", "netware end-capture",
                                               "netware end-of-job", "netware error-mode 2", "netware lock-mode 1",
                                               "netware reopen-mode 1"}));
    auto chain = std::find(r.events.begin(), r.events.end(), "chain C:\\PARMSHOW.EXE");
    auto last_call = std::find(r.events.begin(), r.events.end(), "netware reopen-mode 1");
    // The order matters as well as the calls. If the reopen call were missing, its iterator would
    // be the end and the comparison would fail too.
    EXPECT_TRUE(chain != r.events.end() && last_call < chain);
    // The flag from /MU=1 is followed by "999", the operator ID the block holds when /ID is not
    // given.
    EXPECT_TRUE(contains(parmshow_block_row(r, 1), "001  01 39 39 39")) << parmshow_block_row(r, 1);
}

// With the shell present but no /MU, not even the detection calls are made.
TEST_F(NetwareStart, SingleUserLeavesTheShellAlone) {
    Outcome r = m.run("START PARMSHOW", PARMSHOW_PAGES);
    EXPECT_TRUE(r.events_starting("netware").empty());
    EXPECT_EQ(r.events_starting("chain"), std::vector<std::string>({"chain C:\\PARMSHOW.EXE"}));
}

// PARMSHOW without a chain before it shows one page saying so, and one key ends it.
TEST_F(ColourStart, ParmshowStartedFromDosHasNoRecord) {
    Outcome r = m.run("PARMSHOW", "SPACE");
    EXPECT_TRUE(r.screens.at(0).contains("PARMSHOW  no hand-over record")) << r.screens.at(0);
}

// The next program comes from the hand-over record. Without one VLXROPTS reports that and ends
// with code 1.
TEST_F(ColourStart, VlxroptsWithoutARecordHasNowhereToGo) {
    Outcome r = m.run("VLXROPTS");
    EXPECT_TRUE(r.last().contains("VLXROPTS: no program named to go on to.")) << r.last();
    EXPECT_TRUE(r.has_event("exit 1"));
}

TEST_F(ColourStart, PrimerWritesNothingAndLeavesTheCursorHidden) {
    for (const char* line : {"PRIMER", "PRIMER 200", "PRIMER 256", "PRIMER /INT=100"}) {
        // REM prints nothing of its own, so its last screen is what PRIMER must leave unchanged.
        // It is taken anew for each line, since the machine folder carries over from run to run.
        Outcome before = m.run("REM");
        Outcome r = m.run(line);
        EXPECT_EQ(r.status, 0) << line << r.err;
        EXPECT_TRUE(r.has_event("exit 0")) << line;
        EXPECT_EQ(r.last().rows, before.last().rows) << line;
        pc::Machine& pcm = pc::map_machine(m.path("state"));
        // Bit 5 of the cursor's start line hides the cursor. It does not show in the screen text,
        // so it is read from the memory the machine left in its state folder.
        EXPECT_TRUE(pcm.mem.read8(pc::bda::CURSOR_START) & 0x20) << line;
        pc::detach();
    }
}

// Unlike START, PRIMER neither reports a missing RB4 nor ends with an error.
TEST_F(NoRb4, PrimerGoesOnWithoutRb4) {
    Outcome r = m.run("PRIMER");
    EXPECT_TRUE(r.has_event("exit 0"));
    EXPECT_FALSE(r.last().contains("RESBTREE"));
}
