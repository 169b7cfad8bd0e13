// The conversion of the data directories: the tools from the Conversion diskette, UNARC.BAT and
// TWO23 for every directory before CONVERT3.BAT for any, what each directory holds afterwards,
// and the fatal stops of a failed conversion and of a failed re-indexing.
#include <sys/xattr.h>

#include <algorithm>

#include "tests/verlift/verlift_fixture.h"

namespace {

using namespace verlift_test;

const std::string D0 = "C:\\ORVAN\\DATA0\\", D1 = "C:\\ORVAN\\DATA1\\", D2 = "C:\\ORVAN\\DATA2\\";

// The index of the first exec that is this one, or -1.
long position(const std::vector<std::string>& execs, const std::string& exec) {
    auto at = std::find(execs.begin(), execs.end(), exec);
    return at == execs.end() ? -1 : long(at - execs.begin());
}

TEST_F(VerliftScenario, ThreeDataDirectoriesAreConvertedAndReindexed) {
    installation(3);
    // a file the conversion keeps, read-only, hidden and system: made normal like every other
    ASSERT_EQ(setxattr(m.host(D1 + "NOTES.TXT").c_str(), "user.DOSATTRIB", "0x27", 4, 0), 0);
    Outcome o = run(through_confirmation() + STOP_AT_PROGRAMS);
    ASSERT_EQ(o.status, 0) << o;
    std::vector<std::string> e = execs(o);

    // PRIMER first, AUDITR before anything is changed
    ASSERT_GE(e.size(), 3u);
    EXPECT_EQ(e[1], "C:\\COMMAND.COM /C PRIMER");
    EXPECT_EQ(e[2], "C:\\PRIMER.EXE");
    long auditr = position(e, "C:\\AUDITR.EXE");
    EXPECT_GT(auditr, 2);
    // every UNARC.BAT and TWO23 before the first CONVERT3.BAT, each directory in its order
    long first_convert3 = position(e, "C:\\COMMAND.COM /C " + D0 + "CONVERT3.BAT");
    ASSERT_GT(first_convert3, 0);
    long previous = auditr;
    for (const std::string& d : {D0, D1, D2}) {
        long unarc = position(e, "C:\\COMMAND.COM /C " + d + "UNARC.BAT");
        long two23 = position(e, d + "TWO23.EXE");
        EXPECT_GT(unarc, previous) << d;
        EXPECT_GT(two23, unarc) << d;
        EXPECT_LT(two23, first_convert3) << d;
        previous = two23;
    }
    previous = first_convert3;
    for (const std::string& d : {D1, D2}) {
        long convert3 = position(e, "C:\\COMMAND.COM /C " + d + "CONVERT3.BAT");
        EXPECT_GT(convert3, previous) << d;
        previous = convert3;
    }
    // the re-indexing under RB4, four modules each time
    EXPECT_EQ(o.count("chain " + D1 + "VLXREIDX.EXE"), 4);

    for (const std::string& d : {D0, D1, D2}) expect_converted(d);
    EXPECT_EQ(dos_attributes(m.host(D1 + "NOTES.TXT")), "0x0");
    // the program directory: the old programs gone but the extractor, the old menu kept as
    // ORVMENU$.QX2, the term index back from the last data directory, QXIDX.DAT from it; the
    // load-progress record and the IFF directory of the program loading
    EXPECT_EQ(m.list("C:\\ORVAN"),
              (std::vector<std::string>{"DATA0", "DATA1", "DATA2", "IFF", "IUNEWMST.NM3", "ORVANTRM.DAT", "ORVANTRM.IDX",
                                        "ORVMENU$.QX2", "PKXARC.COM", "QXIDX.DAT"}));
    EXPECT_EQ(m.read("C:\\ORVAN\\ORVMENU$.QX2"), "the release-2 menu program\r\n");
    EXPECT_EQ(m.read("C:\\ORVAN\\ORVANTRM.IDX"), "the terms' index of release 2\r\n");
    EXPECT_EQ(m.read("C:\\ORVAN\\QXIDX.DAT"), m.read(D2 + "QXIDX.DAT"));
    // OK.OK stays where AUDITR left it
    EXPECT_EQ(m.read("C:\\OK.OK"), D0 + "\r\n" + D1 + "\r\n" + D2 + "\r\n");

    // the operator gave up at the first program diskette: no completion message; the cursor on
    // row 21
    EXPECT_FALSE(o.last().contains("has completed successfully")) << o.last();
    EXPECT_EQ(cursor_row(), 21);
}

TEST_F(VerliftScenario, TheFloppyDriveIsCurrentAndVerifyGivenBackAtTheEnd) {
    installation(1);
    Outcome o = m.session("\"VERLIFT\" ENTER " + through_confirmation() + STOP_AT_PROGRAMS +
                          "\"VERIFY\" ENTER \"EXIT\" ENTER");
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_NE(o.last().row_of("A:\\>VERIFY"), 0) << o.last();
    EXPECT_NE(o.last().row_of("VERIFY is off"), 0) << o.last();
}

TEST_F(VerliftScenario, ABadBadInTheSecondDirectoryStopsBeforeAnyReindexing) {
    installation(3);
    m.write(D1 + "FAIL.TWO", "");  // TWO23 fails there and leaves BAD.BAD
    Outcome o = run(through_confirmation());
    ASSERT_EQ(o.status, 0) << o;
    const Screen& s = o.last();
    EXPECT_TRUE(shows(s, 5, 1, " Fatal Error #1 ...Bad.Bad file exists.")) << s;
    EXPECT_TRUE(shows(s, 7, 1, " Call Orvan Customer Support...")) << s;
    EXPECT_EQ(cursor_row(), 8);
    EXPECT_GE(o.beeps(), 3);
    std::vector<std::string> e = execs(o);
    for (const std::string& d : {D0, D1, D2}) EXPECT_EQ(position(e, "C:\\COMMAND.COM /C " + d + "CONVERT3.BAT"), -1) << d;
    EXPECT_GT(position(e, D1 + "TWO23.EXE"), 0);
    EXPECT_EQ(position(e, "C:\\COMMAND.COM /C " + D2 + "UNARC.BAT"), -1);
    EXPECT_TRUE(m.exists(D1 + "BAD.BAD"));
    EXPECT_FALSE(m.exists(D0 + "BAD.BAD"));
    // the third directory was not touched but for the tools and the attributes
    EXPECT_EQ(m.read(D2 + "GLCONTRL.DAT"), release2[D2]["GLCONTRL.DAT"]);
    EXPECT_FALSE(m.exists(D2 + "CONVERT.TMP"));
}

TEST_F(VerliftScenario, Rb4FailingToLoadEndsInFatalErrorTwo) {
    installation(2);
    m.write(D0 + "FAIL.RB4", "");
    Outcome o = run(through_confirmation() + "{expect \"Strike a key when ready\"} SPACE\n");
    ASSERT_EQ(o.status, 0) << o;
    const Screen& s = o.last();
    EXPECT_TRUE(shows(s, 5, 1, " Fatal Error #2...........ORVANOPR.IDX is missing")) << s;
    EXPECT_TRUE(shows(s, 7, 1, "Call Orvan Customer Support for help in completing conversion")) << s;
    EXPECT_EQ(cursor_row(), 8);
    // CONVERT3.BAT took its :SKIP way: the release-2 data is still there as .OLD
    EXPECT_TRUE(m.exists(D0 + "GLCONTRL.OLD"));
    EXPECT_EQ(position(execs(o), "C:\\COMMAND.COM /C " + D1 + "CONVERT3.BAT"), -1);
    // the load-progress record: System and the modules of the data (PB, AP, GL) selected, none loaded
    EXPECT_EQ(m.read("C:\\ORVAN\\IUNEWMST.NM3"), "YNYNNNNNNNNNYNYNNNNNNNNNNN" + std::string(24, ' '));
}

TEST_F(VerliftScenario, AConverterThatNeverRanIsAFailedConversionAndTheNextRunSaysSo) {
    // 223.ARC unpacks nothing the converter could be: TWO23 is not found in the directory
    installation(2);
    std::string arc = m.path("sets/CV/DISK1/PGMS/223.ARC");
    testing_support::write_file(arc, testing_support::read_file(m.path("sets/CV/DISK1/PGMS/REINDX.ARC")));
    Outcome o = run(through_confirmation());
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_TRUE(shows(o.last(), 5, 1, " Fatal Error #1 ...Bad.Bad file exists.")) << o.last();
    EXPECT_EQ(position(execs(o), D0 + "TWO23.EXE"), -1);
    // UNARC.BAT renamed the release-2 files: the directory is no release-2 directory any more
    EXPECT_TRUE(m.exists(D0 + "GLCONTRL.OLD"));
    EXPECT_FALSE(m.exists(D0 + "GLCONTRL.DAT"));

    // a second run must not take it for one (its UNARC.BAT would delete the .OLD files)
    Outcome again = run(through_confirmation() + "SPACE");
    ASSERT_EQ(again.status, 0) << again;
    EXPECT_TRUE(again.last().contains("It appears the conversion program has run before.")) << again.last();
    EXPECT_EQ(m.read(D0 + "GLCONTRL.OLD"), release2[D0]["GLCONTRL.DAT"]);
}

TEST_F(VerliftScenario, ToolPatternsThatFindNothingDoNotStopTheConversion) {
    installation(2);
    // no term files to copy: ORVANTRM.* finds nothing in the data directories afterwards
    std::remove(m.host("C:\\ORVAN\\ORVANTRM.DAT").c_str());
    std::remove(m.host("C:\\ORVAN\\ORVANTRM.IDX").c_str());
    Outcome o = run(through_confirmation() + STOP_AT_PROGRAMS);
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_FALSE(o.last().contains("Error")) << o.last();
    EXPECT_GT(position(execs(o), "C:\\COMMAND.COM /C " + D1 + "CONVERT3.BAT"), 0);
    for (const std::string& d : {D0, D1}) expect_converted(d);
}

}  // namespace
