// Damaged and unexpected input: a truncated or changed system file, short module files, fields
// that are no numbers, odd OK.OK lines. AUDITR behaves as its checks say or reports through its
// error trap, naming the file; it never crashes and never writes a module file.
#include <gtest/gtest.h>

#include "tests/auditr/scenario_fixture.h"

namespace {

using auditr_test::AuditrScenario;
using auditr_test::Outcome;

const std::string ALL_MODULES = "modules = [\"PB\", \"MB\", \"AR\", \"TH\", \"PR\", \"AP\", \"GL\"]\n";

class BadInput : public AuditrScenario {
protected:
    // The error trap's report, before the Escape that ends it.
    void expect_report(const Outcome& out, const std::string& error, const std::string& file) {
        ASSERT_FALSE(out.screens.empty());
        const auto& s = out.screens[0];
        EXPECT_TRUE(s.shows(23, 1, error)) << s.rows[22];
        EXPECT_NE(s.rows[23].find("File " + file), std::string::npos) << s.rows[23];
        EXPECT_EQ(out.events.back(), "exit 1");
    }
};

TEST_F(BadInput, APartialLastRecordOfOrvanDatDoesNotCount) {
    Outcome out = check(ALL_MODULES + "[[change]]\nfile = \"ORVAN.DAT\"\nsize = 420\n");
    EXPECT_TRUE(ok_ok_exists());
    EXPECT_EQ(out.screens.size(), 1u);
}

TEST_F(BadInput, AnOrvanDatCutInsideItsSystemRecordFailsItsChecksum) {
    Outcome out = check(ALL_MODULES + "[[change]]\nfile = \"ORVAN.DAT\"\nsize = 200\n", "ESC");
    expect_report(out, " Error 57  Device I/O error", "ORVAN.DAT");
    EXPECT_TRUE(out.screens[0].shows(25, 1, "Disk Input/Output Error.  Press ESC for the menu."));
    EXPECT_FALSE(ok_ok_exists());
}

TEST_F(BadInput, ASystemRecordChangedOnDiskFailsItsChecksum) {
    Outcome out = check(ALL_MODULES + "[[change]]\nfile = \"ORVAN.DAT\"\nat = 200\ntext = \"#\"\n", "ESC");
    expect_report(out, " Error 57  Device I/O error", "ORVAN.DAT");
    EXPECT_FALSE(out.last().contains("Checking General Ledger Files"));  // no check ran
    EXPECT_FALSE(ok_ok_exists());
}

TEST_F(BadInput, ModuleFilesShorterThanOneRecordReadAsZeroBytes) {
    // the general-ledger date cut off: 0, period 0000, which no module's period is before
    Outcome out = check(ALL_MODULES + "[[change]]\nfile = \"GLCONTRL.DAT\"\nsize = 36\n"
                                      "[[change]]\nfile = \"APJRNL.DAT\"\nsize = 50\n"
                                      "[[change]]\nfile = \"BILLCAT.DAT\"\nsize = 34\n",
                        "ENTER ENTER ENTER");
    // BILLCAT.DAT's one short record is category 100 without its account, the others are gone
    EXPECT_TRUE(out.screens[0].shows(15, 4, " Billing Category 997, 998 or 999 is missing.  Press a key."));
    EXPECT_TRUE(out.screens[1].shows(17, 4, " Billing Category 100 does not have a GL number.  Press a key"));
    EXPECT_FALSE(ok_ok_exists());
}

TEST_F(BadInput, AGeneralLedgerDateThatIsNoDateStillGivesAPeriod) {
    // bytes 37-44 of blanks: a real of about 6D-154, whose text "6.0134...D-154" gives the period
    // "546.", which 8912 is not before
    Outcome out = check("modules = [\"GL\", \"PB\"]\n[[change]]\nfile = \"GLCONTRL.DAT\"\nat = 37\ntext = \"        \"\n");
    EXPECT_EQ(out.screens.size(), 1u);
    EXPECT_TRUE(ok_ok_exists());
}

TEST_F(BadInput, AnOkOkLineWithTrailingBlanks) {
    // the line is taken whole, its blanks centred with it: "C:\DATA\  ORVAN.DAT" is no file DOS
    // can open or make, and the directory, never checked, must not pass
    folder("DATA", ALL_MODULES);
    ok_ok({"C:\\DATA\\  "});
    Outcome out = run("ESC");
    EXPECT_EQ(out.status, 0) << out.err;
    const std::string checking = "Checking Orvan Files on C:\\DATA\\  ";
    EXPECT_TRUE(out.screens[0].shows(8, auditr_test::centred(checking), "Checking Orvan Files on C:\\DATA\\"))
        << out.screens[0].rows[7];
    expect_report(out, " Error 53  File not found", "ORVAN.DAT");
    EXPECT_FALSE(ok_ok_exists());
    expect_files_unchanged();
}

TEST_F(BadInput, ADirectoryThatDoesNotExist) {
    ok_ok({"C:\\NOWHERE\\"});
    Outcome out = run("ESC");
    expect_report(out, " Error 76  Path not found", "ORVAN.DAT");
    EXPECT_TRUE(out.screens[0].shows(25, 1, "Program or File missing.  Check installation instructions.  Press ESC for menu."));
    EXPECT_FALSE(ok_ok_exists());
}

TEST_F(BadInput, ADirectoryLongerThanTheScreenStartsInColumnOne) {
    std::string name = "LONGNAME/SECOND01/THIRD001/FOURTH01/FIFTH001/SIXTH001";
    std::string line = folder(name, "modules = [\"JT\"]\n");
    for (char& c : line)
        if (c == '/') c = '\\';
    ok_ok({line});
    Outcome out = run();
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_TRUE(out.last().shows(8, 1, "Checking Orvan Files on C:\\LONGNAME")) << out.last().rows[7];
    EXPECT_TRUE(ok_ok_exists());
}

}  // namespace
