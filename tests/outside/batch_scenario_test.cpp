// The stand-ins as the kit's batch files run them, through the command interpreter on a machine
// started by `orvanpc run`: the re-index batch file with RB4 loading and failing to load, and
// the extraction and conversion of a data directory.
#include <gtest/gtest.h>

#include "tests/support/machine.h"
#include "tools/arc_format.h"

using namespace testing_support;

namespace {

const std::string D = "C:\\ORVAN\\DATA0\\";
const std::string ECHO_255 = "ECHO \xFF";

// The re-index batch file the conversion writes into each data directory.
const std::vector<std::string> CONVERT3 = {
    "MARK   >NUL", "RB4 %1 >NUL", "IF ERRORLEVEL 1 GOTO SKIP", "DEL *.OLD", "ECHO OFF", ECHO_255,
    "ECHO Now we need to reindex the ORVAN System data files...", ECHO_255,
    "START VLXREIDX  /MOD=C1/SEL=AUTO/INT=%1", "START VLXREIDX  /MOD=C2/SEL=AUTO/INT=%1",
    "START VLXREIDX  /MOD=C3/SEL=AUTO/INT=%1", "START VLXREIDX  /MOD=C4/SEL=AUTO/INT=%1", "RELEASE >NUL",
    "GOTO END", ":SKIP", "ECHO OFF", "RELEASE >NUL", ECHO_255,
    "ECHO  You were unable to load RB4.  Conversion has aborted.", ECHO_255,
    "ECHO  Call Orvan Support for help finishing up conversion.", ECHO_255, "PAUSE ", "GOTO THEND", ":END",
    ECHO_255, "ECHO  If running this batch file manually, copy ORVANTRM.IDX & INT.FIL to",
    "ECHO  the \\ORVAN program directory before running the cleanup batch file.", ECHO_255, ":THEND"};

class BatchScenario : public ::testing::Test {
protected:
    void SetUp() override {
        m.stubs("C:\\", {"COMMAND"});
        m.stubs(D, {"PKXARC", "TWO23", "RB4", "MARK", "RELEASE", "START", "VLXREIDX"});
    }

    // Runs the batch file name of the data directory (as its current directory), pressing the keys.
    Outcome run_in_data(const std::string& batch, const std::string& keys) {
        m.batch("C:\\GO.BAT", {"CD \\ORVAN\\DATA0", batch});
        return m.run("GO", keys);
    }

    TestMachine m;
};

}  // namespace

TEST_F(BatchScenario, ReindexBatchFileWithRb4LoadedLeavesTheOperatorIndex) {
    // as the conversion runs it (RB4 at its default interrupt), and by hand with another one
    for (const char* command : {"CONVERT3", "CONVERT3 100"}) {
        m.batch(D + "CONVERT3.BAT", CONVERT3);
        m.write(D + "ORVANOPR.DAT", "operators");
        m.write(D + "GLMASTER.OLD", "release 2");
        m.write(D + "C1REIDX.CTL", "GLMASTER.DAT\r\n");
        m.write(D + "GLMASTER.DAT", "release 3");
        std::remove(m.host(D + "ORVANOPR.IDX").c_str());
        Outcome r = run_in_data(command, "");
        ASSERT_EQ(r.status, 0) << r.err << r.out << r.event_record;
        EXPECT_EQ(m.read(D + "ORVANOPR.IDX"), "ORVAN3 INDEX OF ORVANOPR.DAT, 9 BYTES\r\n") << command;
        EXPECT_EQ(m.read(D + "GLMASTER.IDX"), "ORVAN3 INDEX OF GLMASTER.DAT, 9 BYTES\r\n") << command;
        EXPECT_FALSE(m.exists(D + "GLMASTER.OLD")) << command;
        std::string ev = r.event_record;
        EXPECT_EQ(r.count("chain C:\\ORVAN\\DATA0\\VLXREIDX.EXE"), 4) << ev;
        EXPECT_NE(ev.find("exec C:\\ORVAN\\DATA0\\RELEASE.EXE"), std::string::npos) << ev;
        EXPECT_EQ(ev.find("exit 1"), std::string::npos) << ev;  // no program of the batch file failed
        EXPECT_EQ(r.screen_record.find("unable to load RB4"), std::string::npos) << command;
    }
}

TEST_F(BatchScenario, ReindexBatchFileWithoutRb4SkipsTheReindexing) {
    m.batch(D + "CONVERT3.BAT", CONVERT3);
    m.write(D + "ORVANOPR.DAT", "operators");
    m.write(D + "GLMASTER.OLD", "release 2");
    m.write(D + "FAIL.RB4", "");
    Outcome r = run_in_data("CONVERT3", "{expect \"You were unable to load RB4.  Conversion has aborted.\"} ENTER");
    ASSERT_EQ(r.status, 0) << r.err << r.out << r.event_record;
    EXPECT_FALSE(m.exists(D + "ORVANOPR.IDX"));
    EXPECT_EQ(m.read(D + "GLMASTER.OLD"), "release 2");  // the .OLD files stay for a later run
    std::string ev = r.event_record;
    EXPECT_NE(ev.find("exec C:\\ORVAN\\DATA0\\RB4.EXE\nexit 1\n"), std::string::npos) << ev;
    EXPECT_EQ(ev.find("chain"), std::string::npos) << ev;
    EXPECT_NE(ev.find("exec C:\\ORVAN\\DATA0\\RELEASE.EXE"), std::string::npos) << ev;
}

TEST_F(BatchScenario, ExtractionAndConversionOfADataDirectory) {
    m.write(D + "223.ARC", arc::build({{"TOOL.TXT", "a conversion tool"}}));
    m.write(D + "GLMASTER.OLD", "release 2");
    std::string unpack_and_convert =
        "C:\\ORVAN\\DATA0\\PKXARC -R C:\\ORVAN\\DATA0\\223.ARC C:\\ORVAN\\DATA0\\\r\nTWO23";
    Outcome r = run_in_data(unpack_and_convert, "");
    ASSERT_EQ(r.status, 0) << r.err << r.out << r.event_record;
    EXPECT_EQ(m.read(D + "TOOL.TXT"), "a conversion tool");
    EXPECT_EQ(m.read(D + "GLMASTER.DAT"), "ORVAN3 GLMASTER.OLD\r\nrelease 2");
    EXPECT_TRUE(m.exists(D + "CONVERT.TMP"));
    EXPECT_FALSE(m.exists(D + "BAD.BAD"));

    m.write(D + "FAIL.TWO", "");
    r = run_in_data("TWO23", "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(m.read(D + "BAD.BAD"), "TWO23: FAIL.TWO asks for a failed conversion\r\n");
    EXPECT_NE(r.event_record.find("exit 1"), std::string::npos) << r.event_record;
}
