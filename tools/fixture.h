// Release-2 data folders for tests, the demo installation and `orvanpc fixture`: the system file
// ORVAN.DAT with its system record (the modules present and the module marks, scrambled as the
// data-file access writes it) and the module files AUDITR reads, with their fields. Left as they
// are, the settings make a folder that passes every check; a description states what differs.
//
// A description is TOML:
//
//   modules = ["PB", "GL", "AP"]   # present: PB MB AR TH PR AP GL JT MO JE (MOD.PRESENT$ 1-10)
//   marks = ["PB", "GL"]           # installed: the module table's codes (QX PB ... JE QP CV);
//                                  # default: the modules present
//   key = 90                       # the system record's scramble key, 1-255
//
//   [GL]                           # GLCONTRL.DAT
//   date = 123189                  #   month, day, two-digit year as one number
//   [PB]                           # PBCONTRL.DAT, BILLCAT.DAT, PBTRINT.DAT
//   month = "12"
//   year = "1989"
//   markup = "100"                 #   the markup billing category
//   categories = [["100", "4000100"], ["997", "4000997"]]   # BILLCAT.DAT: number, account
//   interface = 0                  #   PBTRINT.DAT: records holding data
//   [MB]                           # MBGLNUM.DAT: month, year
//   [AR]                           # ARDATE.DAT, ARACCTOT.DAT, ARCHARGE.DAT, ARCREDIT.DAT
//   month = "12"
//   year = "1989"
//   totals = [["100.00", "-100.00"]]   # ARACCTOT.DAT: two amounts a record
//   charges = 0
//   credits = 0
//   [PR]                           # PRPOST.DAT
//   posted = 0
//   [AP]                           # APACCTCN.DAT, APINVOIC.DAT, APJRNL.DAT
//   month = "12"
//   year = "89"
//   invoices = 0
//   journal = 0                    #   APJRNL.DAT: its records, all of closed months
//   open_month_at = 0              #   the record (from 1) whose month is open ("N")
//
//   [[change]]                     # afterwards, a written file changed on disk:
//   file = "ORVAN.DAT"
//   at = 200                       #   bytes put at a position (from 1) ...
//   text = "X"                     #   ... as text, or byte = 255
//   [[change]]
//   file = "GLCONTRL.DAT"
//   size = 50                      #   or the file cut (or grown with zero bytes) to a length
//
// The files of a module are written when the module is present or its section is given.
#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fixture {

struct Period {
    std::string month = "12";
    std::string year = "1989";
};

struct Change {
    std::string file;
    int64_t at = 0;                 // with bytes
    std::string bytes;
    std::optional<int64_t> size;    // or a new length
};

struct DataFolder {
    std::vector<std::string> modules;
    std::optional<std::vector<std::string>> marks;
    std::optional<int> key;

    double gl_date = 123189;

    Period pb;
    std::string markup = "100";
    std::vector<std::pair<std::string, std::string>> categories = {
        {"100", "4000100"}, {"997", "4000997"}, {"998", "4000998"}, {"999", "4000999"}};
    int pb_interface = 0;

    Period mb, ar;
    std::vector<std::pair<std::string, std::string>> ar_totals = {{"0.00", "0.00"}};
    int ar_charges = 0, ar_credits = 0;

    int pr_posted = 0;

    Period ap{"12", "89"};
    int ap_invoices = 0;
    int64_t ap_journal = 0;
    int64_t ap_open_month_at = 0;

    std::vector<std::string> sections;  // modules whose section the description gives
    std::vector<Change> changes;
};

// A description that cannot be read: the line (0 when none applies) and the reason.
struct DescriptionError : std::runtime_error {
    int line;
    DescriptionError(int l, const std::string& reason) : std::runtime_error(reason), line(l) {}
};

DataFolder parse_description(const std::string& toml_text);

// The module codes of MOD.PRESENT$ (rows 1-10) and of the module table (rows 0-12).
const std::vector<std::string>& present_codes();
const std::vector<std::string>& table_codes();

// The system record as it is before scrambling.
std::string system_record(const DataFolder& folder);

// Writes the folder's files into host_dir (made when missing); returns their names in the order
// written. Throws std::runtime_error when a file cannot be written.
std::vector<std::string> write_data_folder(const std::string& host_dir, const DataFolder& folder);

// ORVAN.DAT in readable form: each record's key, checksum and state; the system record's modules
// and marks; a partial last record.
std::string dump_orvan_dat(const std::string& host_file);

}  // namespace fixture
