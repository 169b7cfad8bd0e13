// The readiness checks of the modules of one data directory. They only read the module files;
// each failure is shown, waits for the operator and sets CHECK.STOP.
#include <algorithm>
#include <bit>
#include <cmath>

#include "auditr/auditr.h"
#include "common/basic.h"
#include "common/console.h"
#include "common/files.h"
#include "common/parmblock.h"
#include "common/startup.h"

namespace orvan {

namespace {

bool present(int module) { return au.MOD_FLAG[size_t(module)] == 1; }

// A module file of the data directory, opened for random access with FILE.NAME$ naming it; a
// missing file is created empty.
int open_module_file(const std::string& file_name, int record_length, const std::string& dos_name = "") {
    lib.FILE_NAME = file_name;
    int number = FREEFILE();
    // The path takes dos_name when one is given, while FILE.NAME$ still shows file_name.
    OPEN(FileMode::random, number, shared.DATADRV + (dos_name.empty() ? file_name : dos_name), record_length);
    return number;
}

// The result refers to what FIELD gives for the file, so callers copy the parts they need with MID
// before they read another record or close the file.
const std::string& get_record(int file, int32_t record) {
    GET(file, record);
    return FIELD(file);
}

// Integer division leaves out an incomplete record at the end: 300 bytes at length 128 count as 2.
int32_t whole_records(int file, int record_length) { return LOF(file) / record_length; }

// More than one record, or one whose first byte is not a zero byte.
bool holds_data(const std::string& file_name, int record_length) {
    int f = open_module_file(file_name, record_length);
    int32_t n = whole_records(f, record_length);
    // The count is tested first, so record 1 is read only when it is the sole record; an empty
    // file holds no data.
    bool holds = n > 1 || (n == 1 && get_record(f, 1)[0] != '\0');
    CLOSE(f);
    return holds;
}

// The 8-byte real at position (from 1) of a record.
double real_at(const std::string& record, int position) {
    uint64_t bits = 0;
    // The bytes are stored lowest first, so the loop starts at the highest: position 37 takes
    // indexes 43 down to 36.
    for (int i = 7; i >= 0; --i) bits = bits << 8 | uint8_t(record[size_t(position - 1 + i)]);
    return std::bit_cast<double>(bits);
}

std::string right(const std::string& text, size_t n) { return text.size() <= n ? text : text.substr(text.size() - n); }

// Year and month of a record's fields: the last two characters of the year, then the month.
std::string period_of(const std::string& file_name, int record_length, int month_at, int year_at) {
    int f = open_module_file(file_name, record_length);
    const std::string& r = get_record(f, 1);
    // Year before month makes periods comparable as text: year "1994" and month "07" give "9407",
    // which sorts after "9406".
    std::string period = right(MID(r, year_at, 4), 2) + MID(r, month_at, 2);
    CLOSE(f);
    return period;
}

// The CAT.REC entry of a category value, 0 for one outside 1-999 (no such category).
int32_t category_record(double value) {
    double n = round_even(value);
    // The range is tested on the rounded double before it becomes an index, so a huge value or one
    // that is no number gives 0 too.
    return n >= 1 && n <= CATEGORIES ? au.CAT_REC[size_t(n)] : 0;
}

void fail_with_press_any_key(int row, const std::string& text) {
    show_centred(row, text);
    show_centred(row + 1, "Press any key.");
    press_a_key_wait();
    au.CHECK_STOP = 1;
}

}  // namespace

void GL_CHECK() {
    // Of the checks here only this one clears CHECK.STOP, so it has to run before the others or it
    // would wipe out their failure.
    au.CHECK_STOP = 0;
    show_centred(10, "Checking General Ledger Files");
    // The periods are program-wide; without this reset a module absent here would keep the period
    // of the directory before.
    au.PB_PERIOD = au.MB_PERIOD = au.AR_PERIOD = au.AP_PERIOD = "0000";

    int f = open_module_file("GLCONTRL.DAT", 128);
    std::string date = number_text(real_at(get_record(f, 1), 37));
    CLOSE(f);
    // As a number the date loses the leading zero of its month: 70194 becomes "070194", and the
    // next line turns that into "9407".
    if (date.size() < 6) date = "0" + date;
    au.GL_PERIOD = right(date, 2) + date.substr(0, 2);

    if (present(mod::PB)) au.PB_PERIOD = period_of("PBCONTRL.DAT", 256, 221, 223);
    if (present(mod::MB)) au.MB_PERIOD = period_of("MBGLNUM.DAT", 256, 15, 17);
    if (present(mod::AR)) au.AR_PERIOD = period_of("ARDATE.DAT", 128, 1, 3);
    if (present(mod::AP)) {
        f = open_module_file("APACCTCN.DAT", 256);
        const std::string& r = get_record(f, 1);
        // The year field read here has two characters, so it is joined to the month without the
        // cut that period_of makes.
        au.AP_PERIOD = MID(r, 79, 2) + MID(r, 3, 2);
        CLOSE(f);
    }

    struct Ledger {
        int module;
        const std::string& period;
        const char* phrase;
    } ledgers[] = {
        {mod::PB, au.PB_PERIOD, " is After Production Billing Date "},
        {mod::MB, au.MB_PERIOD, " is After Media Billing Date "},
        {mod::AR, au.AR_PERIOD, " is After Accounts Receivable Date "},
        {mod::AP, au.AP_PERIOD, " is After Accounts Payable Date "},
    };
    for (const Ledger& l : ledgers) {
        // Text comparison: with GL at "9407" a ledger at "9406" fails, while "9407" or later
        // passes. The first one behind ends the check, so later ones in the table go unreported.
        if (!present(l.module) || !(l.period < au.GL_PERIOD)) continue;
        show_centred(12, "General Ledger Date " + au.GL_PERIOD + l.phrase + l.period + "!");
        show_centred(13, "Press any key.");
        press_a_key_wait();
        au.CHECK_STOP = 1;
        return;
    }
}

void AR_CHECK() {
    show_centred(12, "Checking Accounts Receivable Files");
    int f = open_module_file("ARACCTOT.DAT", 32);
    double total = 0;
    // Each 32-byte record holds two amounts as 16-character text; an empty file leaves the total
    // at 0.
    for (int32_t n = whole_records(f, 32), i = 1; i <= n; ++i) {
        const std::string& r = get_record(f, i);
        total += VAL(MID(r, 1, 16)) + VAL(MID(r, 17, 16));
    }
    CLOSE(f);
    // an amount beyond the range of a real added to its negative leaves a total that is no number;
    // such a ledger is not known to be closed
    if (!(total <= 0.001))
        fail_with_press_any_key(12, " ERROR A/R must be closed before converting. ARACCTOT has data.");
    else if (holds_data("ARCHARGE.DAT", 113))
        fail_with_press_any_key(12, " All A/R Charges must be posted before converting. ARCHARGE has data.");
    else if (holds_data("ARCREDIT.DAT", 77))
        fail_with_press_any_key(12, " All A/R Credits must be posted before converting. ARCREDIT has data.");
}

void PB_CHECK() {
    show_centred(11, "Checking Production Billing Files");
    // holds_data stands first, so PBTRINT.DAT is opened, and created if missing, even without the
    // TH module. A failure here returns before the categories are looked at.
    if (holds_data("PBTRINT.DAT", 30) && present(mod::TH)) {
        show_at(14, 4, "Time History Interface file must be posted. ");
        PRINT_LINE();
        PRINT("    Press any key.");
        line_input_wait();
        au.CHECK_STOP = 1;
        return;
    }

    // Entries left from an earlier directory would make missing categories look present.
    au.CAT_REC.fill(0);
    int control = open_module_file("PBCONTRL.DAT", 256);
    std::string markup = MID(get_record(control, 1), 28, 3);
    int categories = open_module_file("BILLCAT.DAT", 78, "billcat.DAT");
    // Record numbers start at 1, so 0 in CAT.REC can mean "no such category". When two records
    // carry the same category, the later one stays.
    for (int32_t i = 1; i <= CATEGORIES; ++i) {
        double value = VAL(MID(get_record(categories, i), 1, 3));
        double n = round_even(value);
        // a number beyond 999 (an exponent form) names no category this check knows
        if (value > 0 && n >= 1 && n <= CATEGORIES) au.CAT_REC[size_t(n)] = i;
    }
    // A blank markup field has the value 0, lies outside the range and so counts as missing.
    bool markup_missing = category_record(VAL(markup)) == 0;
    bool closing_missing = au.CAT_REC[997] == 0 || au.CAT_REC[998] == 0 || au.CAT_REC[999] == 0;
    std::string without_account;
    for (int32_t i = 1; i <= CATEGORIES; ++i) {
        const std::string& r = get_record(categories, i);
        if (!(VAL(MID(r, 1, 3)) > 0)) continue;
        std::string account = MID(r, 35, 7);
        // A field that is blank or starts with a zero byte is taken as account 0, which the next
        // line treats as no account.
        if (account[0] == '\0' || BLANK_TEST(account)) account = "0";
        // Each hit replaces the one before, so the message names the last category without an
        // account.
        if (VAL(account) == 0) without_account = MID(r, 1, 3);
    }
    CLOSE(control);
    CLOSE(categories);

    // The three findings are independent: each one that applies is shown and waited for in turn.
    if (markup_missing) {
        au.CHECK_STOP = 1;
        BEEP();
        show_at(13, 4, " Billing Category " + markup + " for markup is missing.  Press a key.");
        line_input_wait();
    }
    if (closing_missing) {
        au.CHECK_STOP = 1;
        BEEP();
        show_at(15, 4, " Billing Category 997, 998 or 999 is missing.  Press a key.");
        line_input_wait();
    }
    if (!without_account.empty()) {
        au.CHECK_STOP = 1;
        BEEP();
        show_at(17, 4, " Billing Category " + without_account + " does not have a GL number.  Press a key");
        line_input_wait();
        BEEP();
    }
}

void PR_CHECK() {
    show_centred(13, "Checking Profit Reporting Files");
    if (!holds_data("PRPOST.DAT", 48)) return;
    BEEP();
    show_at(15, 4, "Profit Reporting must be posted before conversion.");
    show_at(16, 4, " Press any key ...");
    line_input_wait();
    au.CHECK_STOP = 1;
}

// DIR.CHECK calls AP_JOURNAL_CHECK next even after a failure here, so that check must leave a
// CHECK.STOP already set alone.
void AP_INVOICE_CHECK() {
    show_centred(14, "Checking Accounts Payable Files");
    if (holds_data("APINVOIC.DAT", 640))
        fail_with_press_any_key(16, " All A/P invoices must be posted before converting. APINVOIC has data.");
}

void AP_JOURNAL_CHECK() {
    bool open_month = false;
    int f = open_module_file("APJRNL.DAT", 96);
    // At least one pass is made, so record 1 is read even when the file has no whole record.
    int32_t last = std::max<int32_t>(whole_records(f, 96), 1);
    // Index 82 is the 83rd byte of the record. One 'N' settles the answer and ends the loop; a
    // journal without any is read to its last whole record.
    for (int32_t i = 1; i <= last && !open_month; ++i) open_month = get_record(f, i)[82] == 'N';
    CLOSE(f);
    if (!open_month) return;
    BEEP();
    fail_with_press_any_key(16, "You must close the month in AP before conversion.");
}

}  // namespace orvan
