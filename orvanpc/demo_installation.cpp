/*
 * Builds a complete machine folder for the demo inside make_whole, which hands over the folder to
 * fill. The order of steps matters: the diskette sets are made first, conversion_stack reads their
 * folders to list drive A:'s diskettes, machine.toml is written from that list, and only then can
 * load_config give the configuration that writing onto drive C: needs. Paths put into machine.toml
 * are relative to the machine folder, so they do not depend on its name. Failures leave as
 * exceptions through make_whole, and the summary text is gathered along the way.
 */
#include "orvanpc/demo_installation.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "disklib/module_table.h"
#include "orvanpc/machine_folder.h"
#include "orvanpc/sets_command.h"
#include "orvanpc/whole_folder.h"
#include "pc/config.h"
#include "pc/drives/drive.h"

namespace fs = std::filesystem;

namespace orvanpc {

namespace {

constexpr const char* SETS = "diskettes";  // the sets' folder in the machine folder

std::string read_host(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // An empty file is no failure: copying nothing marks only the string stream s as failed, while
    // the check below asks the file stream, which fails when the file could not be opened.
    s << in.rdbuf();
    if (!in) throw Failure(EXIT_CANNOT_RUN, "cannot read " + path.string());
    return s.str();
}

void write_host(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the check, because buffered text may reach the disk only now and a full disk
    // would otherwise go unnoticed.
    out.close();
    if (!out) throw Failure(EXIT_CANNOT_RUN, "cannot write " + path.string());
}

// The module table's name of a row, without the Conversion set's leading blank.
std::string set_name(int row) {
    std::string name(orvan::MODULE_TABLE[row].MOD_NAME);
    return name.substr(name.find_first_not_of(' '));
}

// The diskettes of one set in the folder sets/CODE, in their order ("diskettes/QX/DISK1", ...).
std::vector<StackDiskette> set_diskettes(const std::string& machine_dir, const std::string& sets_dir, int row) {
    std::string code(orvan::MODULE_TABLE[row].MOD_CODE);
    std::vector<std::string> names;
    std::error_code ec;
    // With ec a missing folder gives an empty loop and an error code instead of an exception, so
    // it ends in the same message as a folder without diskettes. Names with a leading dot are
    // skipped as hidden host files.
    for (const auto& e : fs::directory_iterator(fs::path(machine_dir) / sets_dir / code, ec))
        if (e.path().filename().string()[0] != '.') names.push_back(e.path().filename().string());
    if (ec || names.empty()) throw Failure(EXIT_CANNOT_RUN, "no diskettes of the " + set_name(row) + " set in " + sets_dir);
    // The host lists a folder in no particular order. The numbers in what and brief come from the
    // place after this sort, not from the folder's name: the second name of set QX becomes "QX2".
    std::sort(names.begin(), names.end(), pc::in_diskette_order);
    std::vector<StackDiskette> out;
    for (size_t i = 0; i < names.size(); ++i)
        out.push_back({sets_dir + "/" + code + "/" + names[i], set_name(row) + " " + std::to_string(i + 1),
                       code + std::to_string(i + 1)});
    return out;
}

// The stack must hold at least one diskette, since its first one is also the disk in drive A:. The
// size goes in without added quotes because the description keeps it as TOML text, quotes
// included.
std::string machine_toml(const DemoMachine& m, const std::vector<StackDiskette>& stack) {
    std::string t = "# The demo installation of `orvanpc demo` (docs/demo.md), as tools/demo_installation.toml describes it.\n"
                    "[pc]\n"
                    "display = \"" + m.display + "\"\n"
                    "floppy_drives = 1\n"
                    "free_memory = " + std::to_string(m.free_memory) + "\n"
                    "\n[drive.C]\n"
                    "folder = \"drives/C\"\n"
                    "size = " + m.size + "\n"
                    "cluster = " + std::to_string(m.cluster) + "\n";
    if (!m.label.empty()) t += "label = \"" + m.label + "\"\n";
    t += "\n[floppy.A]\n"
         "type = \"" + m.floppy + "\"\n"
         "disk = \"" + stack.front().path + "\"\n"
         "# The diskettes in the order the conversion asks for them: F11 puts the next one in.\n"
         "stack = [\n";
    for (const StackDiskette& s : stack) t += "    \"" + s.path + "\",  # " + s.what + "\n";
    return t + "]\n";
}

// A line of the summary: what, in a column of its own, and what it holds.
std::string summary_line(const std::string& what, const std::string& holds) {
    std::string line = "  " + what;
    // The second column starts after 19 characters: "  A:" is filled up with 15 blanks, while a
    // path that leaves no room still gets one blank after it.
    line.resize(std::max<size_t>(line.size() + 1, 19), ' ');
    return line + holds + "\n";
}

// The root keeps its own backslash: "C:\" and "A.TXT" give "C:\A.TXT", "C:\ORVAN" gives
// "C:\ORVAN\A.TXT". The folder must not be empty.
std::string in_folder(const std::string& folder, const std::string& name) {
    return folder + (folder.back() == '\\' ? "" : "\\") + name;
}

// Writes a folder's files onto drive C:, the fixture's first (made in a hidden host folder of
// the machine folder and taken onto the drive from there); gives its line of the summary.
std::string write_folder(const pc::MachineConfig& config, const std::string& machine_dir, const DemoFolder& f) {
    const uint8_t attributes = f.backed_up ? 0 : pc::attr::ARCHIVE;
    size_t files = 0;
    uint64_t bytes = 0;
    // Both the fixture's files and the listed ones go through here, so the counts in the summary
    // cover both.
    auto write = [&](const std::string& name, const std::string& content) {
        write_dos_file(config, in_folder(f.path, name), content, attributes);
        ++files;
        bytes += content.size();
    };
    std::string marks;
    if (f.fixture) {
        fs::path made = fs::path(machine_dir) / ".fixture";
        try {
            for (const std::string& name : fixture::write_data_folder(made.string(), *f.fixture))
                write(name, read_host(made / name));
        } catch (const std::runtime_error& e) {
            // The hidden folder is removed on this path too, and the error is given again with the
            // DOS path of the folder it belongs to.
            fs::remove_all(made);
            throw Failure(EXIT_CANNOT_RUN, f.path + ": " + e.what());
        }
        fs::remove_all(made);
        // Marks that are given replace the module list even when they are empty; without them the
        // modules count as marked.
        for (const std::string& code : f.fixture->marks ? *f.fixture->marks : f.fixture->modules) marks += " " + code;
    }
    for (const DemoFile& file : f.files) write(file.name, file.bytes);
    std::string holds = std::to_string(files) + (files == 1 ? " file, " : " files, ") + std::to_string(bytes) + " bytes";
    if (f.fixture) holds += "; ORVAN.DAT marks" + marks;
    if (f.backed_up) holds += "; backed up";
    return summary_line(f.path, holds);
}

}  // namespace

std::vector<StackDiskette> conversion_stack(const DemoDescription& d, const std::string& machine_dir,
                                            const std::string& sets_dir) {
    // The description must have a folder with a fixture, as its marks decide which module sets are
    // asked for.
    const DemoFolder* data = d.first_data();
    const std::vector<std::string>& marks = data->fixture->marks ? *data->fixture->marks : data->fixture->modules;
    std::vector<int> rows{orvan::CONVERSION_ROW, 0};
    // Going through the table rather than the marks gives the table's order: marks for rows 7 and
    // 3 give the Conversion row, 0, 3, 7. A code marked twice still adds one set.
    for (int row = 1; row <= 10; ++row)
        if (std::find(marks.begin(), marks.end(), orvan::MODULE_TABLE[row].MOD_CODE) != marks.end()) rows.push_back(row);
    std::vector<StackDiskette> stack;
    for (int row : rows)
        for (StackDiskette& s : set_diskettes(machine_dir, sets_dir, row)) stack.push_back(std::move(s));
    // Copied before the first entry's text is extended below, so that each of the two entries
    // carries only its own remark.
    StackDiskette again = stack.front();
    again.what += " again: the start batch file's installation asks for it";
    stack.front().what += ": in the drive at the start";
    stack.push_back(again);
    return stack;
}

std::string make_demo_installation(const DemoDescription& d, const std::string& dir) {
    std::string summary;
    make_whole(dir, [&](const std::string& making) {
        fs::create_directories(fs::path(making) / "drives/C");
        SetsOptions sets;
        sets.type = d.machine.floppy;
        sets.dir = (fs::path(making) / SETS).string();
        sets.quiet = true;
        make_sets(sets);
        // Given the bare folder name, not the full path in sets.dir, so that the stack's paths
        // stay relative to the machine folder.
        std::vector<StackDiskette> stack = conversion_stack(d, making, SETS);
        write_host(fs::path(making) / "machine.toml", machine_toml(d.machine, stack));
        pc::MachineConfig config = pc::load_config(making);
        // Names the final folder dir, as the operator will find it, while the work is done in
        // making.
        summary = "The demo installation in " + dir + ":\n";
        for (const DemoFolder& f : d.folders) summary += write_folder(config, making, f);
        std::string briefs;
        for (const StackDiskette& s : stack) briefs += " " + s.brief;
        summary += summary_line("A:", stack.front().path + "; its stack:" + briefs);
        summary += summary_line(std::string(SETS) + "/", "the 13 diskette sets of Orvan 3");
    });
    return summary;
}

}  // namespace orvanpc
