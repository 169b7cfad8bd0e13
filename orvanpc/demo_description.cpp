/*
 * Reads the TOML text of a demo machine into a DemoDescription. read_demo_description walks the
 * root table and hands each node to the reader of its level, from folders down to single files,
 * while one TomlReader carries the file name for the messages. The contents of the files are built
 * here in full, so a DemoFile already has its final bytes. The code relies on r.fail and
 * r.wrong_type not returning, as pointers are dereferenced right after them. What concerns the
 * description as a whole is checked last.
 */
#include "orvanpc/demo_description.h"

#include <toml++/toml.h>

#include <cstdio>
#include <sstream>

#include "pc/config.h"
#include "pc/dos/paths.h"
#include "pc/process/programs.h"
#include "pc/text.h"
#include "pc/toml_reader.h"

namespace orvanpc {

namespace {

using pc::TomlReader;

// The stand-in of the package's programs, and the line of its stub that makes one of release 2.
constexpr const char* PACKAGE_PROGRAM = "ORVAN3";
constexpr const char* RELEASE_2 = "RELEASE 2\r\n";

// Matches upper case only, so the name must have gone through pc::upper first.
bool is_program_file(const std::string& name) { return name.ends_with(".EXE") || name.ends_with(".COM"); }

// count records of length bytes, each the text, a blank and its number, filled with blanks.
std::string records(int64_t count, int64_t length, const std::string& text) {
    // Records follow each other without line ends. Two of length 8 with "ROW" give "ROW 1   ROW 2
    // ", 16 bytes. A text too long for the length is cut, and its number is lost first.
    std::string out;
    for (int64_t n = 1; n <= count; ++n) {
        std::string r = text + " " + std::to_string(n);
        r.resize(size_t(length), ' ');
        out += r;
    }
    return out;
}

DemoFile read_file(const TomlReader& r, const toml::node& node) {
    const toml::table& t = r.table(node, "a file");
    // The name is looked up before the other keys, wherever it stands in the table, because their
    // messages mention it.
    const toml::node* name = t.get("name");
    if (!name) r.fail(node, "a file needs a name");
    DemoFile f;
    f.name = pc::upper(r.text(*name, "name"));
    if (!pc::valid_83(f.name)) r.fail(*name, "\"" + f.name + "\" is no DOS file name");

    // Keys can come in any order, so size, length and text are only noted in the loop and judged
    // after it, when the contents are known.
    const toml::node* size = nullptr;
    const toml::node* kind = nullptr;  // program, lines or records
    std::string head;
    int64_t count = 0, length = 0;
    std::optional<std::string> text;
    for (auto&& [k, v] : t) {
        std::string key(k.str());
        if (key == "name") continue;
        if (key == "size") {
            size = &v;
        } else if (key == "program" || key == "lines" || key == "records") {
            // The second of these keys is refused wherever it stands, so head is filled from one
            // source only.
            if (kind) r.fail(v, f.name + " holds a program, lines or records: only one of them");
            kind = &v;
            if (key == "program") {
                std::string program = pc::upper(r.text(v, "program"));
                if (!pc::program_executable(program)) r.fail(v, "\"" + program + "\" is no registered program");
                head = pc::stub_text(program);
            } else if (key == "lines") {
                const toml::array* lines = v.as_array();
                if (!lines) r.wrong_type(v, "lines", "a list of texts");
                // Every line gets CR LF, the last one too: two lines of 3 characters make 10
                // bytes.
                for (const toml::node& line : *lines) head += r.text(line, "a line") + "\r\n";
            } else {
                count = r.integer(v, "records", 0, 100000);
            }
        } else if (key == "length") {
            length = r.integer(v, "length", 1, 65535);
        } else if (key == "text") {
            text = r.text(v, "text");
        } else {
            r.unknown(v, key, f.name);
        }
    }
    // Of the three kinds only records is an integer; program is a text and lines a list. A length
    // of 0 means that none was given, as the smallest allowed is 1. So length = 80 without records
    // fails, and so do records without text.
    bool with_records = kind && kind->is_integer();
    if (with_records != (length > 0) || with_records != text.has_value())
        r.fail(node, f.name + ": records, length and text go together");
    if (with_records) head = records(count, length, *text);
    if (!kind && is_program_file(f.name)) head = pc::stub_text(PACKAGE_PROGRAM) + RELEASE_2;
    if (!kind && !size && !is_program_file(f.name)) r.fail(node, f.name + " needs a size, a program, lines or records");
    uint64_t bytes = head.size();
    if (size) {
        bytes = uint64_t(r.integer(*size, "size", 0, 16 << 20));
        // The size may pad the contents but never cut them. Equal sizes pass and add nothing;
        // without a size the file is as long as its contents.
        if (bytes < head.size())
            r.fail(*size, f.name + " holds " + std::to_string(head.size()) + " bytes, more than its size");
    }
    f.bytes = padded(f.name, head, bytes);
    return f;
}

// The fixture table as the fixture builder's own description (docs/fixtures.md).
fixture::DataFolder read_fixture(const TomlReader& r, const toml::node& node) {
    std::ostringstream text;
    // The table is written out as TOML again, since parse_description takes text. An error in it
    // is reported at the fixture node of the file being read.
    text << r.table(node, "fixture");
    try {
        return fixture::parse_description(text.str());
    } catch (const fixture::DescriptionError& e) {
        r.fail(node, std::string("fixture: ") + e.what());
    }
}

DemoFolder read_folder(const TomlReader& r, const toml::node& node) {
    const toml::table& t = r.table(node, "a [[folder]]");
    DemoFolder f;
    const toml::node* path = t.get("path");
    if (!path) r.fail(node, "a [[folder]] needs its path");
    // Trailing backslashes are dropped below, but the root keeps its own: "c:\orvan\" becomes
    // "C:\ORVAN" and "C:\" stays. The test for drive C: needs this upper-case form.
    f.path = pc::upper(r.text(*path, "path"));
    while (f.path.size() > 3 && f.path.back() == '\\') f.path.pop_back();
    if (!f.path.starts_with("C:\\")) r.fail(*path, "\"" + f.path + "\" is no folder of drive C: (say C:\\ORVAN)");
    for (auto&& [k, v] : t) {
        std::string key(k.str());
        if (key == "path") continue;
        if (key == "backed_up") {
            f.backed_up = r.boolean(v, key);
        } else if (key == "fixture") {
            f.fixture = read_fixture(r, v);
        } else if (key == "files") {
            const toml::array* files = v.as_array();
            if (!files) r.wrong_type(v, key, "a list of files");
            for (const toml::node& file : *files) {
                // The new file is compared with all before it. Names are in upper case by now, so
                // "a.txt" and "A.TXT" in one folder clash.
                f.files.push_back(read_file(r, file));
                for (size_t i = 0; i + 1 < f.files.size(); ++i)
                    if (f.files[i].name == f.files.back().name) r.fail(file, f.files.back().name + " is twice in " + f.path);
            }
        } else {
            r.unknown(v, key, "[[folder]] " + f.path);
        }
    }
    return f;
}

// Keys that are not given leave the defaults of DemoMachine in place.
void read_machine(const TomlReader& r, const toml::node& node, DemoMachine& m) {
    for (auto&& [k, v] : r.table(node, "[machine]")) {
        std::string key(k.str());
        if (key == "display") {
            m.display = r.text(v, key);
        } else if (key == "free_memory") {
            m.free_memory = r.integer(v, key, 0, 655360);
        } else if (key == "size") {
            // Called for its check only; the result is not used. The value is kept as TOML source
            // instead: a string with its quotes, a number as digits. Reading the number without a
            // test counts on r.size having refused other types.
            r.size(v, key);
            m.size = v.is_string() ? "\"" + r.text(v, key) + "\"" : std::to_string(*v.value<int64_t>());
        } else if (key == "cluster") {
            m.cluster = r.integer(v, key, 512, 32768);
        } else if (key == "label") {
            m.label = pc::upper(r.text(v, key));
        } else if (key == "floppy") {
            m.floppy = r.text(v, key);
            const pc::DisketteType* t = pc::diskette_type(m.floppy);
            if (!t) r.fail(v, "\"" + m.floppy + "\" is no diskette type (360K, 720K, 1.2M or 1.44M)");
            // A:'s stack holds the Conversion set's diskettes once, as the conversion reads them
            // from a diskette of more than 600000 bytes without asking for them.
            if (t->bytes <= 600000) r.fail(v, "floppy: drive A: must take diskettes of more than 600000 bytes (720K, 1.2M or 1.44M)");
        } else {
            r.unknown(v, key, "[machine]");
        }
    }
}

void read_run(const TomlReader& r, const toml::node& node, DemoDescription& d) {
    for (auto&& [k, v] : r.table(node, "[run]")) {
        std::string key(k.str());
        if (key == "interactive") d.interactive = r.text(v, key);
        else if (key == "unattended") d.unattended = r.text(v, key);
        else r.unknown(v, key, "[run]");
    }
}

}  // namespace

// Takes the first in the order of the description. The pointer leads into folders, so it is good
// only while that vector is unchanged; nullptr means no folder has a fixture.
const DemoFolder* DemoDescription::first_data() const {
    for (const DemoFolder& f : folders)
        if (f.fixture) return &f;
    return nullptr;
}

std::string padded(const std::string& name, std::string head, uint64_t size) {
    constexpr size_t LINE = 64;
    // The last line can overshoot the size by up to 63 bytes before it is cut, hence the extra
    // room.
    head.reserve(size + LINE);
    while (head.size() < size) {
        char line[LINE + 1];
        // Each line names the offset at which it starts and is 64 bytes long with its CR LF. A
        // head of 10 bytes and a size of 100 take lines at 10 and 74, reaching 138, and the cut
        // below leaves 100.
        std::snprintf(line, sizeof line, "Orvan 2 padding of %-12s at byte %08llu", name.c_str(),
                      static_cast<unsigned long long>(head.size()));
        std::string l = line;
        l.resize(LINE - 2, ' ');
        head += l + "\r\n";
    }
    // This would also cut a head longer than size, so read_file refuses that case beforehand.
    head.resize(size);
    return head;
}

DemoDescription read_demo_description(const std::string& text, const std::string& file) {
    TomlReader r;
    r.file = file;
    toml::table root = pc::parse_toml_text(text, file);
    DemoDescription d;
    for (auto&& [k, v] : root) {
        std::string key(k.str());
        if (key == "machine") {
            read_machine(r, v, d.machine);
        } else if (key == "run") {
            read_run(r, v, d);
        } else if (key == "folder") {
            const toml::array* folders = v.as_array();
            if (!folders) r.wrong_type(v, key, "[[folder]] tables");
            // The order of the tables is kept, and first_data depends on it.
            for (const toml::node& f : *folders) d.folders.push_back(read_folder(r, f));
        } else {
            r.unknown(v, key, "the description");
        }
    }
    if (d.interactive.empty() || d.unattended.empty())
        throw pc::ConfigError(file, 0, "[run] names the interactive and the unattended command lines");
    if (!d.first_data()) throw pc::ConfigError(file, 0, "no [[folder]] is a data directory with a fixture");
    return d;
}

}  // namespace orvanpc
