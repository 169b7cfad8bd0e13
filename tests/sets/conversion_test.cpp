// The Conversion set brings what the conversion needs: the tools it checks for, archives that
// PKXARC unpacks into what the batch files run, and the files that the deletions after the
// re-indexing find, pattern by pattern.
#include <gtest/gtest.h>

#include <filesystem>

#include "pc/process/programs.h"
#include "tests/sets/sets_fixture.h"
#include "tests/support/machine.h"
#include "tools/arc_format.h"
#include "tools/fixture.h"

using namespace sets_test;
using testing_support::Outcome;
using testing_support::typed;

namespace {

const std::string D = "C:\\ORVAN\\DATA0\\";
const std::string PGM = "C:\\ORVAN\\";
const std::string ECHO_255 = "ECHO \xFF";

// The batch files the conversion writes into a data directory: UNARC.BAT and CONVERT3.BAT.
std::vector<std::string> unarc_lines() {
    return {"ECHO OFF", D + "PKXARC -R " + D + "223.ARC " + D, "ECHO ON", "DEL *.OLD >NUL:",
            "IF EXIST GLPA.CTL REN GLPA.CTL GLPA.LTC", "REN PRINTER.CTL PRINTER.LTC", "REN PBMASTER.IDX PBMASTER.XDI",
            "REN CLIENT.IDX CLIENT.XDI", "DEL *.IDX >NUL:", "DEL *.K?? >NUL:", "DEL *.DFN >NUL:", "DEL *.PRE >NUL:",
            "DEL *.CTL >NUL:", "DEL *.INV >NUL:", "DEL *.TAB >NUL:", "DEL ??LOG.* >NUL:", "DEL YHELP.TXT >NUL:",
            "DEL QXCOM.* >NUL:", "REN PRINTER.LTC PRINTER.CTL", "IF EXIST GLPA.LTC REN GLPA.LTC GLPA.CTL",
            "REN PBMASTER.XDI PBMASTER.IDX", "REN CLIENT.XDI CLIENT.IDX", "REN *.DAT *.OLD", "REN ORVAN*.OLD *.DAT",
            "REN QXPRNTRS.OLD *.DAT", "IF EXIST JTDEPT.OLD DEL QXDEPT.OLD", "IF EXIST JTDEPT.OLD REN JTDEPT.OLD QXDEPT.OLD",
            D + "PKXARC -R " + D + "REINDX.ARC " + D};
}

std::vector<std::string> convert3_lines() {
    return {"MARK   >NUL", "RB4 %1 >NUL", "IF ERRORLEVEL 1 GOTO SKIP", "DEL *.OLD", "ECHO OFF", ECHO_255,
            "ECHO Now we need to reindex the ORVAN System data files...", ECHO_255,
            "START VLXREIDX  /MOD=C1/SEL=AUTO/INT=%1", "START VLXREIDX  /MOD=C2/SEL=AUTO/INT=%1",
            "START VLXREIDX  /MOD=C3/SEL=AUTO/INT=%1", "START VLXREIDX  /MOD=C4/SEL=AUTO/INT=%1", "RELEASE >NUL",
            "GOTO END", ":SKIP", "ECHO OFF", "RELEASE >NUL", ECHO_255,
            "ECHO  You were unable to load RB4.  Conversion has aborted.", ECHO_255,
            "ECHO  Call Orvan Support for help finishing up conversion.", ECHO_255, "PAUSE ", "GOTO THEND", ":END",
            ECHO_255, "ECHO  If running this batch file manually, copy ORVANTRM.IDX & INT.FIL to",
            "ECHO  the \\ORVAN program directory before running the cleanup batch file.", ECHO_255, ":THEND"};
}

// Each command through the command interpreter with the data directory current, as the
// conversion runs them.
std::string through_command(const std::vector<std::string>& commands) {
    std::vector<std::string> lines{"CD \\ORVAN\\DATA0"};
    for (const std::string& c : commands) lines.push_back("C:\\COMMAND /C " + c);
    lines.push_back("EXIT");
    return typed(lines);
}

// The Conversion set of 1.2M diskettes as the load leaves it: every file by its name.
std::map<std::string, std::string> conversion_files(const TempDir& dir, const std::string& type = "1.2M") {
    RunResult r = make_sets(dir / "sets", {"--type", type});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> problems;
    std::map<std::string, std::string> files = loaded_files(read_folders(dir / "sets/CV"), problems);
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    return files;
}

TEST(ConversionSet, ToolsAndArchives) {
    TempDir dir;
    for (std::string type : {"360K", "1.44M"}) {
        std::map<std::string, std::string> files = conversion_files(dir, type);
        std::filesystem::remove_all(dir / "sets");
        // the tools the conversion tests for, and the kit's programs in the root
        for (const char* tool : {"VLXRTM.EXE", "RB4.COM", "VLXREIDX.EXE", "START.EXE", "REINDX.ARC", "223.ARC", "PKXARC.COM"})
            EXPECT_TRUE(files.count(std::string("PGMS\\") + tool) || files.count(tool)) << type << " " << tool;
        struct Program {
            std::string path, program;
        } programs[] = {{"PGMS\\RB4.COM", "RB4"},      {"PGMS\\VLXREIDX.EXE", "VLXREIDX"}, {"PGMS\\START.EXE", "START"},
                        {"PGMS\\PKXARC.COM", "PKXARC"}, {"PGMS\\VLXRTM.EXE", "ORVAN3"},     {"VERLIFT.EXE", "VERLIFT"},
                        {"AUDITR.EXE", "AUDITR"},       {"PRIMER.EXE", "PRIMER"}};
        for (const Program& p : programs) EXPECT_EQ(pc::stub_program(files[p.path]).value_or("none"), p.program) << p.path;
        ASSERT_TRUE(files.count("AUDITR.DOC")) << type;
        EXPECT_FALSE(pc::stub_program(files["AUDITR.DOC"])) << "the AUDITR file that is no program";

        std::vector<arc::Entry> entries;
        ASSERT_EQ(arc::parse(files["PGMS\\223.ARC"], entries), "") << type;
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, "TWO23.EXE");
        EXPECT_EQ(pc::stub_program(entries[0].bytes).value_or("none"), "TWO23");
        ASSERT_EQ(arc::parse(files["PGMS\\REINDX.ARC"], entries), "") << type;
        std::map<std::string, std::string> reindex;
        for (const arc::Entry& e : entries) reindex[e.name] = e.bytes;
        EXPECT_EQ(pc::stub_program(reindex["MARK.COM"]).value_or("none"), "MARK");
        EXPECT_EQ(pc::stub_program(reindex["RELEASE.COM"]).value_or("none"), "RELEASE");
        for (const char* control : {"C1REIDX.CTL", "C2REIDX.CTL", "C3REIDX.CTL", "C4REIDX.CTL"})
            EXPECT_NE(reindex[control].find(".DAT\r\n"), std::string::npos) << control << " names no data file";
    }
}

// A release-2 data directory with the Conversion set loaded into it, converted and re-indexed
// by the batch files with nothing but what the set brings, and the tools deleted afterwards
// pattern by pattern, each finding a file.
TEST(ConversionSet, TheBatchFilesRunFromWhatItBrings) {
    testing_support::TestMachine m;
    m.stubs("C:\\", {"COMMAND"});
    TempDir dir;
    for (const auto& [path, bytes] : conversion_files(dir)) m.write(D + file_name(path), bytes);
    fixture::DataFolder release2;
    release2.modules = fixture::present_codes();
    fixture::write_data_folder(m.host(D), release2);
    for (const char* name : {"QXPRNTRS.DAT", "QXDEPT.DAT", "MOSPOT.DAT", "ORVANOPR.DAT", "QXIDX.DAT", "QXIDX.IDX"})
        m.write(D + name, std::string(name) + " of release 2\r\n");
    m.write(PGM + "ORVANTRM.DAT", "terms");
    m.write(PGM + "ORVANTRM.IDX", "terms index");
    m.batch(D + "UNARC.BAT", unarc_lines());

    Outcome o = m.session(through_command({D + "UNARC.BAT", "TWO23", "COPY " + PGM + "ORVANTRM.DAT " + D + "ORVANTRM.DAT >NUL:",
                                           "COPY " + PGM + "ORVANTRM.IDX " + D + "ORVANTRM.IDX >NUL:",
                                           "COPY " + D + "QXIDX.DAT " + PGM + "QXIDX.DAT >NUL:"}));
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_FALSE(m.exists(D + "BAD.BAD")) << o;
    EXPECT_TRUE(m.exists(D + "CONVERT.TMP")) << o;
    EXPECT_EQ(m.read(D + "GLCONTRL.DAT").rfind("ORVAN3 GLCONTRL.OLD\r\n", 0), 0u) << o;  // TWO23 from 223.ARC
    for (const char* unpacked : {"TWO23.EXE", "MARK.COM", "RELEASE.COM", "C1REIDX.CTL", "C4REIDX.CTL"})
        EXPECT_TRUE(m.exists(D + unpacked)) << unpacked;

    m.batch(D + "CONVERT3.BAT", convert3_lines());
    o = m.session(through_command({D + "CONVERT3.BAT", "COPY " + D + "ORVANTRM.IDX " + PGM + "ORVANTRM.IDX >NUL:",
                                   "COPY " + D + "MOSPOT.DAT " + D + "MOSPOT.OLD >NUL:"}));
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_TRUE(m.exists(D + "ORVANOPR.IDX")) << o;
    EXPECT_FALSE(o.last().contains("unable to load RB4")) << o;
    // each module's control file named its data files
    for (const char* index : {"GLCONTRL.IDX", "PBCONTRL.IDX", "ARDATE.IDX", "APJRNL.IDX"})
        EXPECT_EQ(m.read(D + index).rfind("ORVAN3 INDEX OF ", 0), 0u) << index << "\n" << o;
    for (const char* program : {"MARK.COM", "RB4.COM", "START.EXE", "RELEASE.COM"})
        EXPECT_FALSE(o.events_starting(std::string("exec ") + D + program).empty()) << program << "\n" << o;

    // The deletions, in their order: after *.EXE has taken AUDITR.EXE, AU*.* still finds a file.
    o = m.session(through_command({"DEL " + D + "*.EXE", "DEL " + D + "*.COM", "DEL " + D + "*.ARC",
                                   "DEL " + D + "ORVANTRM.*", "DEL " + D + "AU*.*", "DEL " + D + "*.BAT"}));
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_FALSE(o.last().contains("File not found")) << o;
    EXPECT_NE(o.last().row_of("C:\\ORVAN\\DATA0>C:\\COMMAND /C DEL " + D + "*.BAT"), 0) << o;
    for (const std::string& name : m.list("ORVAN\\DATA0")) {
        std::string ext = name.substr(name.find('.') + 1);
        EXPECT_TRUE(ext != "EXE" && ext != "COM" && ext != "ARC" && ext != "BAT") << name;
        EXPECT_NE(name.compare(0, 2, "AU"), 0) << name;
    }
    EXPECT_TRUE(m.exists(D + "ORVAN.DAT"));
}

}  // namespace
