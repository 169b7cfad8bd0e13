// AUDITR's driver: the directories of OK.OK in turn, what stops them, and OK.OK kept or deleted.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/auditr/scenario_fixture.h"

namespace {

using auditr_test::AuditrScenario;
using auditr_test::centred;

// The tests that need a directory to pass build it from this description, so it must stay one that
// no check objects to.
const std::string ALL_MODULES = "modules = [\"PB\", \"MB\", \"AR\", \"TH\", \"PR\", \"AP\", \"GL\"]\n";
// The two spaces after the full stop are part of the compared text and of its length: 41
// characters, so centred() gives 40 - 20.5, floored to column 19.
const std::string EMPTY = "ORVAN.DAT is an Empty file.  Press a key.";

std::string checking(const std::string& dir) { return "Checking Orvan Files on " + dir; }

TEST_F(AuditrScenario, EveryCheckPassingKeepsOkOk) {
    std::string dir = folder("CLEAN", ALL_MODULES);
    ok_ok({dir});
    auto out = run();
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_TRUE(ok_ok_exists());
    const auto& s = out.last();
    // Screen rows count from 1 in shows() but from 0 in rows, so row 8 is printed on failure as
    // rows[7].
    EXPECT_TRUE(s.shows(8, centred(checking(dir)), checking(dir))) << s.rows[7];
    struct Heading {
        int row;
        std::string text;
    } headings[] = {{10, "Checking General Ledger Files"},      {11, "Checking Production Billing Files"},
                    {12, "Checking Accounts Receivable Files"}, {13, "Checking Profit Reporting Files"},
                    {14, "Checking Accounts Payable Files"}};
    for (const auto& h : headings)
        EXPECT_TRUE(s.shows(h.row, centred(h.text), h.text)) << h.row << ": " << s.rows[size_t(h.row - 1)];
    EXPECT_EQ(out.beeps(), 0);
    EXPECT_EQ(out.events.back(), "exit 0");
    // This compares the module files folder() recorded. OK.OK is not among them, which is why it
    // has its own check above.
    expect_files_unchanged();
}

TEST_F(AuditrScenario, EveryDirectoryIsExaminedWhileTheyPass) {
    // TWO leaves out PB on purpose: a Production Billing heading on the last screen could then
    // only be a leftover from ONE.
    std::string one = folder("ONE", ALL_MODULES), two = folder("TWO", "modules = [\"GL\", \"AR\"]\n");
    ok_ok({one, two});
    auto out = run();
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_TRUE(ok_ok_exists());
    // the second directory's line replaces the first's; rows 8-14 were blanked for it
    const auto& s = out.last();
    EXPECT_TRUE(s.shows(8, centred(checking(two)), checking(two))) << s.rows[7];
    EXPECT_FALSE(s.contains("Checking Production Billing Files"));
    EXPECT_TRUE(s.contains("Checking Accounts Receivable Files"));
}

TEST_F(AuditrScenario, AnOkOkWithNoLinesExaminesNothingAndStays) {
    // An OK.OK without lines is still a file, unlike in the next test, where ok_ok() is not called
    // at all.
    ok_ok({});
    auto out = run();
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_TRUE(ok_ok_exists());
    EXPECT_FALSE(out.last().contains("Checking"));
}

TEST_F(AuditrScenario, AMissingOkOkGoesToTheErrorTrap) {
    auto out = run("{expect 24 \"File OK.OK\"} ESC");
    EXPECT_EQ(out.status, 0) << out.err << out.out;
    // ASSERT ends the test here if the count is wrong, because screens[0] is indexed next. The
    // first screen is the one shown at the key wait, the second the one at the end.
    ASSERT_EQ(out.screens.size(), 2u);
    const auto& report = out.screens[0];
    EXPECT_TRUE(report.shows(23, 1, " Error 53  File not found"));
    EXPECT_TRUE(report.shows(25, 1, "Program or File missing.  Check installation instructions.  Press ESC for menu."));
    EXPECT_FALSE(ok_ok_exists());  // AUDITR never makes one
    // The exit code of AUDITR is read from the events. The status of the run was 0 above even so,
    // so a test has to check both.
    EXPECT_EQ(out.events.back(), "exit 1");
}

TEST_F(AuditrScenario, TheFirstFailingDirectoryStopsTheRunAndOkOkIsDeleted) {
    // The failing directory comes first, so any line about CLEAN on the last screen would mean
    // that the run went on after the failure.
    std::string empty = folder("EMPTY", "modules = []\n"), clean = folder("CLEAN", ALL_MODULES);
    ok_ok({empty, clean});
    auto out = run("SPACE");
    EXPECT_EQ(out.status, 0) << out.err << out.out;
    ASSERT_EQ(out.screens.size(), 2u);
    const auto& waiting = out.screens[0];
    EXPECT_TRUE(waiting.shows(10, centred(EMPTY), EMPTY)) << waiting.rows[9];
    EXPECT_EQ(out.beeps(), 3);  // two before the message, one after the key
    EXPECT_FALSE(out.last().contains(checking(clean)));
    EXPECT_FALSE(ok_ok_exists());
    EXPECT_EQ(out.events.back(), "exit 0");
}

TEST_F(AuditrScenario, AFailureAfterPassingDirectoriesDeletesOkOk) {
    // The order is the reverse of the test before: a directory that has already passed must not
    // save OK.OK when a later one fails.
    std::string clean = folder("CLEAN", ALL_MODULES), empty = folder("EMPTY", "modules = []\n");
    ok_ok({clean, empty});
    auto out = run("SPACE");
    EXPECT_TRUE(out.screens[0].contains(checking(empty)));
    EXPECT_FALSE(ok_ok_exists());
}

TEST_F(AuditrScenario, ADirectoryWithoutOrvanDatIsAnEmptyFile) {
    // The directory is made directly on the host because folder() would have the fixture builder
    // fill it. Its OK.OK line therefore needs the closing backslash written by hand.
    std::filesystem::create_directories(m.host("C:\\NODAT"));
    ok_ok({"C:\\NODAT\\"});
    auto out = run("SPACE");
    EXPECT_TRUE(out.screens[0].shows(10, centred(EMPTY), EMPTY));
    EXPECT_TRUE(m.exists("C:\\NODAT\\ORVAN.DAT"));  // opening made it, empty
    EXPECT_EQ(m.read("C:\\NODAT\\ORVAN.DAT"), "");
    EXPECT_FALSE(ok_ok_exists());
}

TEST_F(AuditrScenario, ModulesThatNoCheckCoversPass) {
    ok_ok({folder("JT", "modules = [\"JT\"]\n"), folder("THMO", "modules = [\"TH\", \"MO\", \"JE\"]\n")});
    auto out = run();
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_TRUE(ok_ok_exists());
    // Rows 10 to 17 take in the heading rows 10 to 14 and the rows 16 and 17, where a failed check
    // puts its message and key prompt, so neither a heading nor a complaint can slip by.
    for (int row = 10; row <= 17; ++row) EXPECT_EQ(out.last().rows[size_t(row - 1)], "") << row;
}

TEST_F(AuditrScenario, AFailingGeneralLedgerCheckStopsTheOtherChecks) {
    // Only the month of PB is set, which gives the 8911 in the message. The 8912 of the General
    // Ledger comes from the builder without being described.
    ok_ok({folder("GLPB", "modules = [\"GL\", \"PB\", \"AR\"]\n[PB]\nmonth = \"11\"\n")});
    auto out = run("SPACE");
    const auto& s = out.screens[0];
    EXPECT_TRUE(s.contains("General Ledger Date 8912 is After Production Billing Date 8911!"));
    // GL is checked before PB and AR, so their headings, on rows 11 and 12 of a passing run, must
    // be absent even after the key is pressed.
    EXPECT_FALSE(out.last().contains("Checking Production Billing Files"));
    EXPECT_FALSE(out.last().contains("Checking Accounts Receivable Files"));
    EXPECT_FALSE(ok_ok_exists());
}

TEST_F(AuditrScenario, OkOkBeyondTenLinesStillDeletedWhenTheLastFails) {
    std::vector<std::string> lines;
    // This makes eleven directories: D0 to D9 pass because no check covers JT, and D10, which is
    // lines[10], has no modules and fails.
    for (int i = 0; i < 11; ++i) lines.push_back(folder("D" + std::to_string(i), i < 10 ? "modules = [\"JT\"]\n" : "modules = []\n"));
    ok_ok(lines);
    auto out = run("SPACE");
    EXPECT_TRUE(out.screens[0].contains(checking(lines[10])));
    EXPECT_FALSE(ok_ok_exists());
}

TEST_F(AuditrScenario, AnErrorWhileCheckingDeletesOkOkSoTheConversionStops) {
    // a directory that does not exist: the system file cannot be opened there
    ok_ok({folder("CLEAN", ALL_MODULES), "C:\\NOWHERE\\"});
    // The script presses ESC once row 24 names ORVAN.DAT, so the error must be reported for that
    // file and not for OK.OK.
    auto out = run("{expect 24 \"File ORVAN.DAT\"} ESC");
    EXPECT_EQ(out.status, 0) << out.err << out.out;
    EXPECT_TRUE(out.screens[0].shows(23, 1, " Error 76  Path not found")) << out.screens[0].rows[22];
    EXPECT_FALSE(ok_ok_exists());
    EXPECT_FALSE(m.exists("C:\\NOWHERE"));
    // An error ends with exit 1, while a failed check ends with exit 0. OK.OK is deleted in both
    // cases, so its absence is what tells the caller to stop.
    EXPECT_EQ(out.events.back(), "exit 1");
    expect_files_unchanged();
}

}  // namespace

namespace {

// The attribute bytes (two hex digits each) of row (from 1), columns from and to (from 1), as
// `orvanpc screen --attrs` prints them after the run.
std::string attributes(const std::string& screen, int row, int from, int to) {
    std::istringstream lines(screen);
    std::string line;
    for (int n = 1; n <= 25 + row && std::getline(lines, line); ++n)
        if (n == 25 + row) return line.substr(size_t(2 * (from - 1)), size_t(2 * (to - from + 1)));
    return "";
}

std::string repeated(const std::string& hex, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += hex;
    return out;
}

TEST_F(AuditrScenario, MessagesAreBrightWhiteOnBlackAndKeysTypedAheadDoNotAnswerThem) {
    // The leading space counts in centring: 70 characters start in column 5, with the space itself
    // there.
    const std::string invoices = " All A/P invoices must be posted before converting. APINVOIC has data.";
    ok_ok({folder("AP", "modules = [\"AP\"]\n[AP]\ninvoices = 1\n")});
    // The x and ENTER are typed before the message appears. If they answered it, the run would not
    // be waiting for SPACE with the message on screen.
    auto out = run("{typeahead \"x\" ENTER} SPACE");
    EXPECT_EQ(out.status, 0) << out.err << out.out;
    ASSERT_EQ(out.screens.size(), 2u) << "a key typed before the message answered it";
    EXPECT_EQ(out.screens[0].before, "SPACE");
    EXPECT_TRUE(out.screens[0].shows(16, centred(invoices), invoices));

    auto screen = testing_support::orvanpc({"screen", "--attrs"}, m.folder());
    ASSERT_EQ(screen.status, 0) << screen.err;
    // In a text attribute the high digit is the background, 0 for black, and the low digit the
    // foreground, F for bright white.
    const std::string bright_white = "0F";
    for (int row = 8; row <= 14; ++row)  // the blanked rows, headings included
        EXPECT_EQ(attributes(screen.out, row, 4, 72), repeated(bright_white, 69)) << "row " << row;
    int from = centred(invoices);
    EXPECT_EQ(attributes(screen.out, 16, from, from + int(invoices.size()) - 1), repeated(bright_white, int(invoices.size())));
    from = centred("Press any key.");
    // The prompt has 14 characters, so it covers columns 33 to 46, and from + 13 is its last
    // column.
    EXPECT_EQ(attributes(screen.out, 17, from, from + 13), repeated(bright_white, 14));
    EXPECT_EQ(attributes(screen.out, 8, 1, 3), "070707");  // AUDITR writes only where it shows something
}

}  // namespace
