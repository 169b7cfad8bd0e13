// VERLIFT's main flow: the memory it requires, PATH emptied for its child programs, PRIMER run
// first, the Novell question, the introduction, and the restart question with the load-progress
// record.
#include "tests/verlift/verlift_fixture.h"

namespace {

using namespace verlift_test;

const std::string FLOPPY_QUESTION = "Enter letter <A> or <B> of the floppy drive to load starting data from >";
const std::string NOVELL = "Novell detected.  Is Orvan on a Novell file server (Y/N) ?";
const std::string RESTART = "Is this a restart for mounting program diskettes (Y/N) ?";

std::string with_free_memory(int bytes) {
    return replace_toml("free_memory = 400000", "free_memory = " + std::to_string(bytes));
}

TEST_F(VerliftScenario, TheMemoryRequiredComesFromTheCommandLine) {
    installation(1);
    struct Case {
        int free;
        std::string argument;
        std::string report;  // the file-name field of the error report, "" when the check passes
    } cases[] = {
        {280000, "300000", "BAD\\280000 300000"}, {280000, "", ""},
        {200000, "0", "BAD\\200000 240000"},     {200000, "-5", "BAD\\200000 240000"},
        {200000, "ABC", "BAD\\200000 240000"},   {200000, "124", ""},
    };
    for (const Case& c : cases) {
        m.write_toml(with_free_memory(c.free));
        std::string line = c.argument.empty() ? "VERLIFT" : "VERLIFT " + c.argument;
        if (c.report.empty()) {
            Outcome o = run("", line);
            EXPECT_TRUE(shows(o.last(), 25, 2, FLOPPY_QUESTION)) << line << o;
            continue;
        }
        Outcome o = run("{expect 24 \"File " + c.report + "\"} ESC", line);
        EXPECT_EQ(o.status, 0) << line << o;
        ASSERT_FALSE(o.screens.empty()) << line;
        const Screen& report = o.screens[0];
        EXPECT_TRUE(shows(report, 23, 1, " Error 7  Out of memory")) << line << report;
        EXPECT_NE(report.row(24).find("   File " + c.report), std::string::npos) << line << report;
        // nothing ran: the check comes before PRIMER
        EXPECT_EQ(execs(o).size(), 1u) << line;
        EXPECT_EQ(o.events.back(), "exit 1") << line;
        EXPECT_EQ(cursor_row(), 22) << line;
    }
}

TEST_F(VerliftScenario, PrimerRunsFirstAndChildProgramsFindNoPath) {
    installation(1);
    Outcome o = run("");
    std::vector<std::string> e = execs(o);
    ASSERT_GE(e.size(), 3u) << o;
    EXPECT_EQ(e[0], "C:\\VERLIFT.EXE");
    EXPECT_EQ(e[1], "C:\\COMMAND.COM /C PRIMER");
    EXPECT_EQ(e[2], "C:\\PRIMER.EXE");
    // the screen with its header after PRIMER, then the floppy question
    EXPECT_TRUE(shows(o.last(), 2, 15, "Orvan2 to Orvan3 Conversion and Disk Loading Program")) << o.last();

    // started with a PATH: the child programs see none, and are found in the current directory
    m.stubs("C:\\KIT", {"PCTEST"});
    std::remove(m.host("C:\\PRIMER.EXE").c_str());
    m.batch("C:\\PRIMER.BAT", {"C:\\KIT\\PCTEST ENV PATH >C:\\PATH.TXT"});
    Outcome with_path = m.session("\"PATH C:\\KIT\" ENTER \"VERLIFT\" ENTER " + std::string(FLOPPY_A) +
                                  "ESC \"C:\\KIT\\PCTEST ENV PATH\" ENTER \"EXIT\" ENTER");
    EXPECT_EQ(with_path.status, 0) << with_path;
    EXPECT_EQ(m.read("C:\\PATH.TXT"), "PATH=\r\n");
    EXPECT_NE(with_path.last().row_of("PATH=C:\\KIT"), 0) << with_path.last();  // the interpreter's own is kept
}

TEST_F(VerliftScenario, TheNovellQuestion) {
    m.write_toml(machine_toml("[netware]\nshell = true\n"));
    installation(1);
    // lower case counts, other keys are ignored without a sound; "n" keeps the run single-user
    Outcome o = run("{expect 25 \"" + NOVELL + "\"} \"x\" \"n\" {expect 25 \"" + FLOPPY_QUESTION + "\"}");
    ASSERT_FALSE(o.screens.empty());
    EXPECT_TRUE(shows(o.screens[0], 25, 1, NOVELL)) << o.screens[0];
    EXPECT_EQ(o.tones(), std::vector<std::string>{"tone 1200 0.3"});
    EXPECT_EQ(o.beeps(), 0);
    EXPECT_TRUE(o.events_starting("netware volume").empty());
    EXPECT_FALSE(o.last().contains(NOVELL)) << o.last();

    // "y": the installation is on a server, so the volumes are searched
    o = run("\"y\"");
    EXPECT_FALSE(o.events_starting("netware volume").empty());

    // Escape ends on row 22
    o = run("ESC");
    EXPECT_EQ(o.status, 0) << o;
    EXPECT_EQ(cursor_row(), 22);
    EXPECT_TRUE(o.events_starting("netware volume").empty());
}

TEST_F(VerliftScenario, NoQuestionWithoutNovell) {
    installation(1);
    Outcome o = run("");
    ASSERT_FALSE(o.screens.empty());
    EXPECT_FALSE(o.screens[0].contains(NOVELL));
    EXPECT_TRUE(o.tones().empty());
}

TEST_F(VerliftScenario, TheIntroductionAndItsEscape) {
    installation(1);
    Outcome o = run(std::string(FLOPPY_A) + "ESC");
    EXPECT_EQ(o.status, 0) << o;
    ASSERT_GE(o.screens.size(), 2u);
    const Screen& intro = o.screens[o.screens.size() - 2];
    EXPECT_TRUE(shows(intro, 6, 1, " This program will convert files used by the ORVAN2 system to ORVAN3 files.")) << intro;
    EXPECT_TRUE(shows(intro, 7, 1, " It could take about 2 hours  to complete.")) << intro;
    EXPECT_TRUE(shows(intro, 9, 1, " Your printer printer MUST be connected and ready to print.")) << intro;
    EXPECT_TRUE(shows(intro, 11, 1, " **YOU MUST COMPLETE THE CONVERSION CHECK LIST BEFORE YOU BEGIN.**")) << intro;
    EXPECT_TRUE(shows(intro, 13, 1, " If you do NOT want to convert now press the Escape Key Now!!!")) << intro;
    EXPECT_TRUE(shows(intro, 14, 1, " Otherwise press any key to begin the conversion.")) << intro;
    EXPECT_EQ(cursor_row(), 16);  // where the text ended
    EXPECT_FALSE(m.exists("C:\\OK.OK"));
}

TEST_F(VerliftScenario, TheRestartQuestionFollowsTheLoadProgressRecord) {
    installation(1);
    // System and General Ledger selected, System loaded
    m.write("C:\\ORVAN\\IUNEWMST.NM3", "YY" + std::string(12, 'N') + "yn" + std::string(10, 'N') + std::string(24, ' '));
    Outcome o = run(std::string(FLOPPY_A) + "{expect 25 \"" + RESTART + "\"} \"q\" ESC");
    EXPECT_EQ(o.status, 0) << o;
    EXPECT_EQ(cursor_row(), 22);
    EXPECT_EQ(o.tones(), std::vector<std::string>{"tone 1400 0.3"});

    // "Y": a restart converts nothing; the program loading follows, with the General Ledger set
    // only, as System is loaded
    o = run(std::string(FLOPPY_A) + "\"y\"" + READY_TO_MOUNT +
            "{expect 25 " + keys_of(diskette_request("General Ledger", 1)) + "} ESC");
    EXPECT_EQ(o.status, 0) << o;
    EXPECT_FALSE(o.last().contains("This program will convert")) << o.last();
    EXPECT_EQ(cursor_row(), 21);
    expect_untouched("C:\\ORVAN\\DATA0\\");

    // "N": the modules come from the data again and the conversion runs
    o = run(std::string(FLOPPY_A) + "\"n\"" + INTRO_KEY + CONFIRMED + STOP_AT_PROGRAMS);
    EXPECT_EQ(o.status, 0) << o;
    expect_converted("C:\\ORVAN\\DATA0\\");
}

}  // namespace
