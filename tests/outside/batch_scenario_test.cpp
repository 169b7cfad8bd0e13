// The stand-ins as the kit's batch files run them, through the command interpreter on a machine
// started by `orvanpc run`: the re-index batch file with RB4 loading and failing to load, and
// the extraction and conversion of a data directory.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/harness.h"
#include "tools/arc_format.h"

using namespace testing_support;

namespace {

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

std::string lines(const std::vector<std::string>& text) {
    std::string out;
    for (const std::string& l : text) out += l + "\r\n";
    return out;
}

class BatchScenario : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(orvanpc({"new", machine()}).status, 0);
        RunResult r = orvanpc({"stubs", "C:\\ORVAN\\DATA0", "PKXARC", "TWO23", "RB4", "MARK", "RELEASE", "START",
                               "VLXREIDX"},
                              machine());
        ASSERT_EQ(r.status, 0) << r.err;
    }
    std::string machine() const { return dir_ / "m"; }
    std::string data(const std::string& name) const { return machine() + "/drives/C/ORVAN/DATA0/" + name; }

    // Runs the batch file name of the data directory (as its current directory), pressing the keys.
    RunResult run_in_data(const std::string& batch, const std::string& keys) {
        write_file(machine() + "/drives/C/GO.BAT", "CD \\ORVAN\\DATA0\r\n" + batch + "\r\n");
        write_file(dir_ / "keys.txt", keys);
        return orvanpc({"run", "--keys", dir_ / "keys.txt", "--events", dir_ / "events.txt", "--screens",
                        dir_ / "screens.txt", "--", "GO"},
                       machine());
    }
    std::string events() const { return read_file(dir_ / "events.txt"); }
    std::string screens() const { return read_file(dir_ / "screens.txt"); }
    size_t count(const std::string& text, const std::string& what) const {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    TempDir dir_;
};

}  // namespace

TEST_F(BatchScenario, ReindexBatchFileWithRb4LoadedLeavesTheOperatorIndex) {
    // as the conversion runs it (RB4 at its default interrupt), and by hand with another one
    for (const char* command : {"CONVERT3", "CONVERT3 100"}) {
        write_file(data("CONVERT3.BAT"), lines(CONVERT3));
        write_file(data("ORVANOPR.DAT"), "operators");
        write_file(data("GLMASTER.OLD"), "release 2");
        write_file(data("C1REIDX.CTL"), "GLMASTER.DAT\r\n");
        write_file(data("GLMASTER.DAT"), "release 3");
        std::remove(data("ORVANOPR.IDX").c_str());
        RunResult r = run_in_data(command, "");
        ASSERT_EQ(r.status, 0) << r.err << r.out << events();
        EXPECT_EQ(read_file(data("ORVANOPR.IDX")), "ORVAN3 INDEX OF ORVANOPR.DAT, 9 BYTES\r\n") << command;
        EXPECT_EQ(read_file(data("GLMASTER.IDX")), "ORVAN3 INDEX OF GLMASTER.DAT, 9 BYTES\r\n") << command;
        EXPECT_FALSE(exists(data("GLMASTER.OLD"))) << command;
        std::string ev = events();
        EXPECT_EQ(count(ev, "chain C:\\ORVAN\\DATA0\\VLXREIDX.EXE"), 4u) << ev;
        EXPECT_NE(ev.find("exec C:\\ORVAN\\DATA0\\RELEASE.EXE"), std::string::npos) << ev;
        EXPECT_EQ(ev.find("exit 1"), std::string::npos) << ev;  // no program of the batch file failed
        EXPECT_EQ(screens().find("unable to load RB4"), std::string::npos) << command;
    }
}

TEST_F(BatchScenario, ReindexBatchFileWithoutRb4SkipsTheReindexing) {
    write_file(data("CONVERT3.BAT"), lines(CONVERT3));
    write_file(data("ORVANOPR.DAT"), "operators");
    write_file(data("GLMASTER.OLD"), "release 2");
    write_file(data("FAIL.RB4"), "");
    RunResult r = run_in_data("CONVERT3", "{expect \"You were unable to load RB4.  Conversion has aborted.\"} ENTER");
    ASSERT_EQ(r.status, 0) << r.err << r.out << events();
    EXPECT_FALSE(exists(data("ORVANOPR.IDX")));
    EXPECT_EQ(read_file(data("GLMASTER.OLD")), "release 2");  // the .OLD files stay for a later run
    std::string ev = events();
    EXPECT_NE(ev.find("exec C:\\ORVAN\\DATA0\\RB4.EXE\nexit 1\n"), std::string::npos) << ev;
    EXPECT_EQ(ev.find("chain"), std::string::npos) << ev;
    EXPECT_NE(ev.find("exec C:\\ORVAN\\DATA0\\RELEASE.EXE"), std::string::npos) << ev;
}

TEST_F(BatchScenario, ExtractionAndConversionOfADataDirectory) {
    write_file(data("223.ARC"), arc::build({{"TOOL.TXT", "a conversion tool"}}));
    write_file(data("GLMASTER.OLD"), "release 2");
    std::string unpack_and_convert =
        "C:\\ORVAN\\DATA0\\PKXARC -R C:\\ORVAN\\DATA0\\223.ARC C:\\ORVAN\\DATA0\\\r\nTWO23";
    RunResult r = run_in_data(unpack_and_convert, "");
    ASSERT_EQ(r.status, 0) << r.err << r.out << events();
    EXPECT_EQ(read_file(data("TOOL.TXT")), "a conversion tool");
    EXPECT_EQ(read_file(data("GLMASTER.DAT")), "ORVAN3 GLMASTER.OLD\r\nrelease 2");
    EXPECT_TRUE(exists(data("CONVERT.TMP")));
    EXPECT_FALSE(exists(data("BAD.BAD")));

    write_file(data("FAIL.TWO"), "");
    r = run_in_data("TWO23", "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(data("BAD.BAD")), "TWO23: FAIL.TWO asks for a failed conversion\r\n");
    EXPECT_NE(events().find("exit 1"), std::string::npos) << events();
}
