// The per-module checks, each passing and failing, with their messages at their rows and columns
// and the waits between them.
#include <gtest/gtest.h>

#include "tests/auditr/scenario_fixture.h"

namespace {

using auditr_test::AuditrScenario;
using auditr_test::centred;
using auditr_test::Outcome;

// The wait line of the centred failures; the time-history and profit-reporting checks word or
// place theirs differently.
const std::string PRESS_ANY_KEY = "Press any key.";

class Checks : public AuditrScenario {
protected:
    // A screen is kept before each key and one at the end, so exactly one screen means that AUDITR
    // never waited.
    void expect_passed(const Outcome& out) {
        EXPECT_TRUE(ok_ok_exists());
        EXPECT_EQ(out.beeps(), 0);
        EXPECT_EQ(out.screens.size(), 1u) << "waited for a key";
    }
    // A failure shown centred on row, "Press any key." below it, one key to go on.
    void expect_centred_failure(const Outcome& out, int row, const std::string& text) {
        // The failure needs at least the screen before the key and the final one. A failed ASSERT
        // leaves only this helper, not the test that called it.
        ASSERT_GE(out.screens.size(), 2u);
        const auto& s = out.screens[0];
        // Screen rows count from 1 but the rows array from 0, so the text printed on a mismatch
        // comes from rows[row - 1].
        EXPECT_TRUE(s.shows(row, centred(text), text)) << "row " << row << ": " << s.rows[size_t(row - 1)];
        EXPECT_TRUE(s.shows(row + 1, centred(PRESS_ANY_KEY), PRESS_ANY_KEY)) << s.rows[size_t(row)];
        EXPECT_FALSE(ok_ok_exists());
    }
};

// Periods are compared as year and month, YYMM. Where a case leaves out a month or year the
// fixture supplies December 1989, so giving only month 06 yields 8906 and only year 1988 yields
// 8812. Four-digit and two-digit years must give the same form.
TEST_F(Checks, GeneralLedgerDateAfterAModulesDate) {
    struct Case {
        std::string description, message;
    } cases[] = {
        {"modules = [\"GL\", \"PB\"]\n[PB]\nmonth = \"11\"\nyear = \"1989\"\n",
         "General Ledger Date 8912 is After Production Billing Date 8911!"},
        {"modules = [\"GL\", \"MB\"]\n[MB]\nmonth = \"06\"\n", "General Ledger Date 8912 is After Media Billing Date 8906!"},
        {"modules = [\"GL\", \"AR\"]\n[AR]\nyear = \"1988\"\n",
         "General Ledger Date 8912 is After Accounts Receivable Date 8812!"},
        {"modules = [\"GL\", \"AP\"]\n[AP]\nmonth = \"11\"\nyear = \"89\"\n",
         "General Ledger Date 8912 is After Accounts Payable Date 8911!"},
        // a five-digit date gets its leading zero: 10190 is 1 January 1990
        {"modules = [\"GL\", \"PB\"]\n[GL]\ndate = 10190\n", "General Ledger Date 9001 is After Production Billing Date 8912!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // One key is enough for each case, since the comparison stops at a single message.
        Outcome out = check(c.description, "SPACE");
        expect_centred_failure(out, 12, c.message);
        EXPECT_TRUE(out.screens[0].shows(10, centred("Checking General Ledger Files"), "Checking General Ledger Files"));
    }
}

// Production Billing keeps 8912 and passes. Accounts Receivable at 8910 is reported although
// Accounts Payable at 8909 is earlier still: the order of the modules decides, not the oldest
// date.
TEST_F(Checks, TheFirstEarlierModuleIsTheOneReported) {
    Outcome out = check("modules = [\"GL\", \"PB\", \"AR\", \"AP\"]\n[AR]\nmonth = \"10\"\n[AP]\nmonth = \"09\"\n", "SPACE");
    expect_centred_failure(out, 12, "General Ledger Date 8912 is After Accounts Receivable Date 8910!");
    EXPECT_EQ(out.screens.size(), 2u);  // one failure, one wait
}

// Production Billing at 9001 is later than 8912 although its month is smaller, so the year must
// weigh first. The other modules are equal to the ledger's period, Accounts Payable through a
// two-digit year.
TEST_F(Checks, EqualAndLaterPeriodsPass) {
    expect_passed(check("modules = [\"GL\", \"PB\", \"MB\", \"AR\", \"AP\"]\n"
                        "[PB]\nmonth = \"01\"\nyear = \"1990\"\n[AP]\nmonth = \"12\"\nyear = \"89\"\n"));
}

TEST_F(Checks, AccountsReceivableTotals) {
    expect_passed(check("modules = [\"AR\"]\n[AR]\ntotals = [[\"100.00\", \"-100.00\"], [\"25\", \"-25.00\"]]\n"));
    expect_passed(check("modules = [\"AR\"]\n[AR]\ntotals = [[\"-5.00\", \"0\"]]\n"));  // below zero passes
    expect_passed(check("modules = [\"AR\"]\n[AR]\ntotals = [[\"ABC\", \"N/A\"]]\n"));  // no number counts 0
    // The two amounts leave 0.01, the smallest positive remainder in cents, and that already
    // fails.
    expect_centred_failure(check("modules = [\"AR\"]\n[AR]\ntotals = [[\"100.00\", \"-99.99\"]]\n", "SPACE"), 12,
                           " ERROR A/R must be closed before converting. ARACCTOT has data.");
    // amounts too large for a real: their sum is no number, which does not pass as zero
    expect_centred_failure(check("modules = [\"AR\"]\n[AR]\ntotals = [[\"1E400\", \"-1E400\"]]\n", "SPACE"), 12,
                           " ERROR A/R must be closed before converting. ARACCTOT has data.");
}

TEST_F(Checks, AccountsReceivableChargesAndCredits) {
    // a single record that begins with a zero byte holds no data
    expect_passed(check("modules = [\"AR\"]\n[AR]\ncharges = 1\n[[change]]\nfile = \"ARCHARGE.DAT\"\nat = 1\nbyte = 0\n"));
    // With two records the zero byte at the start of the first no longer excuses the file.
    expect_centred_failure(check("modules = [\"AR\"]\n[AR]\ncharges = 2\n"
                                 "[[change]]\nfile = \"ARCHARGE.DAT\"\nat = 1\nbyte = 0\n",
                                 "SPACE"),
                           12, " All A/R Charges must be posted before converting. ARCHARGE has data.");
    // A single credit record is enough to fail when its first byte is left as the fixture writes
    // it.
    expect_centred_failure(check("modules = [\"AR\"]\n[AR]\ncredits = 1\n", "SPACE"), 12,
                           " All A/R Credits must be posted before converting. ARCREDIT has data.");
}

TEST_F(Checks, TimeHistoryInterfaceWaitsForALine) {
    // Five letters and ENTER make six keys. The letters do not end the wait, which tells a line
    // input from a wait for any key.
    Outcome out = check("modules = [\"PB\", \"TH\"]\n[PB]\ninterface = 1\n", "\"typed\" ENTER");
    ASSERT_EQ(out.screens.size(), 7u);  // a screen before each of the six keys, one at the end
    const auto& s = out.screens[0];
    EXPECT_TRUE(s.shows(14, 4, "Time History Interface file must be posted.")) << s.rows[13];
    // The whole row is compared, so its indent and the absence of further text are checked too.
    EXPECT_EQ(s.rows[14], "    Press any key.");
    EXPECT_EQ(out.last().rows[14], "    Press any key.typed");  // the line input echoes, nothing more
    EXPECT_FALSE(ok_ok_exists());
    // without Time History the interface file does not count
    expect_passed(check("modules = [\"PB\"]\n[PB]\ninterface = 3\n"));
}

// Categories 997 and 998 are present, so the lack of 999 alone must bring up the message.
TEST_F(Checks, ABillingCategoryMissing) {
    Outcome out = check("modules = [\"PB\"]\n[PB]\ncategories = [[\"100\", \"4000100\"], [\"997\", \"1\"], [\"998\", \"1\"]]\n",
                        "ENTER");
    ASSERT_EQ(out.screens.size(), 2u);
    EXPECT_TRUE(out.screens[0].shows(15, 4, " Billing Category 997, 998 or 999 is missing.  Press a key."));
    EXPECT_EQ(out.beeps(), 1);
    EXPECT_FALSE(ok_ok_exists());
}

// Three faults at once: markup category 150 is not in the table, 999 is absent, and category 7 has
// a blank account. Each screen must show its own message and not yet the next one, which proves
// the separate waits.
TEST_F(Checks, AllThreeCategoryMessagesEachWaitForEnter) {
    Outcome out = check("modules = [\"PB\"]\n[PB]\nmarkup = \"150\"\n"
                        "categories = [[\"100\", \"4000100\"], [\"  7\", \"       \"], [\"997\", \"1\"], [\"998\", \"1\"]]\n",
                        "ENTER ENTER ENTER");
    ASSERT_EQ(out.screens.size(), 4u);
    const std::string markup = " Billing Category 150 for markup is missing.  Press a key.";
    const std::string closing = " Billing Category 997, 998 or 999 is missing.  Press a key.";
    // The category is shown in its three-character field, so the blanks before the 7 belong to the
    // expected text.
    const std::string account = " Billing Category   7 does not have a GL number.  Press a key";
    EXPECT_TRUE(out.screens[0].shows(13, 4, markup)) << out.screens[0].rows[12];
    EXPECT_FALSE(out.screens[0].contains(closing));
    EXPECT_TRUE(out.screens[1].shows(15, 4, closing));
    EXPECT_FALSE(out.screens[1].contains(account));
    EXPECT_TRUE(out.screens[2].shows(17, 4, account)) << out.screens[2].rows[16];
    EXPECT_EQ(out.beeps(), 4);  // one per message, one after the last
    EXPECT_FALSE(ok_ok_exists());
}

// Category 200 has an account of zeros and 300 an empty one, yet the message names 300. The three
// closing categories are present, so this message is already on the first screen.
TEST_F(Checks, TheLastCategoryWithoutAccountIsReported) {
    Outcome out = check("modules = [\"PB\"]\n[PB]\ncategories = [[\"100\", \"4000100\"], [\"200\", \"0000000\"], "
                        "[\"300\", \"\"], [\"997\", \"1\"], [\"998\", \"1\"], [\"999\", \"1\"]]\n",
                        "ENTER");
    EXPECT_TRUE(out.screens[0].shows(17, 4, " Billing Category 300 does not have a GL number.  Press a key"));
}

TEST_F(Checks, ACategoryAboveNineHundredNinetyNineIsNoCategory) {
    // "1E4" reads as 10000: no category of the table, and nothing else disturbed
    expect_passed(check("modules = [\"PB\"]\n[PB]\ncategories = [[\"1E4\", \"4001000\"], [\"100\", \"1\"], "
                        "[\"997\", \"1\"], [\"998\", \"1\"], [\"999\", \"1\"]]\n"));
    // The message repeats the markup category as it was typed, "1E4", not as the number 10000.
    Outcome out = check("modules = [\"PB\"]\n[PB]\nmarkup = \"1E4\"\n", "ENTER");
    EXPECT_TRUE(out.screens[0].shows(13, 4, " Billing Category 1E4 for markup is missing.  Press a key."));
}

TEST_F(Checks, ProfitReportingPostings) {
    Outcome out = check("modules = [\"PR\"]\n[PR]\nposted = 2\n", "ENTER");
    ASSERT_EQ(out.screens.size(), 2u);
    EXPECT_TRUE(out.screens[0].shows(13, centred("Checking Profit Reporting Files"), "Checking Profit Reporting Files"));
    EXPECT_TRUE(out.screens[0].shows(15, 4, "Profit Reporting must be posted before conversion."));
    // This wait line ends in " ..." and is not centred, so PRESS_ANY_KEY does not fit here.
    EXPECT_EQ(out.screens[0].rows[15], "    Press any key ...");
    EXPECT_EQ(out.beeps(), 1);
    EXPECT_FALSE(ok_ok_exists());
    // Without the posted setting the same module passes, so the failure above comes from the
    // postings.
    expect_passed(check("modules = [\"PR\"]\n"));
}

// Both faults are present and are reported one after the other on row 16, the month message taking
// the place of the invoice message after the first key.
TEST_F(Checks, AccountsPayableInvoicesThenTheJournal) {
    const std::string invoices = " All A/P invoices must be posted before converting. APINVOIC has data.";
    const std::string month = "You must close the month in AP before conversion.";
    Outcome out = check("modules = [\"AP\"]\n[AP]\ninvoices = 1\njournal = 5\nopen_month_at = 4\n", "SPACE SPACE");
    ASSERT_EQ(out.screens.size(), 3u);
    EXPECT_TRUE(out.screens[0].shows(16, centred(invoices), invoices)) << out.screens[0].rows[15];
    EXPECT_TRUE(out.screens[0].shows(17, centred(PRESS_ANY_KEY), PRESS_ANY_KEY));
    EXPECT_FALSE(out.screens[0].contains(month));
    EXPECT_TRUE(out.screens[1].shows(16, centred(month), month)) << out.screens[1].rows[15];
    EXPECT_EQ(out.beeps(), 1);
    EXPECT_FALSE(ok_ok_exists());

    // The open month sits in the last of three journal records, so the search has to reach the end
    // of the file.
    out = check("modules = [\"AP\"]\n[AP]\njournal = 3\nopen_month_at = 3\n", "SPACE");
    expect_centred_failure(out, 16, month);
    // A long journal without an open month passes: the number of records alone is no fault.
    expect_passed(check("modules = [\"AP\"]\n[AP]\njournal = 200\n"));
}

// Profit Reporting is given a posting that would fail as well. Its heading must still not appear,
// which shows that the check was never begun rather than passed in silence.
TEST_F(Checks, AFailureInOneModuleStopsTheModulesAfterIt) {
    Outcome out = check("modules = [\"PB\", \"AR\", \"PR\", \"AP\"]\n[AR]\ncredits = 1\n[PR]\nposted = 1\n", "SPACE");
    ASSERT_EQ(out.screens.size(), 2u);  // only the A/R failure waited
    EXPECT_TRUE(out.screens[0].contains(" All A/R Credits must be posted before converting. ARCREDIT has data."));
    EXPECT_FALSE(out.last().contains("Checking Profit Reporting Files"));
    EXPECT_FALSE(out.last().contains("Checking Accounts Payable Files"));
}

}  // namespace
