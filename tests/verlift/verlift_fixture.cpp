/*
 * Builds the PC and server that the conversion tests run on, composes the key scripts that drive
 * them, and checks the data directories afterwards. SetUp puts the program stubs on C: and makes
 * the diskette sets; a test then adds programs and data, and data_directory records the bytes of
 * each file it writes in release2. After a run, expect_untouched and expect_converted compare a
 * directory with that record, so it must have been written by data_directory first. DOS paths go
 * through host, which sends the drives listed in folders to the server's volumes and leaves the
 * others to m.
 */
#include "tests/verlift/verlift_fixture.h"

#include <sys/xattr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>

#include "disklib/module_table.h"
#include "pc/machine.h"
#include "pc/memory.h"
#include "tools/fixture.h"

namespace verlift_test {

using testing_support::orvanpc;
using testing_support::RunResult;

const char* const FLOPPY_A = "\"A\" ENTER\n";
const char* const INTRO_KEY = "SPACE\n";
const char* const CONFIRMED = "\"Y\"\n";

const char* const READY_TO_MOUNT = "{expect \"You are now ready to mount the Orvan3 program diskettes.\"} ENTER\n";
// Being a std::string, this is built at program start. Use it inside test bodies, not to
// initialize a global of another source file, since the order between source files is not fixed.
const std::string STOP_AT_PROGRAMS =
    std::string(READY_TO_MOUNT) + "{expect 25 \"Press <Enter> when System diskette #1 is loaded.\"} ESC\n";

std::string through_confirmation() { return std::string(FLOPPY_A) + INTRO_KEY + CONFIRMED; }

std::string diskette_request(const std::string& set, int n) {
    return "Press <Enter> when " + set + " diskette #" + std::to_string(n) + " is loaded.";
}

// Filler files chosen to meet both outcomes of deleted_by_unarc: GLMASTER.IDX and GLLOG.TXT go,
// while PBMASTER.IDX, CLIENT.IDX, PRINTER.CTL and NOTES.TXT stay.
const std::vector<std::string> OTHER_RELEASE2_FILES = {
    "ORVANOPR.DAT", "ORVANSYS.DAT", "QXPRNTRS.DAT", "QXDEPT.DAT",  "JTDEPT.DAT",  "MOSPOT.DAT", "QXIDX.DAT",
    "QXIDX.IDX",    "GLMASTER.IDX", "PBMASTER.IDX", "CLIENT.IDX", "ORVANOPR.IDX", "PRINTER.CTL", "GLLOG.TXT",
    "NOTES.TXT"};
const char* const MODULES = "modules = [\"PB\", \"GL\", \"AP\"]\n";
const std::vector<std::string> MASTERS = {"PBMASTER.DAT", "GLMASTER.DAT", "APMASTER.DAT"};

namespace {

constexpr const char* STAMP = "03-01-1990 08:00:00";

// The data files the re-index control files of the Conversion set name (REINDX.ARC's
// C1REIDX.CTL to C4REIDX.CTL), whose indexes the re-indexing rebuilds when they are there.
const std::vector<std::string> REINDEXED = {
    "ORVAN.DAT",    "QXPRNTRS.DAT", "QXDEPT.DAT",   "GLCONTRL.DAT", "GLMASTER.DAT", "PBCONTRL.DAT",
    "PBTRINT.DAT",  "BILLCAT.DAT",  "MBGLNUM.DAT",  "MOSPOT.DAT",   "ARDATE.DAT",   "ARACCTOT.DAT",
    "ARCHARGE.DAT", "ARCREDIT.DAT", "PRPOST.DAT",   "APACCTCN.DAT", "APINVOIC.DAT", "APJRNL.DAT"};

std::string base_of(const std::string& name) { return name.substr(0, name.find('.')); }
std::string ext_of(const std::string& name) {
    // Without this test a name that has no dot would come back whole as its own extension, because
    // npos + 1 is 0.
    size_t dot = name.find('.');
    return dot == std::string::npos ? "" : name.substr(dot + 1);
}

std::string release3_of(const std::string& old_name, const std::string& bytes) {
    // The converted form of a data file is a line naming the file it was read from, then the old
    // bytes unchanged; GLMASTER.DAT begins with "ORVAN3 GLMASTER.OLD".
    return "ORVAN3 " + old_name + "\r\n" + bytes;
}

}  // namespace

// Text as a quoted string of the key script: backslash and quote get a backslash before them, so
// C:\ACCT is written "C:\\ACCT". The blank at the end parts it from the next key.
std::string keys_of(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\" ";
}

// The column counts characters from 1, while a row is UTF-8. Each step passes one lead byte and
// its continuation bytes, so after two three-byte line characters column 3 is at byte 6. A row
// that ends before the column matches no text but an empty one.
bool shows(const Screen& s, int row, int column, const std::string& text) {
    const std::string& r = s.row(row);
    size_t at = 0;
    for (int cell = 1; cell < column && at < r.size(); ++cell) {
        ++at;
        while (at < r.size() && (static_cast<unsigned char>(r[at]) & 0xC0) == 0x80) ++at;  // continuation bytes
    }
    return r.size() >= at + text.size() && r.compare(at, text.size(), text) == 0;
}

// The column at which centred text starts: "Press a key." has 12 characters, 40 - 6 + 2 = 36. Text
// too long to centre gives 1. The length is in bytes, so this holds for plain ASCII.
int centred(const std::string& text) { return std::max(1, int(std::floor(40 - double(text.size()) / 2)) + 2); }

std::string machine_toml(const std::string& more, const std::string& diskette) {
    std::string toml = testing_support::config_with("# disk = \"diskettes/kit\"", "disk = \"" + diskette + "\"");
    // more goes at the very end and should open a table of its own, such as [drive.D]; bare keys
    // would fall into whichever table comes last.
    return toml + more;
}

std::string VerliftScenario::host(const std::string& dos_path) const {
    // With folders['M'] set to server/SYS, M:\ORVAN\COMPANY.MST becomes
    // server/SYS/ORVAN/COMPANY.MST. The drive letter must be a capital as in folders; a path with
    // another drive or none goes to m.
    auto mapped = dos_path.size() >= 2 && dos_path[1] == ':' ? folders.find(dos_path[0]) : folders.end();
    if (mapped == folders.end()) return m.host(dos_path);
    std::string rest = dos_path.substr(2);
    std::replace(rest.begin(), rest.end(), '\\', '/');
    return mapped->second + rest;
}

void VerliftScenario::write(const std::string& dos_path, const std::string& bytes) const {
    testing_support::write_file(host(dos_path), bytes);
}

std::string VerliftScenario::read(const std::string& dos_path) const { return testing_support::read_file(host(dos_path)); }

std::vector<std::string> VerliftScenario::list(const std::string& dos_dir) const {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(host(dos_dir))) names.push_back(e.path().filename().string());
    // A directory iterator promises no order. Subdirectories are listed as well as files.
    std::sort(names.begin(), names.end());
    return names;
}

std::string replace_toml(const std::string& from, const std::string& to) {
    // Starts from the default text each time, so the replacements of two calls do not add up. Only
    // the first place where from occurs is changed.
    std::string toml = machine_toml();
    size_t at = toml.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // EXPECT_NE lets the function go on, and replace would throw at npos.
    if (at != std::string::npos) toml.replace(at, from.size(), to);
    return toml;
}

void VerliftScenario::SetUp() {
    m.stubs("C:\\", {"COMMAND", "VERLIFT", "PRIMER", "AUDITR"});
    sets();
}

void VerliftScenario::sets(const std::vector<std::string>& faults) {
    std::vector<std::string> args{"sets", "--stamp", STAMP};
    for (const std::string& f : faults) args.insert(args.end(), {"--fault", f});
    std::string dir = m.path("sets");
    // A test may call this again with faults; the old sets are cleared away so that nothing of
    // them is left among the new.
    std::filesystem::remove_all(dir);
    args.push_back(dir);
    RunResult r = orvanpc(args);
    // ASSERT_EQ leaves this function only, not the test that called it, and needs a function
    // returning void.
    ASSERT_EQ(r.status, 0) << r.err;
}

void VerliftScenario::program_directory(const std::string& dir) {
    // This and QXMAIN.EXE are the two old .EXE files, one cluster each, that the program-space
    // test takes off as 2 * 2048. Another .EXE, or a longer one, changes the figure expected
    // there.
    write(dir + "ORVMENU$.EXE", "the release-2 menu program\r\n");
    for (const char* old : {"QXMAIN.EXE", "QXUTIL.COM", "QXMAIN.DFN", "QXHELP.HLP", "INTEST.BAT", "PKXARC.COM"})
        write(dir + old, std::string(old) + " of release 2\r\n");
    write(dir + "ORVANTRM.DAT", "the terms of release 2\r\n");
    write(dir + "ORVANTRM.IDX", "the terms' index of release 2\r\n");
}

void VerliftScenario::data_directory(const std::string& dir, const std::string& description) {
    // The key is dir exactly as given, with its final backslash; the checks look it up by the same
    // string.
    std::map<std::string, std::string>& files = release2[dir];
    for (const std::string& name : fixture::write_data_folder(host(dir), fixture::parse_description(description)))
        files[name] = read(dir + name);
    for (const std::string& name : OTHER_RELEASE2_FILES) {
        write(dir + name, name + " of release 2 in " + dir + "\r\n");
        files[name] = read(dir + name);
    }
    // The masters are written last, over any file of that name from above, and their record is
    // replaced too. The archive attribute is cleared after the write, so that the backup check
    // passes unless a test sets it again.
    for (const std::string& name : MASTERS) {
        write(dir + name, name + " of release 2 in " + dir + "\r\n");
        files[name] = read(dir + name);
        archive(dir + name, false);
    }
}

void VerliftScenario::installation(int data_dirs) {
    program_directory();
    for (int k = 0; k < data_dirs; ++k) data_directory("C:\\ORVAN\\DATA" + std::to_string(k) + "\\");
}

void VerliftScenario::archive(const std::string& dos_path, bool set) const {
    // 0x20 is the archive bit. The whole attribute is replaced, so hidden, system and read-only
    // are cleared in either case.
    std::string value = set ? "0x20" : "0x0";
    ASSERT_EQ(setxattr(host(dos_path).c_str(), "user.DOSATTRIB", value.data(), value.size(), 0), 0) << dos_path;
}

// Counts DISK1, DISK2 and so on up to the first one absent; a set that does not exist has 0.
int VerliftScenario::diskettes_of(const std::string& code) const {
    int n = 0;
    while (std::filesystem::exists(m.path("sets/" + code + "/DISK" + std::to_string(n + 1)))) ++n;
    return n;
}

std::string VerliftScenario::diskette_keys(const std::string& code, int n) const {
    std::string name(orvan::MODULE_TABLE[orvan::module_row(code)].MOD_NAME);
    // The diskette goes in once the request is on row 25 and before ENTER, which tells the program
    // to read it.
    return "{expect 25 " + keys_of(diskette_request(name, n)) + "} {insert A: sets/" + code + "/DISK" + std::to_string(n) +
           "} ENTER\n";
}

std::string VerliftScenario::set_diskettes(const std::string& code) const {
    std::string keys;
    // the System set's PGMS pass begins with the diskette its root pass ended with
    if (code == "QX") keys += diskette_keys(code, 1);
    for (int n = code == "QX" ? 2 : 1; n <= diskettes_of(code); ++n) keys += diskette_keys(code, n);
    return keys;
}

// codes must be in the order in which the program asks for the sets, because each request is
// awaited by its module name. Diskette 1 of the Conversion set comes after them all.
std::string VerliftScenario::program_diskettes(const std::vector<std::string>& codes) const {
    std::string keys = READY_TO_MOUNT;
    for (const std::string& code : codes) keys += set_diskettes(code);
    return keys + diskette_keys("CV", 1);
}

double VerliftScenario::free_bytes(char drive) {
    // PCTEST itself takes room on C:, so it is installed before the measurement and stays there
    // for the run that follows.
    if (!m.exists("C:\\KIT\\PCTEST.EXE")) m.stubs("C:\\KIT", {"PCTEST"});
    Outcome o = m.run(std::string("C:\\KIT\\PCTEST FREE ") + drive);
    size_t at = o.out.find("free ");
    EXPECT_NE(at, std::string::npos) << o;
    if (at == std::string::npos) return -1;
    unsigned ax = 0, bx = 0, cx = 0, dx = 0;
    std::sscanf(o.out.c_str() + at, "free %x %x %x %x", &ax, &bx, &cx, &dx);
    // The product of the first three hexadecimal figures is the free bytes: 4, 100 and 200 give 4
    // * 256 * 512 = 524288. Taking the first as a double keeps the product from overflowing 32
    // bits.
    return double(ax) * bx * cx;
}

int VerliftScenario::cursor_row() const { return pc_state(m.folder()).cursor_row; }

PcState pc_state(const std::string& machine_folder) {
    pc::Machine& pcm = pc::map_machine(machine_folder + "/state");
    // The BIOS keeps the cursor as a column byte followed by a row byte, both from 0, so a stored
    // 22 is row 23. Drive 0 is A. The values are copied out before detach, after which pcm must
    // not be used.
    PcState s{pcm.mem.read8(pc::bda::CURSOR_POS + 1) + 1, char('A' + pcm.kernel->current_drive), pcm.kernel->verify != 0};
    pc::detach();
    return s;
}

std::map<std::string, std::string> set_files(const std::string& set_folder, bool root) {
    std::map<std::string, std::string> files;
    for (int n = 1; std::filesystem::exists(set_folder + "/DISK" + std::to_string(n)); ++n) {
        std::string disk = set_folder + "/DISK" + std::to_string(n);
        std::vector<std::string> parts{disk + "/PGMS"};
        // The root of the first diskette is read ahead of its PGMS, and only when asked for.
        if (root && n == 1) parts.insert(parts.begin(), disk);
        // A file divided over several diskettes is put together again by appending its parts in
        // diskette order. QPPLUS.ID and .diskette.toml are left out, as copies from several
        // diskettes would be run together. Each diskette needs a PGMS folder, or the iterator
        // throws.
        for (const std::string& part : parts)
            for (const auto& [name, bytes] : folder_files(part))
                if (name != "QPPLUS.ID" && name != ".diskette.toml") files[name] += bytes;
    }
    return files;
}

std::vector<std::string> VerliftScenario::execs(const Outcome& o) {
    std::vector<std::string> out;
    for (const std::string& e : o.events_starting("exec ")) out.push_back(e.substr(5));
    return out;
}

void VerliftScenario::expect_converted(const std::string& dir) const {
    // at throws for a directory that data_directory did not write. The final backslash is taken
    // off because the check adds its own slash.
    expect_converted_folder(release2.at(dir), host(dir.substr(0, dir.size() - 1)));
}

// UNARC.BAT's deletions of release-2 files: indexes (but the two it keeps), key, definition,
// control (but the two it keeps), invoice, table and log files, the help text and QXCOM.
bool deleted_by_unarc(const std::string& name) {
    std::string base = base_of(name), ext = ext_of(name);
    // The files to keep must be tested first, since the rules for IDX and CTL below would take
    // them.
    if (name == "PBMASTER.IDX" || name == "CLIENT.IDX" || name == "PRINTER.CTL" || name == "GLPA.CTL") return false;
    // A base name of five letters ending in LOG, whatever the extension: GLLOG.TXT goes.
    if (base.size() == 5 && base.compare(2, 3, "LOG") == 0) return true;
    if (name == "YHELP.TXT" || base == "QXCOM") return true;
    if (ext.size() == 3 && ext[0] == 'K') return true;
    for (const char* e : {"IDX", "DFN", "PRE", "CTL", "INV", "TAB", "OLD"})
        if (ext == e) return true;
    return false;
}

void expect_converted_folder(const std::map<std::string, std::string>& old, const std::string& folder) {
    std::map<std::string, std::string> data;  // the data files and their bytes, as they must be
    // These are there after a conversion whatever the old directory held. ORVANOPR.IDX is among
    // them although UNARC.BAT deletes the old one, because it is built anew.
    std::set<std::string> names{"CONVERT.TMP", "C1REIDX.CTL", "C2REIDX.CTL", "C3REIDX.CTL", "C4REIDX.CTL",
                                "ORVANOPR.IDX"};
    for (const auto& [name, bytes] : old) {
        std::string base = base_of(name), ext = ext_of(name);
        if (deleted_by_unarc(name)) continue;
        if (ext == "DAT") {
            // ORVAN*.DAT and QXPRNTRS.DAT keep their release-2 form; JTDEPT's data takes QXDEPT's
            // place; every other one is converted from its .OLD
            if (base.compare(0, 5, "ORVAN") == 0 || name == "QXPRNTRS.DAT") {
                data[name] = bytes;
            } else if (name == "QXDEPT.DAT" && old.count("JTDEPT.DAT")) {
                // The old QXDEPT data is expected nowhere: the new file carries JTDEPT's bytes
                // under the heading QXDEPT.OLD, and JTDEPT.DAT itself must be gone.
                data[name] = release3_of("QXDEPT.OLD", old.at("JTDEPT.DAT"));
            } else if (name != "JTDEPT.DAT") {
                data[name] = release3_of(base + ".OLD", bytes);
            }
        } else {
            data[name] = bytes;  // kept through UNARC.BAT
        }
    }
    // MOSPOT.OLD holds the converted bytes, not those of release 2.
    if (data.count("MOSPOT.DAT")) data["MOSPOT.OLD"] = data["MOSPOT.DAT"];
    for (const auto& [name, bytes] : data) names.insert(name);
    for (const std::string& name : REINDEXED)
        if (data.count(name)) names.insert(base_of(name) + ".IDX");

    std::set<std::string> listed;
    for (auto& e : std::filesystem::directory_iterator(folder)) listed.insert(e.path().filename().string());
    // Comparing whole sets of names also finds files left behind, such as an .OLD that should have
    // been deleted.
    EXPECT_EQ(listed, names) << folder;
    for (const auto& [name, bytes] : data) EXPECT_EQ(testing_support::read_file(folder + "/" + name), bytes) << folder << name;
    for (const std::string& name : REINDEXED) {
        if (!data.count(name)) continue;
        std::string index = testing_support::read_file(folder + "/" + base_of(name) + ".IDX");
        // rfind from position 0 asks whether the index starts with this text; what follows the
        // comma is not compared.
        EXPECT_EQ(index.rfind("ORVAN3 INDEX OF " + name + ", ", 0), 0u) << folder << name << ": " << index;
    }
    EXPECT_EQ(testing_support::read_file(folder + "/ORVANOPR.IDX").rfind("ORVAN3 INDEX OF ORVANOPR.DAT", 0), 0u) << folder;
    EXPECT_EQ(testing_support::read_file(folder + "/CONVERT.TMP"), "Converted from release 2 to release 3 by TWO23\r\n")
        << folder;
}

std::string dos_attributes(const std::string& host_file) {
    char value[16] = {};
    // The value comes without a closing zero, so its length is taken from n. A missing file, a
    // missing attribute and a value over 15 bytes all give "none", which is not the same as a
    // stored "0x0".
    ssize_t n = getxattr(host_file.c_str(), "user.DOSATTRIB", value, sizeof value - 1);
    return n < 0 ? "none" : std::string(value, size_t(n));
}

std::map<std::string, std::string> folder_files(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (auto& e : std::filesystem::directory_iterator(folder))
        if (e.is_regular_file()) files[e.path().filename().string()] = testing_support::read_file(e.path().string());
    return files;
}

// Both the bytes and the list of names must agree with the record. The names in also may have been
// added by the run and must be present, but their contents are not compared.
void VerliftScenario::expect_untouched(const std::string& dir, const std::vector<std::string>& also) const {
    const std::map<std::string, std::string>& old = release2.at(dir);
    std::set<std::string> names(also.begin(), also.end());
    for (const auto& [name, bytes] : old) {
        names.insert(name);
        EXPECT_EQ(read(dir + name), bytes) << dir << name;
    }
    std::vector<std::string> listed = list(dir.substr(0, dir.size() - 1));
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), names) << dir;
}

NetworkScenario::NetworkScenario() : VerliftScenario(machine_toml("[netware]\nshell = true\nserver = \"server\"\n")) {}

void NetworkScenario::SetUp() {
    VerliftScenario::SetUp();
    // These entries serve the tests' own file access, so data can be put on the volumes before the
    // PC has mapped a drive.
    folders['M'] = m.path("server/SYS");
    folders['N'] = m.path("server/VOL1");
    server("");
}

void NetworkScenario::server(const std::string& rights) {
    // The whole file is written anew, so rights from an earlier call are dropped, while the data
    // on the volumes stays. The rights lines come last, under their own table.
    testing_support::write_file(m.path("server/server.toml"),
                                "[[volume]]\nname = \"SYS\"\nblocks = 20000\nfree_directory_entries = 5000\n"
                                "[[volume]]\nname = \"ARCHIVE\"\nblocks = 2000\nfree_directory_entries = 500\n"
                                "[[volume]]\nname = \"VOL1\"\nblocks = 20000\nfree_directory_entries = 5000\n"
                                "[rights]\n" +
                                    rights);
    testing_support::write_file(m.path("server/ARCHIVE/OLD.TXT"), "");
    for (const char* volume : {"SYS", "VOL1"}) std::filesystem::create_directories(m.path("server/") + volume);
}

void NetworkScenario::data_sets() {
    for (const char* k : {"0", "1"}) data_directory(std::string("N:\\ORVAN\\DATA") + k + "\\");
}

}  // namespace verlift_test
