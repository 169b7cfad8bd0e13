// VLXREIDX: started through START with the hand-over record, or by hand; ORVANOPR.IDX only
// after a re-indexing with RB4 loaded.
#include <cstdio>

#include "pc/process/programs.h"
#include "tests/outside/standin_fixture.h"

using outside_test::StandInTest;

namespace {

// The data files differ in length (9, 14 and 8 bytes), so the size in an index tells which file it
// was made from.
class Vlxreidx : public StandInTest {
protected:
    void SetUp() override {
        // The base class boots the machine and has to come first; the files below are then added
        // to its drive.
        StandInTest::SetUp();
        m.write("DATA0/VLXREIDX.EXE", pc::stub_text("VLXREIDX"));  // START chains to it in the current directory
        m.write("DATA0/ORVANOPR.DAT", "operators");
        m.write("DATA0/GLMASTER.DAT", "general ledger");
        m.write("DATA0/APMASTER.DAT", "payables");
    }
    std::string index_of(const std::string& data, size_t size) {
        return "ORVAN3 INDEX OF " + data + ", " + std::to_string(size) + " BYTES\r\n";
    }
};

}  // namespace

TEST_F(Vlxreidx, ThroughStartTheRecordNamesTheModule) {
    m.write("DATA0/C2REIDX.CTL", "APMASTER.DAT\r\n");
    m.write("DATA0/C1REIDX.CTL", "GLMASTER.DAT\r\n");
    ASSERT_EQ(run("RB4.COM", ""), 0);
    // INT= is left empty, which is what the batch file's %1 gives when it is called without an
    // argument.
    EXPECT_EQ(run("START.EXE", "VLXREIDX  /MOD=C2/SEL=AUTO/INT=", "\\DATA0"), 0) << screen();
    EXPECT_EQ(m.read("DATA0/APMASTER.IDX"), index_of("APMASTER.DAT", 8));
    EXPECT_FALSE(m.exists("DATA0/GLMASTER.IDX"));  // C1's file: not this module's
    // C2REIDX.CTL does not list ORVANOPR.DAT, yet its index is written: a successful run adds it
    // whatever the control file says.
    EXPECT_EQ(m.read("DATA0/ORVANOPR.IDX"), index_of("ORVANOPR.DAT", 9));
    EXPECT_NE(screen().find("Re-indexing module C2"), std::string::npos) << screen();
}

TEST_F(Vlxreidx, ByHandTheControlFileNamesTheDataFiles) {
    // The lines are a remark, a blank line, a good name, a missing file in lower case, a path out
    // of the directory, the operator file itself and a name that does not end in .DAT.
    m.write("DATA0/C1REIDX.CTL", "; the system module\r\n\r\nGLMASTER.DAT\r\nnosuch.dat\r\n..\\ORVAN.DAT\r\nORVANOPR.DAT\r\nGLMASTER.IDX\r\n");
    // This file exists, so the path in the control file is what gets it skipped, not a failed
    // search.
    m.write("ORVAN.DAT", "outside the data directory");
    ASSERT_EQ(run("RB4.COM", "100"), 0);  // found at any interrupt RB4 may use
    // No record is handed over here, so the module comes from the command tail; c1 in lower case
    // still finds C1REIDX.CTL.
    EXPECT_EQ(run("VLXREIDX.EXE", "/MOD=c1", "\\DATA0"), 0);
    EXPECT_EQ(m.read("DATA0/GLMASTER.IDX"), index_of("GLMASTER.DAT", 14));
    EXPECT_EQ(m.read("DATA0/ORVANOPR.IDX"), index_of("ORVANOPR.DAT", 9));
    EXPECT_FALSE(m.exists("ORVAN.IDX"));
    EXPECT_FALSE(m.exists("DATA0/NOSUCH.IDX"));
    std::string shown = screen();
    EXPECT_NE(shown.find("NOSUCH.DAT not found, skipped"), std::string::npos) << shown;
    EXPECT_NE(shown.find("..\\ORVAN.DAT is no data file of this directory, skipped"), std::string::npos) << shown;
    EXPECT_NE(shown.find("GLMASTER.IDX is no data file of this directory, skipped"), std::string::npos) << shown;

    // without a control file only the operator file's index is rebuilt
    m.write("DATA0/ORVANOPR.DAT", "more operators");
    EXPECT_EQ(run("VLXREIDX.EXE", "/MOD=C4", "\\DATA0"), 0);
    EXPECT_EQ(m.read("DATA0/ORVANOPR.IDX"), index_of("ORVANOPR.DAT", 14));
}

TEST_F(Vlxreidx, FailsWithoutWritingTheOperatorIndex) {
    // A module name becomes part of a file name, as C1 does in C1REIDX.CTL, so a name with a path
    // in it is refused like a missing one.
    struct Case {
        bool rb4;
        std::string tail, switch_file, message;
    } cases[] = {
        {false, "/MOD=C1", "", "VLXREIDX: RESBTREE (RB4) NOT LOADED; re-indexing failed"},
        {true, "/MOD=C1", "DATA0/FAIL.VLX", "FAIL.VLX asks for a failed re-indexing"},
        {true, "", "", "no module to re-index"},
        {true, "/MOD=..\\X", "", "no module to re-index"},
    };
    for (const Case& c : cases) {
        // Booting again removes the RB4 of the case before, but files on the drive stay.
        m.boot_here();
        if (c.rb4) {
            ASSERT_EQ(run("RB4.COM", ""), 0);
        }
        if (!c.switch_file.empty()) m.write(c.switch_file, "");
        EXPECT_EQ(run("VLXREIDX.EXE", c.tail, "\\DATA0"), 1) << c.message;
        EXPECT_FALSE(m.exists("DATA0/ORVANOPR.IDX")) << c.message;
        EXPECT_NE(screen().find(c.message), std::string::npos) << screen();
        // The switch file would survive the next boot and make the later cases fail for its reason
        // instead of their own.
        if (!c.switch_file.empty()) std::remove(m.host(c.switch_file).c_str());
    }
}

TEST_F(Vlxreidx, ADamagedRecordIsNoModule) {
    // RB4 is loaded first so that its absence cannot be the cause of error level 1.
    ASSERT_EQ(run("RB4.COM", ""), 0);
    // PCTEST chains to VLXREIDX in START's place and hands over something that is not a valid
    // record; the run fails instead of going on without a module.
    EXPECT_EQ(run("PCTEST.EXE", "CHAIN VLXREIDX.EXE C1REIDX.CTL", "\\DATA0"), 1);
    EXPECT_NE(screen().find("VLXREIDX: the hand-over record is damaged"), std::string::npos) << screen();
    EXPECT_FALSE(m.exists("DATA0/ORVANOPR.IDX"));
}
