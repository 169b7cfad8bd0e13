/*
 * Turns a TOML description of a data folder into the data files it stands for, and prints an
 * ORVAN.DAT back as readable text. parse_description checks each key and value and fills a
 * DataFolder, which write_data_folder then only reads: it lays out fixed-length records, scrambles
 * the system record and applies the requested changes last. The two code lists tie the halves
 * together, since system_record and dump_orvan_dat both take a module's place in the record from
 * its index there. A bad description throws DescriptionError with a line number, a host file that
 * cannot be opened throws std::runtime_error.
 */
#include "tools/fixture.h"

#include <toml++/toml.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/datafile.h"
#include "disklib/module_table.h"
#include "pc/text.h"
#include "pc/toml_reader.h"

namespace fs = std::filesystem;

namespace fixture {

namespace {

constexpr size_t RECORD = orvan::SYSTEM_RECORD_LENGTH;

// Text put left-justified into bytes from position (from 1) of a record, width bytes.
void put(std::string& record, size_t position, size_t width, const std::string& text) {
    // Text longer than the field is cut and shorter text is padded with blanks, so exactly width
    // bytes are replaced and the record keeps its length. That holds only while the field lies
    // wholly inside the record; past its end, replace would make the record longer.
    std::string field = text.substr(0, width);
    field.resize(width, ' ');
    record.replace(position - 1, width, field);
}

std::string blank(size_t length) { return std::string(length, ' '); }

// count records of length, each beginning with what and its number.
std::string data_records(int64_t count, size_t length, const std::string& what) {
    // A count of 0 gives an empty string, and so a data file of zero bytes rather than no file.
    std::string out;
    for (int64_t i = 1; i <= count; ++i) {
        std::string r = blank(length);
        put(r, 1, length, what + " " + std::to_string(i));
        out += r;
    }
    return out;
}

// An 8-byte real as the package stores one: IEEE double, low byte first.
std::string double_bytes(double value) {
    uint64_t bits = std::bit_cast<uint64_t>(value);
    std::string r(8, '\0');
    // Shifting the bits out makes the order independent of the host's own: 1.0 is
    // 3FF0000000000000h and gives six zero bytes, then F0h, 3Fh.
    for (char& b : r) b = char(bits & 0xFF), bits >>= 8;
    return r;
}

bool has(const std::vector<std::string>& list, const std::string& code) {
    return std::find(list.begin(), list.end(), code) != list.end();
}

// The reader of a description: every key known, every value of its type.
struct Reader {
    // The line comes from the node passed in, so callers hand over the innermost node at fault,
    // such as one element of a list, to point at the right line.
    [[noreturn]] static void fail(const toml::node& n, const std::string& reason) {
        throw DescriptionError(int(n.source().begin.line), reason);
    }
    static std::string text(const toml::node& n, const std::string& name) {
        // value_exact does no conversion: a number where a text belongs, such as month = 5 instead
        // of "05", is refused.
        auto v = n.value_exact<std::string>();
        if (!v) fail(n, name + " must be a text");
        return *v;
    }
    static int64_t integer(const toml::node& n, const std::string& name, int64_t lo, int64_t hi) {
        // A value written with a decimal point is refused too, even 3.0. Both bounds are allowed
        // values, and the callers' bounds are what make their later casts to int or char fit.
        auto v = n.value_exact<int64_t>();
        if (!v) fail(n, name + " must be a whole number");
        if (*v < lo || *v > hi) fail(n, name + " must be " + std::to_string(lo) + " to " + std::to_string(hi));
        return *v;
    }
    static double number(const toml::node& n, const std::string& name) {
        // The integer is tried first because TOML reads 5 as an integer and 5.0 as a float, and
        // the exact test for a double would refuse the former.
        if (auto i = n.value_exact<int64_t>()) return double(*i);
        if (auto d = n.value_exact<double>()) return *d;
        fail(n, name + " must be a number");
    }
    static std::vector<std::string> codes(const toml::node& n, const std::string& name, const std::vector<std::string>& known) {
        const toml::array* a = n.as_array();
        if (!a) fail(n, name + " must be a list of module codes");
        std::vector<std::string> out;
        // An empty list is accepted. A code given twice stays twice, which changes nothing because
        // the lists are only asked whether they hold a code.
        for (const toml::node& e : *a) {
            std::string code = text(e, name);
            if (!has(known, code)) fail(e, name + ": \"" + code + "\" is no module code here");
            out.push_back(code);
        }
        return out;
    }
    static std::vector<std::pair<std::string, std::string>> pairs(const toml::node& n, const std::string& name) {
        const toml::array* a = n.as_array();
        if (!a) fail(n, name + " must be a list of pairs of texts");
        std::vector<std::pair<std::string, std::string>> out;
        for (const toml::node& e : *a) {
            const toml::array* p = e.as_array();
            if (!p || p->size() != 2) fail(e, name + ": each entry must be a pair of texts, [\"a\", \"b\"]");
            out.emplace_back(text(*p->get(0), name), text(*p->get(1), name));
        }
        return out;
    }
    // Other keys are passed over silently, so callers send only month and year here and report the
    // unknown ones themselves.
    static void period(const std::string& key, const toml::node& v, Period& p, const std::string& where) {
        if (key == "month") p.month = text(v, where + " month");
        else if (key == "year") p.year = text(v, where + " year");
    }
    static void unknown(const toml::node& n, const std::string& key, const std::string& where) {
        fail(n, "unknown key " + key + (where.empty() ? "" : " in " + where));
    }
};

void read_section(const std::string& code, const toml::table& t, DataFolder& f) {
    using R = Reader;
    std::string where = "[" + code + "]";
    // Section and key are tested together, so a key that belongs to another section, such as
    // markup under [GL], falls through to the unknown-key error. Keys not given leave the
    // DataFolder's values as they were.
    for (auto&& [k, v] : t) {
        std::string key(k.str());
        bool month_or_year = key == "month" || key == "year";
        if (code == "GL" && key == "date") f.gl_date = R::number(v, "date");
        else if (code == "PB" && month_or_year) R::period(key, v, f.pb, where);
        else if (code == "PB" && key == "markup") f.markup = R::text(v, "markup");
        else if (code == "PB" && key == "categories") f.categories = R::pairs(v, "categories");
        else if (code == "PB" && key == "interface") f.pb_interface = int(R::integer(v, key, 0, 100000));
        else if (code == "MB" && month_or_year) R::period(key, v, f.mb, where);
        else if (code == "AR" && month_or_year) R::period(key, v, f.ar, where);
        else if (code == "AR" && key == "totals") f.ar_totals = R::pairs(v, "totals");
        else if (code == "AR" && key == "charges") f.ar_charges = int(R::integer(v, key, 0, 100000));
        else if (code == "AR" && key == "credits") f.ar_credits = int(R::integer(v, key, 0, 100000));
        else if (code == "PR" && key == "posted") f.pr_posted = int(R::integer(v, key, 0, 100000));
        else if (code == "AP" && month_or_year) R::period(key, v, f.ap, where);
        else if (code == "AP" && key == "invoices") f.ap_invoices = int(R::integer(v, key, 0, 100000));
        else if (code == "AP" && key == "journal") f.ap_journal = R::integer(v, key, 0, 20000000);
        else if (code == "AP" && key == "open_month_at") f.ap_open_month_at = R::integer(v, key, 0, 20000000);
        else R::unknown(v, key, where);
    }
}

Change read_change(const toml::table& t) {
    using R = Reader;
    Change c;
    bool has_file = false, has_at = false, has_bytes = false;
    for (auto&& [k, v] : t) {
        std::string key(k.str());
        // The flags record that a key was given, which its value cannot show: text = "" is a given
        // text although it leaves bytes empty.
        if (key == "file") c.file = R::text(v, key), has_file = true;
        else if (key == "at") c.at = R::integer(v, key, 1, 20000000000), has_at = true;
        else if (key == "text") c.bytes = R::text(v, key), has_bytes = true;
        else if (key == "byte") c.bytes = std::string(1, char(R::integer(v, key, 0, 255))), has_bytes = true;
        else if (key == "size") c.size = R::integer(v, key, 0, 20000000000);
        else R::unknown(v, key, "[[change]]");
    }
    if (!has_file) R::fail(t, "a [[change]] needs file = \"NAME.DAT\"");
    if (has_at != has_bytes) R::fail(t, "a [[change]] gives at = together with text = or byte =");
    // Past the test before, has_at also tells whether bytes were given, so this refuses only a
    // change that names a file and nothing to do. size = 0 counts as given and empties the file.
    if (!has_at && !c.size) R::fail(t, "a [[change]] gives at = and text = (or byte =), or size =");
    return c;
}

// The host file in dir whose name is name in any case, or dir/NAME in upper case.
fs::path host_file(const fs::path& dir, const std::string& name) {
    // Matching in any case keeps a case-sensitive host from ending up with both orvan.dat and
    // ORVAN.DAT. With a folder that cannot be listed, the error code keeps the iterator from
    // throwing and the upper-case path is returned.
    std::string upper = pc::upper(name);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (pc::upper(e.path().filename().string()) == upper) return e.path();
    return dir / upper;
}

void write_host(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // A stream that failed to open stays failed through the write, so this one test covers a file
    // that could not be opened as well.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_host(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void apply(const fs::path& dir, const Change& c) {
    fs::path path = host_file(dir, c.file);
    // A change may name a file that does not exist yet; it starts empty and is created.
    std::string bytes = fs::exists(path) ? read_host(path) : "";
    // The size is set before the bytes are put in, so bytes beyond it lengthen the file again:
    // size = 100 with at = 201 and text = "AB" ends at 202 bytes, those in between zero.
    if (c.size) bytes.resize(size_t(*c.size), '\0');
    if (!c.bytes.empty()) {
        size_t at = size_t(c.at - 1);
        if (bytes.size() < at + c.bytes.size()) bytes.resize(at + c.bytes.size(), '\0');
        bytes.replace(at, c.bytes.size(), c.bytes);
    }
    write_host(path, bytes);
}

std::string apjrnl(const DataFolder& f) {
    constexpr size_t LENGTH = 96;
    std::string closed = blank(LENGTH);
    put(closed, 1, 20, "AP JOURNAL ENTRY");
    // Index 82 is byte 83 of the record, the flag that is 'Y' in each record except the one at
    // ap_open_month_at.
    closed[82] = 'Y';
    std::string out;
    out.reserve(size_t(f.ap_journal) * LENGTH);
    for (int64_t i = 1; i <= f.ap_journal; ++i) {
        out += closed;
        // The offset is counted back from the end of what is written so far: for record 3, 288 -
        // 96 + 82 = 274, which is 2 * 96 + 82. An ap_open_month_at of 0 matches no record, as i
        // starts at 1, and leaves them all 'Y'.
        if (i == f.ap_open_month_at) out[out.size() - LENGTH + 82] = 'N';
    }
    return out;
}

}  // namespace

const std::vector<std::string>& present_codes() {
    // The order is part of the record's layout: the code at index n owns digit n of the present
    // field, so reordering the list would change the files written and how a dump reads them.
    static const std::vector<std::string> codes = {"PB", "MB", "AR", "TH", "PR", "AP", "GL", "JT", "MO", "JE"};
    return codes;
}

const std::vector<std::string>& table_codes() {
    // Kept in MODULE_TABLE's order because the index serves as the module's number in the marks.
    // The list is built once, on the first call.
    static const std::vector<std::string> codes = [] {
        std::vector<std::string> c;
        for (const orvan::ModuleRow& row : orvan::MODULE_TABLE) c.emplace_back(row.MOD_CODE);
        return c;
    }();
    return codes;
}

DataFolder parse_description(const std::string& toml_text) {
    toml::table root;
    try {
        root = pc::parse_toml_text(toml_text, "description");
    } catch (const pc::ConfigError& e) {
        // Syntax errors are turned into the same exception as wrong values, so a caller has one
        // type to catch for a bad description.
        throw DescriptionError(e.line, e.what());
    }
    using R = Reader;
    DataFolder f;
    for (auto&& [k, v] : root) {
        std::string key(k.str());
        if (key == "modules") {
            f.modules = R::codes(v, key, present_codes());
        } else if (key == "marks") {
            // Marks may name any module of the table, not just the ten that have a present digit.
            f.marks = R::codes(v, key, table_codes());
        } else if (key == "key") {
            f.key = int(R::integer(v, key, 1, 255));
        } else if (key == "change") {
            const toml::array* a = v.as_array();
            if (!a) R::fail(v, "change must be given as [[change]] tables");
            for (const toml::node& e : *a) {
                if (!e.is_table()) R::fail(e, "change must be given as [[change]] tables");
                f.changes.push_back(read_change(*e.as_table()));
            }
        } else if (key == "GL" || key == "PB" || key == "MB" || key == "AR" || key == "PR" || key == "AP") {
            if (!v.is_table()) R::fail(v, key + " must be a section, [" + key + "]");
            read_section(key, *v.as_table(), f);
            // Remembering the section makes write_data_folder write that module's files even when
            // modules does not list it.
            f.sections.push_back(key);
        } else {
            R::unknown(v, key, "");
        }
    }
    if (f.ap_open_month_at > f.ap_journal)
        throw DescriptionError(0, "[AP] open_month_at " + std::to_string(f.ap_open_month_at) +
                                      " lies beyond the journal's " + std::to_string(f.ap_journal) + " records");
    return f;
}

std::string system_record(const DataFolder& f) {
    std::string r = blank(RECORD);
    // One digit for each entry of present_codes, so the length must follow that list. Modules PB
    // and GL give "1000001000", and put fills the rest of the 19-byte field with blanks.
    std::string present(10, '0');
    for (size_t n = 0; n < present_codes().size(); ++n)
        if (has(f.modules, present_codes()[n])) present[n] = '1';
    put(r, 10, 19, present);
    // Without a marks key the marks follow the modules; with one, even an empty list, they are
    // independent, so a record can be made in which the two disagree.
    const std::vector<std::string>& marks = f.marks ? *f.marks : f.modules;
    for (size_t n = 1; n <= 15; ++n) {
        // Module n's mark is the byte n itself at offset 140 + n - 1, or zero: module 3 has the
        // value 3 at offset 142. Table entry 0 gets no mark, and numbers beyond the table's end
        // stay zero.
        bool installed = n < table_codes().size() && has(marks, table_codes()[n]);
        r[140 + n - 1] = installed ? char(n) : '\0';
    }
    return r;
}

std::vector<std::string> write_data_folder(const std::string& host_dir, const DataFolder& f) {
    fs::path dir(host_dir);
    fs::create_directories(dir);
    std::vector<std::string> written;
    // Files already in the folder are overwritten under the spelling they have there, while the
    // returned list carries the names as given here. Files of modules that are not wanted are left
    // alone, not deleted.
    auto file = [&](const std::string& name, const std::string& bytes) {
        write_host(host_file(dir, name), bytes);
        written.push_back(name);
    };
    auto wanted = [&](const std::string& code) { return has(f.modules, code) || has(f.sections, code); };

    std::string system = system_record(f);
    // Only the file's bytes are scrambled; system_record returns the plain record. A key in the
    // description replaces the one scramble_key gives.
    orvan::scramble_record(system, uint8_t(f.key ? *f.key : orvan::scramble_key(0)));
    file("ORVAN.DAT", system);

    if (wanted("GL")) {
        std::string r = blank(128);
        // The offset counts from 0 here, unlike put's positions: the date fills bytes 37 to 44.
        r.replace(36, 8, double_bytes(f.gl_date));
        file("GLCONTRL.DAT", r);
    }
    if (wanted("PB")) {
        std::string control = blank(256);
        put(control, 28, 3, f.markup);
        put(control, 221, 2, f.pb.month);
        put(control, 223, 4, f.pb.year);
        file("PBCONTRL.DAT", control);
        // One 78-byte record for each pair, with bytes 42 to 78 left blank. Without pairs the file
        // is still written, empty.
        std::string categories;
        for (const auto& [number, account] : f.categories) {
            std::string r = blank(78);
            put(r, 1, 3, number);
            put(r, 4, 31, "CATEGORY " + number);
            put(r, 35, 7, account);
            categories += r;
        }
        file("BILLCAT.DAT", categories);
        file("PBTRINT.DAT", data_records(f.pb_interface, 30, "INTERFACE"));
    }
    if (wanted("MB")) {
        std::string r = blank(256);
        put(r, 15, 2, f.mb.month);
        put(r, 17, 4, f.mb.year);
        file("MBGLNUM.DAT", r);
    }
    if (wanted("AR")) {
        std::string date = blank(128);
        put(date, 1, 2, f.ar.month);
        put(date, 3, 4, f.ar.year);
        file("ARDATE.DAT", date);
        std::string totals;
        for (const auto& [first, second] : f.ar_totals) {
            std::string r = blank(32);
            put(r, 1, 16, first);
            put(r, 17, 16, second);
            totals += r;
        }
        file("ARACCTOT.DAT", totals);
        file("ARCHARGE.DAT", data_records(f.ar_charges, 113, "CHARGE"));
        file("ARCREDIT.DAT", data_records(f.ar_credits, 77, "CREDIT"));
    }
    if (wanted("PR")) file("PRPOST.DAT", data_records(f.pr_posted, 48, "POSTING"));
    if (wanted("AP")) {
        std::string control = blank(256);
        put(control, 3, 2, f.ap.month);
        // The year field has two characters here, where PB, MB and AR have four. put keeps the
        // first two, so "87" is stored whole but "1987" would become "19".
        put(control, 79, 2, f.ap.year);
        file("APACCTCN.DAT", control);
        file("APINVOIC.DAT", data_records(f.ap_invoices, 640, "INVOICE"));
        file("APJRNL.DAT", apjrnl(f));
    }
    // Changes come last so that they work on the finished files. In ORVAN.DAT they therefore hit
    // scrambled bytes, which lets a description damage a record after its scrambling. A file that
    // only a change creates is not in the returned list.
    for (const Change& c : f.changes) apply(dir, c);
    return written;
}

std::string dump_orvan_dat(const std::string& path) {
    std::string bytes = read_host(path);
    size_t whole = bytes.size() / RECORD, partial = bytes.size() % RECORD;
    std::ostringstream out;
    out << fs::path(path).filename().string() << ": " << bytes.size() << " bytes, " << whole
        << (whole == 1 ? " record" : " records") << " of " << RECORD << " bytes\n";
    for (size_t n = 1; n <= whole; ++n) {
        std::string r = bytes.substr((n - 1) * RECORD, RECORD);
        // MODULE_CODES holds a code every three characters, so record 2 takes the two at offset 3.
        // Records after the 15th have no code and show "--".
        std::string code = n <= 15 ? orvan::MODULE_CODES.substr((n - 1) * 3, 2) : "--";
        out << "record " << n << " (" << code << (n == 1 ? ", the system record" : "") << "): ";
        // Tested on the bytes as stored, before unscrambling, and skipped afterwards because there
        // are no fields to show.
        if (orvan::is_deleted_record(r)) {
            out << "deleted (320 zero bytes)\n";
            continue;
        }
        char key[8];
        // The key is taken from the first byte before unscramble_record works on r in place.
        std::snprintf(key, sizeof key, "%02Xh", uint8_t(r[0]));
        bool ok = orvan::unscramble_record(r);
        double stored = orvan::stored_sum(r), sum = orvan::record_checksum(r);
        out << "key " << key << ", checksum " << (long long)sum;
        // The bypass value is looked for first, so such a record is reported as bypassed whether
        // or not its checksum matches. The fields below are printed even for a record that fails.
        if (stored == orvan::SUM_BYPASS) out << ", bypass value stored";
        else if (!ok) out << ", stored " << stored << ": FAILS (the access raises error 57)";
        else out << " ok";
        out << "\n";
        // The same 19 bytes that system_record fills from position 10. Unprintable bytes are shown
        // as dots, but the module test below reads the raw bytes.
        std::string present = r.substr(9, 19);
        std::string shown;
        for (char c : present) shown += (uint8_t(c) >= 32 && uint8_t(c) < 127) ? c : '.';
        out << "  MOD.PRESENT$ \"" << shown << "\"";
        if (n == 1) {
            out << ": modules present";
            for (size_t i = 0; i < present_codes().size(); ++i)
                if (present[i] == '1') out << " " << present_codes()[i];
            out << "\n  module marks:";
            bool any = false;
            for (size_t m = 1; m <= 15; ++m) {
                // A mark counts only when the byte equals its own module number; any other value,
                // zero or not, is passed over.
                if (uint8_t(r[140 + m - 1]) != m) continue;
                out << " " << (m < table_codes().size() ? table_codes()[m] : std::to_string(m));
                any = true;
            }
            if (!any) out << " none";
        }
        out << "\n";
    }
    if (partial) out << "partial record: " << partial << " bytes after the last whole record (the access does not count them)\n";
    return out.str();
}

}  // namespace fixture
