// The batch files of a data directory line by line, as support staff read them, and as VERLIFT
// leaves them on disk: each line ended by CR LF, an older file of the name replaced.
#include "tests/verlift/verlift_fixture.h"
#include "verlift/verlift.h"

namespace {

using namespace verlift_test;

// The closing backslash matters: the tests append a bare file name to this string, and the
// expected PKXARC lines have the directory running straight into the name.
const std::string D = "C:\\ORVAN\\DATA0\\";
// A bare ECHO would report whether echoing is on or off. With character 255, which the PC's
// character set shows as a blank, it prints an empty-looking line instead.
const std::string ECHO_255 = "ECHO \xFF";

const std::vector<std::string> UNARC = {"ECHO OFF",
                                        "C:\\ORVAN\\DATA0\\PKXARC -R C:\\ORVAN\\DATA0\\223.ARC C:\\ORVAN\\DATA0\\",
                                        "ECHO ON",
                                        "DEL *.OLD >NUL:",
                                        "IF EXIST GLPA.CTL REN GLPA.CTL GLPA.LTC",
                                        "REN PRINTER.CTL PRINTER.LTC",
                                        "REN PBMASTER.IDX PBMASTER.XDI",
                                        "REN CLIENT.IDX CLIENT.XDI",
                                        "DEL *.IDX >NUL:",
                                        "DEL *.K?? >NUL:",
                                        "DEL *.DFN >NUL:",
                                        "DEL *.PRE >NUL:",
                                        "DEL *.CTL >NUL:",
                                        "DEL *.INV >NUL:",
                                        "DEL *.TAB >NUL:",
                                        "DEL ??LOG.* >NUL:",
                                        "DEL YHELP.TXT >NUL:",
                                        "DEL QXCOM.* >NUL:",
                                        "REN PRINTER.LTC PRINTER.CTL",
                                        "IF EXIST GLPA.LTC REN GLPA.LTC GLPA.CTL",
                                        "REN PBMASTER.XDI PBMASTER.IDX",
                                        "REN CLIENT.XDI CLIENT.IDX",
                                        "REN *.DAT *.OLD",
                                        "REN ORVAN*.OLD *.DAT",
                                        "REN QXPRNTRS.OLD *.DAT",
                                        "IF EXIST JTDEPT.OLD DEL QXDEPT.OLD",
                                        "IF EXIST JTDEPT.OLD REN JTDEPT.OLD QXDEPT.OLD",
                                        "C:\\ORVAN\\DATA0\\PKXARC -R C:\\ORVAN\\DATA0\\REINDX.ARC C:\\ORVAN\\DATA0\\"};

// DEL AU*.* also takes files that are no programs, such as AUDITR.DOC. DEL *.BAT has to stay last:
// it removes this batch file too, and COMMAND.COM reads a batch file from disk line by line as it
// runs.
const std::vector<std::string> FINCONV = {"ECHO OFF",
                                          "ECHO This is the cleanup batch file to manually finish the conversion...",
                                          ECHO_255,
                                          "ECHO This batch file should only be run with approval of Orvan support.",
                                          ECHO_255,
                                          "ECHO ON",
                                          "DEL *.EXE",
                                          "DEL *.COM",
                                          "DEL *.ARC",
                                          "DEL ORVANTRM.*",
                                          "DEL AU*.*",
                                          "DEL *.BAT"};

// The ERRORLEVEL test must directly follow RB4, and it is true for 1 and anything higher. DEL
// *.OLD comes after it, so a failed load jumps to :SKIP with the release-2 data still there as
// .OLD. Both ways reach a RELEASE for the MARK at the top. The one argument goes to RB4 and to
// each INT=, which keeps them in agreement. The closing advice to copy ORVANTRM.IDX is needed
// because FINCONV.BAT deletes ORVANTRM.*.
const std::vector<std::string> CONVERT3 = {"MARK   >NUL",
                                           "RB4 %1 >NUL",
                                           "IF ERRORLEVEL 1 GOTO SKIP",
                                           "DEL *.OLD",
                                           "ECHO OFF",
                                           ECHO_255,
                                           "ECHO Now we need to reindex the ORVAN System data files...",
                                           ECHO_255,
                                           "START VLXREIDX  /MOD=C1/SEL=AUTO/INT=%1",
                                           "START VLXREIDX  /MOD=C2/SEL=AUTO/INT=%1",
                                           "START VLXREIDX  /MOD=C3/SEL=AUTO/INT=%1",
                                           "START VLXREIDX  /MOD=C4/SEL=AUTO/INT=%1",
                                           "RELEASE >NUL",
                                           "GOTO END",
                                           ":SKIP",
                                           "ECHO OFF",
                                           "RELEASE >NUL",
                                           ECHO_255,
                                           "ECHO  You were unable to load RB4.  Conversion has aborted.",
                                           ECHO_255,
                                           "ECHO  Call Orvan Support for help finishing up conversion.",
                                           ECHO_255,
                                           "PAUSE ",
                                           "GOTO THEND",
                                           ":END",
                                           ECHO_255,
                                           "ECHO  If running this batch file manually, copy ORVANTRM.IDX & INT.FIL to",
                                           "ECHO  the \\ORVAN program directory before running the cleanup batch file.",
                                           ECHO_255,
                                           ":THEND"};

// The last line gets its CR LF too, so A and B give "A\r\nB\r\n", and an empty list gives an empty
// text. Compared with a whole file, this also rules out anything after the last line.
std::string crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
}

TEST(BatchLines, AsTheirTablesHaveThem) {
    EXPECT_EQ(orvan::UNARC_LINES(D), UNARC);
    EXPECT_EQ(orvan::FINCONV_LINES(), FINCONV);
    EXPECT_EQ(orvan::CONVERT3_LINES(), CONVERT3);
    // the directory is in UNARC.BAT's lines 2 and 28 only
    std::vector<std::string> other = orvan::UNARC_LINES("N:\\ORVAN\\DATA7\\");
    // An assertion, not an expectation, because the indexing below would run past the end of a
    // shorter vector.
    ASSERT_EQ(other.size(), 28u);
    EXPECT_EQ(other[1], "N:\\ORVAN\\DATA7\\PKXARC -R N:\\ORVAN\\DATA7\\223.ARC N:\\ORVAN\\DATA7\\");
    for (size_t i = 2; i < 27; ++i) EXPECT_EQ(other[i], UNARC[i]) << i;
}

// The old files' 8000 bytes exceed each expected text, so overwriting without truncating would
// leave a tail of x and fail the comparison.
TEST_F(VerliftScenario, TheBatchFilesOnDiskReplaceOlderOnes) {
    installation(2);
    const std::string D1 = "C:\\ORVAN\\DATA1\\";
    // older, longer batch files of those names; TWO23 fails in the second directory, where
    // UNARC.BAT is left
    for (const std::string& d : {D, D1})
        for (const char* name : {"UNARC.BAT", "FINCONV.BAT", "CONVERT3.BAT"}) m.write(d + name, std::string(8000, 'x'));
    m.write(D1 + "FAIL.TWO", "");
    Outcome o = run(through_confirmation());
    // A fatal stop of the conversion also ends with status 0, so this shows only that the session
    // ran to its end, not that the conversion succeeded.
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_EQ(m.read(D + "UNARC.BAT"), crlf(UNARC));
    EXPECT_EQ(m.read(D + "FINCONV.BAT"), crlf(FINCONV));
    EXPECT_EQ(m.read(D + "CONVERT3.BAT"), crlf(CONVERT3));
    // The expected text comes from the function because the table above holds DATA0's paths; the
    // function itself is checked against that table in the first test.
    EXPECT_EQ(m.read(D1 + "UNARC.BAT"), crlf(orvan::UNARC_LINES(D1)));
}

}  // namespace
