/*
 * Sets up the disk library's fixture in two stages: the constructor writes the configuration and
 * the files of the drives, then SetUp boots from them and hands the machine a recording console.
 * From then on the helpers read the process-wide machine as it stands now, or the snapshots stored
 * as keys were delivered. They depend on the boot and on the console pointer, so they are of no
 * use before SetUp has run. The NetWare variant writes its server folder first and then goes
 * through the same SetUp.
 */
#include "tests/disklib/disklib_fixture.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "common/console.h"
#include "common/startup.h"
#include "disklib/diskvars.h"
#include "pc/bios/bios.h"
#include "pc/keyscript.h"
#include "pc/screen_text.h"

namespace disklib_test {

using testing_support::write_file;

namespace {

// The text in more follows the drive.D table directly, so it must open with a table header of its
// own; a bare key would become part of drive.D.
std::string toml(const std::string& more) {
    std::string t = testing_support::config_with("# disk = \"diskettes/kit\"", "disk = \"diskettes/kit\"",
                                                 "\n[floppy.B]\ntype = \"1.44M\"\n"
                                                 "\n[drive.D]\nfolder = \"drives/D\"\nsize = \"10M\"\ncluster = 2048\n" +
                                                     more);
    // 17 is the length of the text replaced. If the configuration lacks that text, find gives npos
    // and replace throws std::out_of_range.
    t.replace(t.find("floppy_drives = 1"), 17, "floppy_drives = 2");
    return t;
}

std::vector<std::string> trimmed_rows() {
    std::vector<std::string> rows = pc::screen_rows(pc::machine().mem, pc::machine().kernel->display);
    for (std::string& r : rows) r = pc::trim_row(r);
    return rows;
}

std::vector<std::string> attribute_rows() { return pc::attribute_rows(pc::machine().mem, pc::machine().kernel->display); }

int attribute_in(const std::vector<std::string>& rows, int row, int column) {
    // A cell takes two hex digits, so column 1 starts at offset 0 and column 80 at 158.
    return std::stoi(rows[size_t(row - 1)].substr(size_t(2 * (column - 1)), 2), nullptr, 16);
}

}  // namespace

bool RecordingConsole::wait_key() {
    // A wait with an empty queue records nothing, which keeps the snapshots numbered by queued
    // keys.
    if (!keys.empty()) {
        // Until the push_back below, screens.size() is the number of the key about to be
        // delivered, so the lookup must come first.
        auto insert = inserts.find(screens.size());
        if (insert != inserts.end()) pc::set_diskette(pc::machine().kernel->drives[0], insert->second);
        screens.push_back(trimmed_rows());
        attributes.push_back(attribute_rows());
    }
    return LocalConsole::wait_key();
}

void RecordingConsole::screen_changed() {
    // Calling an empty std::function would throw, and a test need not set one.
    if (watching) watching();
}

DiskTest::DiskTest(const std::string& more) : m(toml(more)) {
    write_file(m.path("diskettes/kit/.diskette.toml"),
               "label = \"ORVANSYS001\"\ntype = \"360K\"\nwrite_protected = true\ndamaged = [\"BAD.DAT\"]\n");
    write_file(m.path("diskettes/kit/GOOD.DAT"), "good");
    write_file(m.path("diskettes/kit/BAD.DAT"), "bad bytes");
    write_file(m.path("diskettes/kit/PGMS/A.EXE"), "a");
    write_file(m.path("diskettes/kit/PGMS/B.DAT"), "b");
    std::filesystem::create_directories(m.path("diskettes/kit/PGMS/SUB"));
    m.write("C:\\THERE.DAT", "there");
    m.write("D:\\ON.D", "on D:, which has no label");
}

void DiskTest::SetUp() {
    m.boot_here();
    auto recording = std::make_unique<RecordingConsole>();
    // The pointer is taken before the move; afterwards the machine owns the console and the
    // fixture only refers to it.
    console = recording.get();
    pc::machine().console = std::move(recording);
    // Both structures outlive a single test in this process, so the reset keeps one test's values
    // out of the next.
    orvan::lib = orvan::Library{};
    orvan::disk = orvan::DiskVars{};
    // These pairs must agree with the header's constants: 1 * 16 + 7 is 0x17 and 4 * 16 + 15 is
    // 0x4F.
    orvan::lib.SCREEN_FG = 7, orvan::lib.SCREEN_BG = 1;
    orvan::lib.MESSAGE_FG = 15, orvan::lib.MESSAGE_BG = 4;
    orvan::COLOR(7, 0);
}

void DiskTest::keys(const std::vector<std::string>& names) {
    for (const std::string& n : names) {
        auto k = pc::named_key(n);
        // A name that is no known key sends its first character alone, so a misspelt "ENTR" would
        // type E.
        console->keys.push_back(k ? *k : pc::character_key(static_cast<uint8_t>(n[0])));
    }
}

void DiskTest::type_ahead(const std::vector<std::string>& names) {
    for (const std::string& n : names) {
        auto k = pc::named_key(n);
        // These keys bypass the console's queue, so keys_left does not count them.
        pc::key_put(k ? *k : pc::character_key(static_cast<uint8_t>(n[0])));
    }
}

std::string DiskTest::row(int n) const { return trimmed_rows()[size_t(n - 1)]; }

int DiskTest::attribute(int row, int column) const { return attribute_in(attribute_rows(), row, column); }

std::string DiskTest::row_before_key(size_t n, int row) const {
    if (n >= console->screens.size()) return "(no key " + std::to_string(n) + " was read)";
    return console->screens[n][size_t(row - 1)];
}

int DiskTest::attribute_before_key(size_t n, int row, int column) const {
    // No attribute byte is negative, so a comparison with a key that was never read fails instead
    // of reading past the end.
    if (n >= console->attributes.size()) return -1;
    return attribute_in(console->attributes[n], row, column);
}

int DiskTest::beeps() const { return int(std::count(console->events.begin(), console->events.end(), "beep")); }

std::string DiskTest::screen() const {
    std::string out;
    for (const std::string& r : trimmed_rows()) out += r + "\n";
    return out;
}

bool DiskTest::has_event(const std::string& line) const {
    return std::find(console->events.begin(), console->events.end(), line) != console->events.end();
}

NetwareDisk::NetwareDisk() : DiskTest("\n[netware]\nshell = true\nserver = \"server\"\n") {}

void NetwareDisk::SetUp() {
    // The server folder has to exist before the boot in DiskTest::SetUp. Calling write_server here
    // and not in the constructor lets a derived class's override run.
    write_server();
    DiskTest::SetUp();
}

void NetwareDisk::write_server() {
    std::string server = m.path("server");
    write_file(server + "/server.toml", R"([[volume]]
name = "SYS"
blocks = 40000
free_directory_entries = 5000

[[volume]]
name = "DATA"
blocks = 3000
free_directory_entries = 40

[rights]
'SYS:\ORVAN' = 255
'SYS:\ORVAN\LOCKED' = 254
)");
    write_file(server + "/SYS/ORVAN/ORVMENU$.QX2", "old menu");
    write_file(server + "/SYS/PUBLIC/ORVAN.BAT", "public batch");
    std::filesystem::create_directories(server + "/SYS/ORVAN/LOCKED");
    std::filesystem::create_directories(server + "/DATA/ORVAN");
}

}  // namespace disklib_test
