// machine.toml: read with toml++, every value checked, every fault reported with its line.
#include "pc/config.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>

#include "pc/bios/bios.h"
#include "pc/kernel.h"
#include "pc/screen_text.h"
#include "pc/text.h"
#include "pc/toml_reader.h"

namespace fs = std::filesystem;

namespace pc {

namespace {

// Letter of a [drive.X] or [floppy.X] table, upper case, or 0 when the name is no single letter.
char table_letter(std::string_view name) {
    // The cast matters because std::isalpha is undefined for a negative char, which a byte of a
    // non-ASCII name can be. The 0 needs no test of its own in load_config: it is below 'C' and
    // neither 'A' nor 'B', so a bad name falls into the same faults as a wrong letter.
    if (name.size() != 1 || !std::isalpha(static_cast<unsigned char>(name[0]))) return 0;
    return upper(name[0]);
}

// "1990-03-01T08:00:00" (or with a blank for the T): digits where digits stand, nothing else.
bool valid_clock(const std::string& s) {
    // In the form, d stands for any digit and T for a T or a blank; any other character stands for
    // itself.
    static const std::string_view form = "dddd-dd-ddTdd:dd:dd";
    // With the lengths equal, the loop can index s by the form's positions and the fixed offsets
    // below are all inside the text.
    if (s.size() != form.size()) return false;
    for (size_t i = 0; i < form.size(); ++i) {
        bool ok = form[i] == 'd' ? std::isdigit(static_cast<unsigned char>(s[i])) != 0
                : form[i] == 'T' ? s[i] == 'T' || s[i] == ' '
                                 : s[i] == form[i];
        if (!ok) return false;
    }
    // std::stoi cannot throw here, as the loop has found digits in these places. That also rules
    // out signs, so the time needs upper limits only. The shape alone is not enough:
    // "1990-02-29T08:00:00" passes the loop but fails in valid_dos_date, 1990 being no leap year.
    auto number = [&](size_t at, size_t n) { return std::stoi(s.substr(at, n)); };
    return valid_dos_date(number(0, 4), number(5, 2), number(8, 2)) && number(11, 2) <= 23 && number(14, 2) <= 59 &&
           number(17, 2) <= 59;
}

// floppies_given tells a floppy_drives key that was written from a count left at its default.
// load_config needs the difference: a written count is a limit, a default one may grow.
void read_pc(const TomlReader& r, const toml::table& t, MachineConfig& c, bool& floppies_given) {
    for (auto&& [k, v] : t) {
        std::string key(k.str());
        if (key == "display") {
            std::string d = r.text(v, key);
            if (d == "colour" || d == "color") c.mono = false;
            else if (d == "mono") c.mono = true;
            else r.fail(v, "display must be \"colour\" or \"mono\", not \"" + d + "\"");
        } else if (key == "floppy_drives") {
            c.floppy_drives = int(r.integer(v, key, 0, 2));
            floppies_given = true;
        } else if (key == "equipment") {
            c.equipment = uint16_t(r.integer(v, key, 0, 0xFFFF));
        } else if (key == "free_memory") {
            c.free_memory = uint32_t(r.integer(v, key, 0, 655360));
        } else if (key == "files") {
            c.files = int(r.integer(v, key, 8, SYSTEM_FILES));
        } else if (key == "clock") {
            std::string clock;
            // An unquoted clock arrives as a TOML date-time, a quoted one as a string. The first
            // is printed in the form of the second, so that one check serves both. Fractions of a
            // second are dropped: 08:00:00.5 becomes 08:00:00.
            if (auto dt = v.value_exact<toml::date_time>()) {
                if (dt->offset) r.fail(v, "clock is the PC's local time: give it without a time zone");
                char buf[32];
                std::snprintf(buf, sizeof buf, "%04u-%02u-%02uT%02u:%02u:%02u", dt->date.year, dt->date.month,
                              dt->date.day, dt->time.hour, dt->time.minute, dt->time.second);
                clock = buf;
            } else {
                clock = r.text(v, key);
            }
            if (!valid_clock(clock))
                r.fail(v, "clock \"" + clock + "\" is no date and time from 1980 to 2099 like \"1990-03-01T08:00:00\"");
            // Position 10 is the separator, there in any text valid_clock accepts. A blank becomes
            // T, so the stored clock has one form whichever way it was written.
            clock[10] = 'T';
            c.clock = clock;
        } else {
            r.unknown(v, key, "[pc]");
        }
    }
}

DriveConfig read_drive(const TomlReader& r, char letter, const toml::table& t) {
    DriveConfig d;
    d.letter = letter;
    std::string where = std::string("[drive.") + letter + "]";
    bool has_folder = false;
    for (auto&& [k, v] : t) {
        std::string key(k.str());
        if (key == "folder") {
            d.folder = r.folder(v, "folder");
            r.outside_state(v, "folder", r.text(v, key), d.folder);
            has_folder = true;
        } else if (key == "size") {
            d.size = r.size(v, "size");
        } else if (key == "cluster") {
            int64_t c = r.integer(v, key, 512, 32768);
            // c & (c - 1) clears the lowest set bit, which leaves 0 only for a power of two: 2048
            // & 2047 is 0, but 3072 & 3071 is 2048. Zero would pass too, but it is below the range
            // asked for.
            if (c & (c - 1)) r.fail(v, "cluster must be a power of two from 512 to 32768, not " + std::to_string(c));
            d.cluster = uint16_t(c);
        } else if (key == "label") {
            std::string l = r.text(v, key), why;
            // The result alone does not tell success: label = "" gives an empty label with an
            // empty why and is accepted. Only why marks a fault.
            d.label = dos_label(l, why);
            if (!why.empty()) r.fail(v, "label \"" + l + "\" " + why);
        } else if (key == "network") {
            d.network = r.boolean(v, key);
        } else {
            r.unknown(v, key, where);
        }
    }
    if (!has_folder) r.fail(t, where + " needs a folder (folder = \"drives/" + std::string(1, letter) + "\")");
    // Compared after the loop, since the two keys may come in either order and one or both may be
    // absent, leaving the default in d.
    if (d.size < d.cluster) r.fail(t, where + " is smaller than one cluster");
    return d;
}

// A stack of diskettes: a list of them, or a folder whose diskettes (folders and images) are
// taken in the order of their names, numbers by their value.
std::vector<std::string> read_stack(const TomlReader& r, const toml::node& v) {
    // A list keeps its own order and its repeats, and may be empty. A folder is sorted, and one
    // without diskettes is a fault.
    std::vector<std::string> stack;
    if (const toml::array* a = v.as_array()) {
        for (auto&& item : *a) stack.push_back(r.diskette(item, "stack entry"));
        return stack;
    }
    if (!v.is_string()) r.wrong_type(v, "stack", "a list of diskettes or a folder of them");
    std::string rel = r.text(v, "stack");
    std::string folder = r.folder(v, "stack");
    r.outside_state(v, "stack folder", rel, folder);
    std::error_code ec;
    // With ec given, a folder that cannot be opened yields no entries instead of an exception, and
    // so ends in the fault for an empty stack below.
    for (auto& e : fs::directory_iterator(folder, ec)) {
        std::string p = e.path().string();
        // Hidden names and whatever is no diskette are passed over without a fault, so a text file
        // may lie beside the images.
        if (e.path().filename().string()[0] == '.' || !diskette_problem(p).empty()) continue;
        r.outside_state(v, "stack folder", rel, p);
        r.diskette_settings(v, "stack", p);
        stack.push_back(p);
    }
    // A directory is listed in no particular order; sorting makes the stack the same on every
    // host.
    std::sort(stack.begin(), stack.end(), in_diskette_order);
    // The dereference is valid because the is_string test above has turned away every other type.
    if (stack.empty()) r.fail(v, "stack folder \"" + *v.value_exact<std::string>() + "\" holds no diskettes");
    return stack;
}

// Each key is optional, and an empty table gives a drive with its letter and the defaults of
// FloppyConfig. disk and stack are read independently, so a table may have both.
FloppyConfig read_floppy(const TomlReader& r, char letter, const toml::table& t) {
    FloppyConfig f;
    f.letter = letter;
    std::string where = std::string("[floppy.") + letter + "]";
    for (auto&& [k, v] : t) {
        std::string key(k.str());
        if (key == "type") {
            std::string type = r.text(v, key);
            if (!diskette_type(type)) r.fail(v, "type \"" + type + "\" is no diskette type (360K, 720K, 1.2M or 1.44M)");
            f.type = type;
        } else if (key == "disk") {
            f.disk = r.diskette(v, "disk");
        } else if (key == "stack") {
            f.stack = read_stack(r, v);
        } else {
            r.unknown(v, key, where);
        }
    }
    return f;
}

// Keys left out keep the defaults of Rb4Config, so an empty [rb4] table is valid.
Rb4Config read_rb4(const TomlReader& r, const toml::table& t) {
    Rb4Config b;
    for (auto&& [k, v] : t) {
        std::string key(k.str());
        if (key == "interrupt") b.interrupt = int(r.integer(v, key, 90, 254));
        else if (key == "segment") b.segment = uint16_t(r.integer(v, key, 0, 0xFFFF));
        else if (key == "word") b.word = uint16_t(r.integer(v, key, 0, 0xFFFF));
        else r.unknown(v, key, "[rb4]");
    }
    return b;
}

}  // namespace

// Without the cast, codes from 80h up would be negative where char is signed and would be refused
// as control characters. With it the accented letters of the PC's character set pass, as does a
// blank.
bool label_character(char c) {
    return static_cast<unsigned char>(c) >= 0x20 &&
           std::string_view("\"*+,./:;<=>?[\\]|").find(c) == std::string_view::npos;
}

// On success why is empty and the label is returned in upper case; on a fault why holds the end of
// a sentence and the label is empty.
std::string dos_label(const std::string& utf8, std::string& why) {
    why.clear();
    std::string label;
    for (size_t i = 0; i < utf8.size();) {
        // The loop has no step of its own: cp437_from_utf8 moves i past the character it decodes.
        std::optional<uint8_t> c = cp437_from_utf8(utf8, i);
        if (!c) {
            why = "holds a character the PC has no code for";
            return "";
        }
        if (!label_character(char(*c))) {
            why = "holds a character a DOS volume label cannot have";
            return "";
        }
        label.push_back(upper(char(*c)));
    }
    // Counted in the PC's one-byte characters, not in UTF-8 bytes: eleven accented letters may
    // take 22 bytes in the file and still fit.
    if (label.size() > 11) why = "is longer than 11 characters";
    return why.empty() ? label : "";
}

// Compares text character by character but runs of digits by value, so "disk2" comes before
// "disk10". std::sort uses it, so it must stay a strict order: false for equal names, and never
// true both ways round.
bool in_diskette_order(const std::string& a, const std::string& b) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // A digit against a non-digit always differs, so it is decided here as plain text; only
        // two digits go on to the number comparison.
        if (!digit(a[i]) || !digit(b[j])) {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i, ++j;
            continue;
        }
        // Two numbers: without their leading zeros, the shorter is the smaller.
        size_t i_end = i, j_end = j;
        while (i_end < a.size() && digit(a[i_end])) ++i_end;
        while (j_end < b.size() && digit(b[j_end])) ++j_end;
        while (i + 1 < i_end && a[i] == '0') ++i;
        while (j + 1 < j_end && b[j] == '0') ++j;
        // The last digit is never stripped, so "000" is compared as "0". The numbers are not
        // converted, so a run of any length cannot overflow: "9" against "10" is decided by
        // length, "12" against "15" by text.
        std::string_view x(a.data() + i, i_end - i), y(b.data() + j, j_end - j);
        if (x.size() != y.size()) return x.size() < y.size();
        if (x != y) return x < y;
        // Each side skips its own run, as equal numbers may differ in length: after "01" and "1",
        // i has moved by two and j by one.
        i = i_end, j = j_end;
    }
    // At least one name is used up here, and the one with less left comes first: "kit" before
    // "kit2". The rests are compared, not the whole lengths, since leading zeros count for
    // nothing: "d01" comes before "d1x", both three characters long.
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
    return a < b;  // equal but for leading zeros: still a strict order
}

// Returns the end of a sentence for the caller's message, or "" when neither folder holds the
// other.
std::string state_overlap(const std::string& folder, const std::string& state_dir) {
    std::error_code ec;
    auto canonical = [&](const std::string& p) {
        // weakly_canonical resolves links in the part of the path that exists and keeps the rest,
        // so a link into the state folder is noticed and a state folder not yet made can still be
        // compared.
        fs::path c = fs::weakly_canonical(p, ec).lexically_normal();
        return c.has_filename() ? c : c.parent_path();  // no empty part for a trailing separator
    };
    fs::path f = canonical(folder), s = canonical(state_dir);
    // the parts of outer begin the parts of inner
    auto within = [](const fs::path& inner, const fs::path& outer) {
        // Whole parts are compared, not text: /m/state/x lies within /m/state, but /m/state2 does
        // not. The test for inner's end comes first, so that a shorter inner path is not read past
        // its end.
        auto i = inner.begin();
        for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
            if (i == inner.end() || *i != *o) return false;
        return true;
    };
    // Tested first because equal paths also count as within each other and would get the wrong
    // message.
    if (f == s) return "is the machine's state folder";
    if (within(s, f)) return "holds the machine's state folder state/";
    if (within(f, s)) return "lies inside the machine's state folder state/";
    return "";
}

// Why a host path cannot be a diskette, or "" when it can be one.
std::string diskette_problem(const std::string& host_path) {
    // The calls with ec do not throw, so a path that cannot be examined is reported as missing. A
    // folder passes whatever it holds; a file needs the right extension, in either case, so
    // DISK.IMG will do.
    std::error_code ec;
    if (!fs::exists(host_path, ec)) return "does not exist";
    if (fs::is_directory(host_path, ec)) return "";
    std::string ext = lower(fs::path(host_path).extension().string());
    if (fs::is_regular_file(host_path, ec) && (ext == ".img" || ext == ".ima")) return "";
    return "is neither a diskette folder nor an .img or .ima image";
}

MachineConfig load_config(const std::string& machine_dir) {
    TomlReader r;
    r.file = (fs::path(machine_dir) / "machine.toml").string();
    std::error_code ec;
    // Checked before parsing, so that a mistyped folder is named as such instead of as an
    // unreadable machine.toml.
    if (!fs::is_directory(machine_dir, ec)) throw ConfigError(machine_dir, 0, "no such machine folder");
    // Made absolute, so that base and state do not depend on the program's current folder later
    // on.
    r.base = fs::absolute(machine_dir, ec).lexically_normal();
    r.state = (r.base / "state").string();
    toml::table root = r.parse("cannot read machine.toml (orvanpc new DIR makes a machine folder)");

    MachineConfig c;
    c.folder = r.host_path(".");
    bool floppies_given = false;
    // TOML refuses a table given twice, but [floppy.a] and [floppy.A] are different keys to it and
    // the same drive here. The set catches that, and also tells below how many drives the tables
    // need.
    std::set<char> floppy_letters;
    // The count can be checked only after all tables are read, as [pc] may come after them. The
    // node kept beside each drive gives that late fault its line; it points into root, which must
    // outlive this list.
    std::vector<std::pair<FloppyConfig, const toml::node*>> floppies;  // with their tables
    for (auto&& [k, v] : root) {
        std::string key(k.str());
        if (key == "pc") {
            read_pc(r, r.table(v, "[pc]"), c, floppies_given);
        } else if (key == "drive") {
            for (auto&& [name, table] : r.table(v, "drive")) {
                char letter = table_letter(name.str());
                // Also catches names that are no single letter, for which table_letter gives 0.
                if (letter < 'C') r.fail(table, "[drive." + std::string(name.str()) + "]: hard disks are the letters C to Z");
                for (const DriveConfig& d : c.drives)
                    if (d.letter == letter) r.fail(table, std::string("drive ") + letter + ": is given twice");
                c.drives.push_back(read_drive(r, letter, r.table(table, "[drive." + std::string(name.str()) + "]")));
            }
        } else if (key == "floppy") {
            for (auto&& [name, table] : r.table(v, "floppy")) {
                char letter = table_letter(name.str());
                if (letter != 'A' && letter != 'B')
                    r.fail(table, "[floppy." + std::string(name.str()) + "]: floppy drives are A and B");
                if (!floppy_letters.insert(letter).second) r.fail(table, std::string("floppy ") + letter + ": is given twice");
                floppies.emplace_back(read_floppy(r, letter, r.table(table, "[floppy." + std::string(name.str()) + "]")),
                                      &table);
            }
        } else if (key == "rb4") {
            c.rb4 = read_rb4(r, r.table(v, "[rb4]"));
        } else if (key == "netware") {
            for (auto&& [nk, nv] : r.table(v, "[netware]")) {
                if (nk.str() == "shell") c.netware_shell = r.boolean(nv, "shell");
                else if (nk.str() == "server") {
                    // load_server is given only the server's folder and not this machine's state
                    // folder, so the overlap of its volumes is checked here. The fault is reported
                    // at the server key of machine.toml.
                    c.netware_server = load_server(r.folder(nv, "server"));
                    for (const VolumeConfig& volume : c.netware_server->volumes)
                        if (std::string why = state_overlap(volume.folder, r.state); !why.empty())
                            r.fail(nv, "server \"" + *nv.value_exact<std::string>() + "\": the folder of volume " +
                                           volume.name + " " + why);
                }
                else r.unknown(nv, std::string(nk.str()), "[netware]");
            }
        } else {
            r.fail(v, "unknown key \"" + key + "\"");
        }
    }

    // The floppy drives: as many as floppy_drives says (or as the [floppy.X] tables need), each
    // one empty with a 1.2M drive unless its table says otherwise.
    int needed = floppy_letters.count('B') ? 2 : floppy_letters.empty() ? 0 : 1;
    // A count written in the file is a limit: with floppy_drives = 1, [floppy.B] has index 1 and
    // is refused. Without one the tables may raise the count but not lower it; [floppy.B] alone
    // needs two drives, since A comes before it.
    if (floppies_given) {
        for (auto& [f, table] : floppies)
            if (f.letter - 'A' >= c.floppy_drives)
                r.fail(*table, std::string("[floppy.") + f.letter + "] is beyond floppy_drives = " +
                                   std::to_string(c.floppy_drives));
    } else if (needed > c.floppy_drives) {
        c.floppy_drives = needed;
    }
    // Leaves exactly floppy_drives entries in letter order, A at index 0, whatever the order of
    // the tables in the file.
    for (int i = 0; i < c.floppy_drives; ++i) {
        FloppyConfig f;
        f.letter = char('A' + i);
        for (auto& [given, table] : floppies)
            if (given.letter == f.letter) f = given;
        c.floppies.push_back(f);
    }
    return c;
}

// This text is kept by hand: its keys and the ranges in its remarks must follow the readers above,
// or a new machine starts with a file that load_config refuses or that misinforms its owner.
std::string default_config_text() {
    // The raw string ends at the first closing parenthesis followed by a double quote, so the text
    // itself must not contain that pair.
    return R"(# The hardware of this machine. Paths are relative to this folder.
[pc]
display = "colour"        # or "mono"
floppy_drives = 1         # 0 to 2
free_memory = 400000      # bytes a program finds free for its data
files = 20                # CONFIG.SYS's FILES=: files open at once on the machine, 8 to 255
# equipment = 0x41        # the equipment byte exactly, in place of display and floppy_drives
# clock = "1990-03-01T08:00:00"   # a fixed start of the PC's clock, else the host's time

[drive.C]
folder = "drives/C"
size = "32M"
cluster = 2048
label = "HARDDISK"

[floppy.A]
type = "1.2M"
# disk = "diskettes/kit"                       # the diskette in the drive at start
# stack = ["diskettes/conv1", "diskettes/conv2"] # diskettes to swap through

# [rb4]                   # a resident B-tree manager loaded before the kit starts
# interrupt = 124
# segment = 0x2000
# word = 0x0001

# [netware]               # a NetWare shell and its server
# shell = true
# server = "../server"    # a server folder (several machines may name one), with its server.toml
)";
}

}  // namespace pc
