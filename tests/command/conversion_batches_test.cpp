// The batch files the conversion writes into each data directory (UNARC.BAT, FINCONV.BAT,
// CONVERT3.BAT), with VERLIFT's lines, run as they stand on a data folder of release-2 files, the
// way VERLIFT runs them: the data folder current, the batch file named by its full path.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "pc/process/programs.h"
#include "tests/command/machine_fixture.h"
#include "tools/arc_format.h"
#include "tools/fixture.h"
#include "verlift/verlift.h"

using namespace command_tests;

namespace {

const std::string D = "C:\\ORVAN\\DATA0\\";

// The lines as VERLIFT writes them for D.
std::vector<std::string> unarc_lines() { return orvan::UNARC_LINES(D); }
std::vector<std::string> finconv_lines() { return orvan::FINCONV_LINES(); }
std::vector<std::string> convert3_lines() { return orvan::CONVERT3_LINES(); }

// The keys that make D the current directory and run one of its batch files, then leave.
std::string run_in_data(const std::string& batch_and_parameters, const std::string& more_keys = "") {
    return typed({"CD \\ORVAN\\DATA0", D + batch_and_parameters}) + more_keys + typed({"EXIT"});
}

class ConversionBatches : public ::testing::Test {
protected:
    DosMachine pc;
    void file(const std::string& name, const std::string& content = "") const {
        pc.write(D + name, content.empty() ? name + " of release 2\r\n" : content);
    }
};

TEST_F(ConversionBatches, UnarcPreparesTheReleaseTwoFiles) {
    for (const char* name : {"GLMASTER.DAT", "PBMASTER.DAT", "ORVAN.DAT", "ORVANSYS.DAT", "QXPRNTRS.DAT", "QXDEPT.DAT",
                             "JTDEPT.DAT", "STALE.OLD", "QXDEPT.OLD", "PBMASTER.IDX", "CLIENT.IDX", "GLMASTER.IDX",
                             "GLMASTER.K01", "PB.DFN", "AR.PRE", "PRINTER.CTL", "GLPA.CTL", "OTHER.CTL", "A.INV",
                             "B.TAB", "GLLOG.TXT", "YHELP.TXT", "QXCOM.EXE", "NOTES.TXT"})
        file(name);
    pc.stub(D + "PKXARC.COM", "PCTEST");
    pc.batch(D + "UNARC.BAT", unarc_lines());

    Outcome o = pc.session(run_in_data("UNARC.BAT"));
    ASSERT_EQ(o.status, 0) << o.err << o.last();

    EXPECT_EQ(pc.list("ORVAN\\DATA0"),
              (std::vector<std::string>{"CLIENT.IDX", "GLMASTER.OLD", "GLPA.CTL", "NOTES.TXT", "ORVAN.DAT", "ORVANSYS.DAT",
                                        "PBMASTER.IDX", "PBMASTER.OLD", "PKXARC.COM", "PRINTER.CTL", "QXDEPT.OLD",
                                        "QXPRNTRS.DAT", "UNARC.BAT"}));
    // the renamed files keep their contents; JTDEPT's takes the place of QXDEPT.OLD
    EXPECT_EQ(pc.read(D + "GLMASTER.OLD"), "GLMASTER.DAT of release 2\r\n");
    EXPECT_EQ(pc.read(D + "QXDEPT.OLD"), "JTDEPT.DAT of release 2\r\n");
    EXPECT_EQ(pc.read(D + "PRINTER.CTL"), "PRINTER.CTL of release 2\r\n");

    // the extractor is called twice by its full name, with -R, the archive and the directory
    std::vector<std::string> execs = o.events_starting("exec ");
    ASSERT_EQ(execs.size(), 2u);
    EXPECT_EQ(execs[0], "exec C:\\ORVAN\\DATA0\\PKXARC.COM -R C:\\ORVAN\\DATA0\\223.ARC C:\\ORVAN\\DATA0\\");
    EXPECT_EQ(execs[1], "exec C:\\ORVAN\\DATA0\\PKXARC.COM -R C:\\ORVAN\\DATA0\\REINDX.ARC C:\\ORVAN\\DATA0\\");
    // from ECHO ON on, each line is shown after the prompt; the messages of DEL go to NUL
    EXPECT_NE(o.last().row_of("C:\\ORVAN\\DATA0>REN QXPRNTRS.OLD *.DAT"), 0) << o.last();
    EXPECT_NE(o.last().row_of("C:\\ORVAN\\DATA0>IF EXIST JTDEPT.OLD REN JTDEPT.OLD QXDEPT.OLD"), 0) << o.last();
    EXPECT_FALSE(o.last().contains("File not found")) << o.last();
    EXPECT_FALSE(o.last().contains("Duplicate file name")) << o.last();
}

TEST_F(ConversionBatches, UnarcWithoutTheOptionalFilesAndWithoutItsExtractor) {
    file("GLMASTER.DAT");
    file("ORVAN.DAT");
    pc.batch(D + "UNARC.BAT", unarc_lines());

    Outcome o = pc.session(run_in_data("UNARC.BAT"));
    ASSERT_EQ(o.status, 0) << o.err << o.last();
    EXPECT_EQ(pc.list("ORVAN\\DATA0"), (std::vector<std::string>{"GLMASTER.OLD", "ORVAN.DAT", "UNARC.BAT"}));
    // the missing extractor and the missing files are named, and the lines after them still run
    EXPECT_TRUE(o.last().contains("Bad command or file name")) << o.last();
    EXPECT_NE(o.last().row_of("C:\\ORVAN\\DATA0>REN CLIENT.XDI CLIENT.IDX"), 0) << o.last();
    EXPECT_TRUE(o.last().contains("Duplicate file name or File not found")) << o.last();
    EXPECT_TRUE(o.events_starting("exec ").empty());
}

TEST_F(ConversionBatches, FinconvRemovesTheToolsAndItself) {
    for (const char* name : {"TWO23.EXE", "PKXARC.COM", "223.ARC", "REINDX.ARC", "ORVANTRM.DAT", "ORVANTRM.IDX",
                             "AUDITR.EXE", "AUX1.DAT", "UNARC.BAT", "CONVERT3.BAT", "GLMASTER.DAT", "ORVAN.DAT",
                             "QXIDX.IDX", "MOSPOT.OLD"})
        file(name);
    pc.batch(D + "FINCONV.BAT", finconv_lines());

    Outcome o = pc.session(run_in_data("FINCONV.BAT"));
    ASSERT_EQ(o.status, 0) << o.err << o.last();
    EXPECT_EQ(pc.list("ORVAN\\DATA0"), (std::vector<std::string>{"GLMASTER.DAT", "MOSPOT.OLD", "ORVAN.DAT", "QXIDX.IDX"}));
    EXPECT_NE(o.last().row_of("This is the cleanup batch file to manually finish the conversion..."), 0) << o.last();
    EXPECT_NE(o.last().row_of("This batch file should only be run with approval of Orvan support."), 0) << o.last();
    EXPECT_NE(o.last().row_of("\u00A0"), 0) << o.last();  // ECHO and the byte 255: an empty-looking line
    EXPECT_NE(o.last().row_of("C:\\ORVAN\\DATA0>DEL *.BAT"), 0) << o.last();
    // it deleted itself on its last line: DOS looks for the next line and finds no file
    EXPECT_NE(o.last().row_of("Batch file missing"), 0) << o.last();
}

TEST_F(ConversionBatches, FinconvSaysWhatItDidNotFind) {
    file("TWO23.EXE");
    pc.batch(D + "FINCONV.BAT", finconv_lines());
    Outcome o = pc.session(run_in_data("FINCONV.BAT"));
    ASSERT_EQ(o.status, 0) << o.err << o.last();
    EXPECT_TRUE(pc.list("ORVAN\\DATA0").empty());
    EXPECT_NE(o.last().row_of("File not found"), 0) << o.last();  // DEL *.COM and the others find nothing
}

// One data directory from release 2 to re-indexed, with the package's stand-ins: COMMAND runs
// each command as the conversion gives it (through C:\COMMAND /C, the data directory current), and
// the directory holds afterwards what the conversion expects of it.
TEST_F(ConversionBatches, ADataDirectoryFromReleaseTwoToReindexed) {
    const std::string PGM = "C:\\ORVAN\\";
    fixture::DataFolder release2;
    release2.modules = fixture::present_codes();
    std::map<std::string, std::string> release2_bytes;
    for (const std::string& name : fixture::write_data_folder(pc.host(D), release2)) release2_bytes[name] = pc.read(D + name);
    for (const char* name : {"QXPRNTRS.DAT", "QXDEPT.DAT", "JTDEPT.DAT", "MOSPOT.DAT", "ORVANOPR.DAT", "QXIDX.DAT",
                             "QXIDX.IDX", "GLMASTER.IDX", "PBMASTER.IDX", "CLIENT.IDX", "PRINTER.CTL", "GLLOG.TXT"})
        file(name);
    pc.write(PGM + "ORVANTRM.DAT", "terms");
    pc.write(PGM + "ORVANTRM.IDX", "terms index");
    // the conversion tools, as the Conversion diskettes bring them into the directory
    pc.stub(D + "PKXARC.COM", "PKXARC");
    pc.write(D + "223.ARC", arc::build({{"TWO23.EXE", pc::stub_text("TWO23")}}));
    std::vector<arc::Entry> reindexing{{"C1REIDX.CTL", "GLCONTRL.DAT\r\n"}};
    for (const char* program : {"MARK", "RB4", "RELEASE", "START", "VLXREIDX"})
        reindexing.push_back({std::string(program) + ".EXE", pc::stub_text(program)});
    pc.write(D + "REINDX.ARC", arc::build(reindexing));
    auto through_command = [](const std::vector<std::string>& commands) {
        std::vector<std::string> lines{"CD \\ORVAN\\DATA0"};
        for (const std::string& c : commands) lines.push_back("C:\\COMMAND /C " + c);
        lines.push_back("EXIT");
        return typed(lines);
    };

    pc.batch(D + "UNARC.BAT", unarc_lines());
    Outcome o = pc.session(through_command({D + "UNARC.BAT", "TWO23",
                                            "COPY " + PGM + "ORVANTRM.DAT " + D + "ORVANTRM.DAT >NUL:",
                                            "COPY " + PGM + "ORVANTRM.IDX " + D + "ORVANTRM.IDX >NUL:",
                                            "COPY " + D + "QXIDX.DAT " + PGM + "QXIDX.DAT >NUL:",
                                            "COPY " + D + "QXIDX.IDX " + PGM + "QXIDX.IDX >NUL:"}));
    ASSERT_EQ(o.status, 0) << o.err << o.last();
    pc.batch(D + "FINCONV.BAT", finconv_lines());
    pc.batch(D + "CONVERT3.BAT", convert3_lines());
    // the release-2 data files are .OLD now, but ORVAN*.DAT and QXPRNTRS.DAT; JTDEPT's took QXDEPT's place
    for (const auto& [name, bytes] : release2_bytes) {
        std::string base = name.substr(0, name.find('.'));
        if (base.compare(0, 5, "ORVAN") == 0) {
            EXPECT_EQ(pc.read(D + name), bytes) << name;
            EXPECT_FALSE(pc.exists(D + base + ".OLD")) << name;
        } else {
            EXPECT_EQ(pc.read(D + base + ".OLD"), bytes) << name;
            EXPECT_EQ(pc.read(D + name), "ORVAN3 " + base + ".OLD\r\n" + bytes) << name;  // TWO23's release-3 form
        }
    }
    EXPECT_TRUE(pc.exists(D + "QXPRNTRS.DAT"));
    EXPECT_FALSE(pc.exists(D + "QXPRNTRS.OLD"));
    EXPECT_EQ(pc.read(D + "QXDEPT.OLD"), "JTDEPT.DAT of release 2\r\n");
    EXPECT_FALSE(pc.exists(D + "JTDEPT.OLD"));
    for (const char* gone : {"GLMASTER.IDX", "GLLOG.TXT", "QXIDX.IDX", "BAD.BAD"}) EXPECT_FALSE(pc.exists(D + gone)) << gone;
    EXPECT_EQ(pc.read(D + "PRINTER.CTL"), "PRINTER.CTL of release 2\r\n");
    EXPECT_EQ(pc.read(D + "CLIENT.IDX"), "CLIENT.IDX of release 2\r\n");
    for (const char* tool : {"TWO23.EXE", "RB4.EXE", "VLXREIDX.EXE", "C1REIDX.CTL", "CONVERT.TMP"})
        EXPECT_TRUE(pc.exists(D + tool)) << tool;
    EXPECT_EQ(pc.read(D + "ORVANTRM.IDX"), "terms index");
    EXPECT_EQ(pc.read(PGM + "QXIDX.DAT"), pc.read(D + "QXIDX.DAT"));
    EXPECT_FALSE(pc.exists(PGM + "QXIDX.IDX"));  // its index went with DEL *.IDX: that COPY fails unseen
    EXPECT_FALSE(o.last().contains("File not found")) << o.last();

    o = pc.session(through_command({D + "CONVERT3.BAT",
                                    "COPY " + D + "ORVANTRM.IDX " + PGM + "ORVANTRM.IDX >NUL:",
                                    "COPY " + D + "MOSPOT.DAT " + D + "MOSPOT.OLD >NUL:"}));
    ASSERT_EQ(o.status, 0) << o.err << o.last();
    EXPECT_TRUE(pc.exists(D + "ORVANOPR.IDX")) << o.last();
    EXPECT_EQ(pc.read(D + "GLCONTRL.IDX").compare(0, 25, "ORVAN3 INDEX OF GLCONTRL."), 0);
    EXPECT_EQ(pc.read(D + "MOSPOT.OLD"), pc.read(D + "MOSPOT.DAT"));
    EXPECT_EQ(pc.read(PGM + "ORVANTRM.IDX"), pc.read(D + "ORVANTRM.IDX"));
    for (const std::string& name : pc.list("ORVAN\\DATA0"))
        EXPECT_TRUE(name == "MOSPOT.OLD" || name.size() < 4 || name.substr(name.size() - 4) != ".OLD") << name;
    EXPECT_NE(o.last().row_of(" If running this batch file manually, copy ORVANTRM.IDX & INT.FIL to"), 0) << o.last();

    // by hand, the cleanup takes the tools and the batch files and leaves the data
    o = pc.session(through_command({D + "FINCONV.BAT"}));
    ASSERT_EQ(o.status, 0) << o.err << o.last();
    for (const std::string& name : pc.list("ORVAN\\DATA0")) {
        std::string ext = name.substr(name.find('.') + 1);
        EXPECT_TRUE(ext != "EXE" && ext != "COM" && ext != "ARC" && ext != "BAT") << name;
        EXPECT_NE(name.compare(0, 8, "ORVANTRM"), 0) << name;
    }
    EXPECT_TRUE(pc.exists(D + "GLCONTRL.DAT"));
    EXPECT_TRUE(pc.exists(D + "ORVAN.DAT"));
}

class Convert3 : public ConversionBatches {
protected:
    void SetUp() override {
        for (const char* name : {"GLMASTER.OLD", "PBMASTER.OLD", "ORVAN.DAT"}) file(name);
        // PCTEST stands in for each program: with no verb it ends with errorlevel 1, with
        // the parameter EXIT (given as %1) with 0
        for (const char* program : {"MARK.COM", "RB4.COM", "START.COM", "RELEASE.COM"}) pc.stub(D + program, "PCTEST");
        pc.batch(D + "CONVERT3.BAT", convert3_lines());
    }
};

TEST_F(Convert3, Rb4LoadedReindexesEachModule) {
    Outcome o = pc.session(run_in_data("CONVERT3.BAT EXIT"));
    ASSERT_EQ(o.status, 0) << o.err << o.last();
    EXPECT_EQ(pc.list("ORVAN\\DATA0"),
              (std::vector<std::string>{"CONVERT3.BAT", "MARK.COM", "ORVAN.DAT", "RB4.COM", "RELEASE.COM", "START.COM"}));
    EXPECT_EQ(o.events_starting("exec "), (std::vector<std::string>{
                           "exec C:\\ORVAN\\DATA0\\MARK.COM",
                           "exec C:\\ORVAN\\DATA0\\RB4.COM EXIT ",
                           "exec C:\\ORVAN\\DATA0\\START.COM VLXREIDX  /MOD=C1/SEL=AUTO/INT=EXIT",
                           "exec C:\\ORVAN\\DATA0\\START.COM VLXREIDX  /MOD=C2/SEL=AUTO/INT=EXIT",
                           "exec C:\\ORVAN\\DATA0\\START.COM VLXREIDX  /MOD=C3/SEL=AUTO/INT=EXIT",
                           "exec C:\\ORVAN\\DATA0\\START.COM VLXREIDX  /MOD=C4/SEL=AUTO/INT=EXIT",
                           "exec C:\\ORVAN\\DATA0\\RELEASE.COM",
                       }));
    EXPECT_NE(o.last().row_of(" If running this batch file manually, copy ORVANTRM.IDX & INT.FIL to"), 0) << o.last();
    EXPECT_NE(o.last().row_of(" the \\ORVAN program directory before running the cleanup batch file."), 0) << o.last();
    EXPECT_FALSE(o.last().contains("unable to load RB4")) << o.last();
    EXPECT_FALSE(o.last().contains("Strike a key")) << o.last();
}

TEST_F(Convert3, Rb4NotLoadedKeepsTheDataAndWaitsForAKey) {
    Outcome o = pc.session(run_in_data("CONVERT3.BAT", "{expect \"Strike a key when ready . . .\"} SPACE\n"));
    ASSERT_EQ(o.status, 0) << o.err << o.last();
    EXPECT_TRUE(pc.exists(D + "GLMASTER.OLD"));
    EXPECT_TRUE(pc.exists(D + "PBMASTER.OLD"));
    EXPECT_EQ(o.events_starting("exec "),
              (std::vector<std::string>{"exec C:\\ORVAN\\DATA0\\MARK.COM", "exec C:\\ORVAN\\DATA0\\RB4.COM",
                                        "exec C:\\ORVAN\\DATA0\\RELEASE.COM"}));
    EXPECT_NE(o.last().row_of(" You were unable to load RB4.  Conversion has aborted."), 0) << o.last();
    EXPECT_NE(o.last().row_of(" Call Orvan Support for help finishing up conversion."), 0) << o.last();
    EXPECT_FALSE(o.last().contains("If running this batch file manually")) << o.last();
}

TEST_F(Convert3, ProgramsThatAreMissingLeaveTheErrorlevelAsItWas) {
    for (const char* program : {"MARK.COM", "RB4.COM", "START.COM", "RELEASE.COM"}) std::remove(pc.host(D + program).c_str());
    // as on DOS: nothing ran, so ERRORLEVEL is still 0 and the reindexing path is taken
    Outcome o = pc.session(run_in_data("CONVERT3.BAT"));
    ASSERT_EQ(o.status, 0) << o.err << o.last();
    EXPECT_TRUE(o.events_starting("exec ").empty());
    EXPECT_TRUE(o.last().contains("Bad command or file name")) << o.last();
    EXPECT_FALSE(pc.exists(D + "GLMASTER.OLD"));
    EXPECT_NE(o.last().row_of(" If running this batch file manually, copy ORVANTRM.IDX & INT.FIL to"), 0) << o.last();
}

}  // namespace
