/*
 * Turns the TOML text of the diskette sets into SetDescription objects and makes the bytes of
 * their files on demand. read_set_description goes through the module table row by row, read_set
 * through one set's files, and read_file reads a single file or, by calling itself, an archive's
 * entries. A file that takes the rest of the module's space keeps its size open until read_set has
 * added up the others. Only the head of a file is stored; fill computes the padding behind it for
 * whatever stretch is asked.
 */
#include "orvanpc/set_description.h"

#include <toml++/toml.h>

#include <cstring>
#include <optional>

#include "disklib/module_table.h"
#include "pc/process/programs.h"
#include "pc/text.h"
#include "pc/toml_reader.h"
#include "tools/arc_format.h"

namespace orvanpc {

namespace {

using pc::TomlReader;

// The stand-in for every program of release 3.
constexpr const char* RELEASE3_PROGRAM = "ORVAN3";

// Compares in capitals only, so the name must have gone through pc::upper first.
bool is_program_file(const std::string& name) {
    return name.ends_with(".EXE") || name.ends_with(".COM");
}

// What a file's table asks for its size.
struct Size {
    // With bytes empty and rest false the table gave no size, and the file is as long as its head.
    std::optional<uint64_t> bytes;
    bool rest = false;
};

// One file of a set or of an archive as its table gives it; the size of the one that takes the
// rest of the module's space is set once the set's other sizes are known.
struct Read {
    SetFile file;
    Size size;
    // Points into the parsed table for error messages, so it is good only while that table lives.
    const toml::node* where = nullptr;
};

Read read_file(const TomlReader& r, const toml::node& node, bool in_archive) {
    const toml::table& t = r.table(node, in_archive ? "an archive entry" : "a file");
    Read out;
    out.where = &node;
    const toml::node* name = t.get("name");
    if (!name) r.fail(node, std::string(in_archive ? "an archive entry" : "a file") + " needs a name");
    out.file.name = pc::upper(r.text(*name, "name"));
    if (!arc::plain_dos_name(out.file.name)) r.fail(*name, "\"" + out.file.name + "\" is no DOS file name");
    const std::string& file = out.file.name;

    std::optional<std::string> program;
    const toml::node* kind = nullptr;  // program, lines or entries
    bool archive = false;
    // Checks that need more than one key wait until this loop is over, since they must not depend
    // on the order the keys come in.
    for (auto&& [k, v] : t) {
        std::string key(k.str());
        if (key == "name") continue;
        if (key == "dir" && !in_archive) {
            std::string dir = pc::upper(r.text(v, "dir"));
            if (dir != "PGMS" && dir != "ROOT") r.fail(v, "dir must be \"PGMS\" or \"root\", not \"" + dir + "\"");
            out.file.root = dir == "ROOT";
        } else if (key == "size") {
            if (v.is_string()) {
                if (r.text(v, "size") != "rest" || in_archive)
                    r.fail(v, in_archive ? "the size of an archive entry is a number of bytes"
                                         : "size must be a number of bytes or \"rest\"");
                out.size.rest = true;
            } else {
                // The cast makes the shift 64 bits wide; a 32-bit int cannot be shifted by 32.
                out.size.bytes = uint64_t(r.integer(v, "size", 0, int64_t(1) << 32));
            }
        } else if (key == "program" || key == "lines" || key == "entries") {
            if (kind) r.fail(v, file + " holds a program, lines or entries: only one of them");
            // This refusal also keeps read_file's recursion one level deep.
            if (key == "entries" && in_archive) r.fail(v, "an archive entry cannot be an archive");
            kind = &v;
            if (key == "program") {
                program = pc::upper(r.text(v, "program"));
                if (!pc::program_executable(*program)) r.fail(v, "\"" + *program + "\" is no registered program");
            } else if (key == "lines") {
                const toml::array* lines = v.as_array();
                if (!lines) r.wrong_type(v, "lines", "a list of texts");
                // Each line gets its own CR LF: "A" and "B" make 6 bytes. An empty list leaves the
                // head empty but still counts as content.
                for (const toml::node& line : *lines) out.file.head += r.text(line, "a line") + "\r\n";
            } else {
                archive = true;
                const toml::array* entries = v.as_array();
                if (!entries || entries->empty()) r.wrong_type(v, "entries", "a list of files");
                std::vector<arc::Entry> archive;
                for (const toml::node& e : *entries) {
                    Read entry = read_file(r, e, true);
                    // An entry with neither size nor content has failed in the inner call already;
                    // this catches one such as an empty lines list. A size of 0 passes.
                    if (!entry.size.bytes && entry.file.head.empty())
                        r.fail(e, entry.file.name + " needs a size, a program or lines");
                    for (const arc::Entry& before : archive)
                        if (before.name == entry.file.name) r.fail(e, entry.file.name + " is twice in " + file);
                    // The entry's bytes are made whole here, padding included, because the archive
                    // built from them becomes the head.
                    archive.push_back({entry.file.name, entry.file.bytes()});
                }
                out.file.head = arc::build(archive);
            }
        } else {
            r.unknown(v, key, in_archive ? "an archive entry" : "a file");
        }
    }
    if (!program && !kind && is_program_file(file)) program = RELEASE3_PROGRAM;
    if (program) out.file.head = pc::stub_text(*program);
    if (archive && (out.size.bytes || out.size.rest)) r.fail(*t.get("size"), file + " is an archive: its size is its entries'");
    out.file.size = out.file.head.size();
    if (out.size.bytes) {
        // fill relies on size never being below the head's length; equal is allowed and means no
        // padding.
        if (*out.size.bytes < out.file.head.size())
            r.fail(*t.get("size"), file + " holds " + std::to_string(out.file.head.size()) + " bytes, more than its size");
        out.file.size = *out.size.bytes;
    } else if (!out.size.rest && !kind && !program) {
        r.fail(node, file + " needs a size, a program, lines or entries");
    }
    return out;
}

SetDescription read_set(const TomlReader& r, const toml::node& node, int row) {
    const orvan::ModuleRow& m = orvan::MODULE_TABLE[row];
    const toml::table& t = r.table(node, std::string(m.MOD_CODE));
    SetDescription s;
    s.row = row;
    s.code = m.MOD_CODE;
    s.name = m.MOD_NAME;
    const toml::array* files = nullptr;
    for (auto&& [k, v] : t) {
        std::string key(k.str());
        if (key == "two_passes") {
            s.two_passes = r.boolean(v, key);
        } else if (key == "files") {
            files = v.as_array();
            if (!files || files->empty()) r.wrong_type(v, key, "a list of files");
        } else {
            r.unknown(v, key, "[" + s.code + "]");
        }
    }
    if (!files) r.fail(node, "[" + s.code + "] needs its files");

    // A file's name is its own within the set: the load copies the root and PGMS into one
    // directory, and the identity file names a continued file by its name alone.
    std::vector<Read> read;
    // An index, not a pointer, because push_back may move the elements of read.
    std::optional<size_t> rest;
    uint64_t sized = 0;
    for (const toml::node& f : *files) {
        read.push_back(read_file(r, f, false));
        const Read& just = read.back();
        for (size_t i = 0; i + 1 < read.size(); ++i)
            if (read[i].file.name == just.file.name) r.fail(f, just.file.name + " is twice in the set");
        if (just.size.rest) {
            if (rest) r.fail(f, "only one file of a set takes the rest of the module's size");
            rest = read.size() - 1;
        } else {
            sized += just.file.size;
        }
    }
    if (rest) {
        Read& last = read[*rest];
        auto space = uint64_t(m.MOD_SIZE);
        // The rest must exceed the head by at least one byte. With a space of 1000, others of 700
        // and a head of 40, the file gets 300 bytes, 260 of them padding; a head of 300 fails.
        if (space <= sized + last.file.head.size())
            r.fail(*last.where, last.file.name + ": the set's other files take " + std::to_string(sized) +
                                    " bytes of the module's " + std::to_string(space) + ", which leaves no rest");
        last.file.size = space - sized;
    }
    for (Read& f : read) s.files.push_back(std::move(f.file));
    return s;
}

}  // namespace

uint64_t SetDescription::bytes() const {
    uint64_t n = 0;
    for (const SetFile& f : files) n += f.size;
    return n;
}

// Writes fewer than length bytes when the file ends first, and none from its end on. The bytes
// depend only on their position, so a file may be made in pieces of any length.
void SetFile::fill(uint64_t from, uint64_t length, char* out) const {
    const uint64_t end = std::min(from + length, size);
    if (from < head.size()) {
        // With a head of 40, a size of 200, from 30 and length 100, end is 130: 10 bytes come from
        // the head and the padding goes on at 40.
        uint64_t n = std::min<uint64_t>(end, head.size()) - from;
        std::memcpy(out, head.data() + from, n);
        out += n;
        from += n;
    }
    if (from >= end) return;
    // "Orvan 3 padding of GLPOST.EXE   at byte 00012345", blanks, CR LF: 64 bytes a line
    constexpr uint64_t LINE = 64;
    constexpr size_t DIGITS = 8;
    std::string line = "Orvan 3 padding of " + name;
    // 19 is the length of the text before the name, 12 that of the longest 8.3 name, so the number
    // starts at column 40 in each file.
    line.resize(19 + 12, ' ');
    line += " at byte ";
    const size_t digits = line.size();
    line += std::string(DIGITS, '0');
    line.resize(LINE - 2, ' ');
    line += "\r\n";
    // Padding lines are counted from the end of the head: with a head of 40 and from 200, the line
    // begins at 168 and its first 32 bytes are skipped below.
    uint64_t at = head.size() + (from - head.size()) / LINE * LINE;  // where the line of `from` begins
    // Fills the digits from the right and keeps the lowest eight, just as the carry below drops
    // what runs over the leftmost.
    for (uint64_t n = at, d = DIGITS; d-- > 0; n /= 10) line[digits + d] = char('0' + n % 10);
    for (; at < end; at += LINE) {
        uint64_t first = std::max(at, from), last = std::min(at + LINE, end);
        std::memcpy(out, line.data() + (first - at), last - first);
        out += last - first;
        // the next line's byte number: LINE more, added digit by digit
        unsigned carry = LINE;
        // From 00000168: 8 + 64 = 72 leaves 2 and carries 7, 6 + 7 = 13 leaves 3 and carries 1,
        // giving 00000232.
        for (size_t d = digits + DIGITS; carry && d-- > digits;) {
            unsigned v = unsigned(line[d] - '0') + carry;
            line[d] = char('0' + v % 10);
            carry = v / 10;
        }
    }
}

std::string SetFile::bytes() const {
    std::string out(size, '\0');
    fill(0, size, out.data());
    return out;
}

std::vector<SetDescription> read_set_description(const std::string& text, const std::string& file) {
    TomlReader r;
    r.file = file;
    toml::table root = pc::parse_toml_text(text, file);
    for (auto&& [k, v] : root)
        if (orvan::module_row(k.str()) < 0) r.fail(v, "[" + std::string(k.str()) + "] is no module code of the module table");
    std::vector<SetDescription> sets;
    for (int row = 0; row < orvan::MODULE_ROWS; ++row) {
        std::string code(orvan::MODULE_TABLE[row].MOD_CODE);
        const toml::node* node = root.get(code);
        if (!node) throw pc::ConfigError(file, 0, "no set [" + code + "] for " + std::string(orvan::MODULE_TABLE[row].MOD_NAME));
        sets.push_back(read_set(r, *node, row));
    }
    return sets;
}

}  // namespace orvanpc
