// The demo installation that `orvanpc demo --prepare` makes, as the conversion finds it: the
// kit in C:\ where the conversion starts, Orvan 2's program directory, three data directories
// that AUDITR passes and whose master files are backed up, and A:'s stack of the release-3
// diskettes in the order the conversion asks for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "pc/config.h"
#include "pc/keyscript.h"
#include "pc/process/programs.h"
#include "tests/demo/demo_fixture.h"

namespace fs = std::filesystem;
using namespace demo_test;
using testing_support::Outcome;
using testing_support::RunResult;
using testing_support::typed;

namespace {

// Every name in a host folder, upper case as DOS shows it.
std::vector<std::string> names_in(const std::string& host) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(host))
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string extension(const std::string& name) { return name.substr(name.rfind('.') + 1); }

// The stack's diskettes the conversion asks for, from the sets' folders: the Conversion set, the
// System set and the sets of PB, AR, AP and GL (the modules DATA0's "CL" record marks, in the
// module table's order), then the Conversion set's first diskette again.
std::vector<std::string> expected_stack(const DemoMachine& m) {
    std::vector<std::string> stack;
    for (const char* code : {"CV", "QX", "PB", "AR", "AP", "GL"})
        for (const std::string& d : diskettes_of(m.folder(), code)) stack.push_back(d);
    stack.push_back("diskettes/CV/DISK1");
    return stack;
}

}  // namespace

TEST(Installation, TheKitInTheRootAndOrvan2InItsProgramDirectory) {
    DemoMachine m;
    ASSERT_EQ(m.prepared.status, 0) << m.prepared.err;
    EXPECT_NE(m.prepared.out.find("The demo installation in "), std::string::npos) << m.prepared.out;

    // the conversion starts in C:\ and runs PRIMER and AUDITR from there
    for (const char* program : {"VERLIFT", "AUDITR", "PRIMER", "START"})
        EXPECT_EQ(pc::stub_program(m.read(std::string("C:\\") + program + ".EXE")), program);
    EXPECT_EQ(pc::stub_program(m.read("C:\\COMMAND.COM")), "COMMAND");

    // the program directory is found by its menu program; its term files go to the data
    EXPECT_TRUE(m.exists("C:\\ORVAN\\ORVMENU$.EXE"));
    EXPECT_GT(m.read("C:\\ORVAN\\ORVANTRM.DAT").size(), 0u);
    EXPECT_GT(m.read("C:\\ORVAN\\ORVANTRM.IDX").size(), 0u);
    EXPECT_EQ(pc::stub_program(m.read("C:\\ORVAN\\PKXARC.COM")), "PKXARC");

    // old programs of every kind the removal takes, each program of them Orvan 2's, padded to its
    // size with lines that name it and the byte they begin at
    std::vector<std::string> kinds;
    for (const std::string& name : names_in(m.host("C:\\ORVAN"))) {
        std::string ext = extension(name), bytes = m.read("C:\\ORVAN\\" + name);
        kinds.push_back(ext);
        if ((ext != "EXE" && ext != "COM") || name == "PKXARC.COM" || name == "RB4.COM") continue;
        EXPECT_EQ(bytes.rfind(pc::stub_text("ORVAN3") + "RELEASE 2\r\n", 0), 0u) << name;
        std::string line = "Orvan 2 padding of " + name;
        line.resize(31, ' ');
        const size_t head = pc::stub_text("ORVAN3").size() + 11;  // the padding's lines begin after it
        size_t at = head + (bytes.size() / 2 - head) / 64 * 64;   // a line in the middle
        EXPECT_EQ(bytes.substr(at, 31), line) << name;
        EXPECT_EQ(std::stoul(bytes.substr(at + 40, 8)), at) << name;
    }
    for (const char* ext : {"EXE", "COM", "DFN", "HLP", "BAT"})
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), ext), kinds.end()) << ext;
    EXPECT_EQ(m.read("C:\\ORVAN\\GLPOST.EXE").size(), 110592u);
}

TEST(Installation, DataDirectoriesMarkTheirModulesAndAreBackedUp) {
    DemoMachine m;
    ASSERT_EQ(m.prepared.status, 0) << m.prepared.err;
    for (const std::string& dir : DATA_DIRS) {
        RunResult dump = testing_support::orvanpc({"fixture", "dump", m.host(dir)});
        ASSERT_EQ(dump.status, 0) << dump.err;
        EXPECT_NE(dump.out.find("checksum"), std::string::npos) << dump.out;
        EXPECT_EQ(dump.out.find("FAILS"), std::string::npos) << dump.out;
        EXPECT_NE(dump.out.find("modules present PB AR AP GL\n"), std::string::npos) << dir << "\n" << dump.out;
        EXPECT_NE(dump.out.find("module marks: PB AR AP GL\n"), std::string::npos) << dir << "\n" << dump.out;
        // the master file of each marked module, and every other file, without the archive attribute
        for (const char* master : {"PBMASTER.DAT", "ARMASTER.DAT", "APMASTER.DAT", "GLMASTER.DAT"})
            EXPECT_TRUE(m.exists(dir + "\\" + master)) << dir << " " << master;
        std::vector<std::string> names = names_in(m.host(dir));
        EXPECT_GT(names.size(), 20u) << dir;
        for (const std::string& name : names)
            EXPECT_EQ(dos_attributes(m.host(dir + "\\" + name)) & 0x20, 0) << dir << "\\" << name;
    }
    // a program is not backed up: written as DOS writes a file
    EXPECT_EQ(dos_attributes(m.host("C:\\ORVAN\\GLPOST.EXE")) & 0x20, 0x20);
}

TEST(Installation, AuditrPassesTheThreeDataDirectories) {
    DemoMachine m;
    ASSERT_EQ(m.prepared.status, 0) << m.prepared.err;
    std::string ok_ok;
    for (const std::string& dir : DATA_DIRS) ok_ok += dir + "\\\r\n";
    m.write("C:\\OK.OK", ok_ok);
    Outcome o = m.run("AUDITR");
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_NE(o.last().row(8).find("Checking Orvan Files on C:\\ORVAN\\DATA2\\"), std::string::npos) << o;
    for (const char* heading : {"Checking General Ledger Files", "Checking Production Billing Files",
                                "Checking Accounts Receivable Files", "Checking Accounts Payable Files"})
        EXPECT_TRUE(o.last().contains(heading)) << heading << "\n" << o;
    EXPECT_EQ(o.beeps(), 0) << o;
    EXPECT_EQ(m.read("C:\\OK.OK"), ok_ok);  // kept: every directory may be converted
}

TEST(Installation, Orvan2ProgramsSayOrvan2AndTheDiskettesOnesOrvan3) {
    DemoMachine m;
    ASSERT_EQ(m.prepared.status, 0) << m.prepared.err;
    // Orvan 2's start batch file starts its menu program
    Outcome start = m.run("ORVAN");
    ASSERT_EQ(start.status, 0) << start;
    EXPECT_NE(start.last().row_of("C:\\ORVAN\\ORVMENU$.EXE  Orvan 2"), 0) << start;

    std::vector<std::string> programs;
    for (const std::string& name : names_in(m.host("C:\\ORVAN")))
        if (pc::stub_program(m.read("C:\\ORVAN\\" + name)) == "ORVAN3") programs.push_back("C:\\ORVAN\\" + name);
    EXPECT_GT(programs.size(), 20u);
    for (const std::string& program : programs) {
        Outcome o = m.run(program);
        ASSERT_EQ(o.status, 0) << o;
        EXPECT_EQ(o.last().row(1), program + "  Orvan 2") << o;
    }
    Outcome release3 = m.run("A:\\PGMS\\VLXRTM.EXE");
    EXPECT_EQ(release3.last().row(1), "A:\\PGMS\\VLXRTM.EXE  Orvan 3") << release3;
}

TEST(Installation, TheStackHoldsTheDiskettesInTheOrderTheConversionAsks) {
    DemoMachine m;
    ASSERT_EQ(m.prepared.status, 0) << m.prepared.err;
    pc::MachineConfig config = pc::load_config(m.folder());
    ASSERT_EQ(config.floppies.size(), 1u);
    const pc::FloppyConfig& a = config.floppies[0];
    EXPECT_EQ(a.letter, 'A');
    EXPECT_EQ(a.disk, m.path("diskettes/CV/DISK1"));
    std::vector<std::string> expected = expected_stack(m);
    std::vector<std::string> stack;
    for (const std::string& host : a.stack) stack.push_back(host.substr(m.folder().size() + 1));
    EXPECT_EQ(stack, expected);
    // a high-capacity diskette, so that the Conversion set is read without a request
    EXPECT_EQ(a.type, "1.2M");

    // each diskette as DOS reads it: the label of its set and number
    std::string keys;
    for (const std::string& d : expected) {
        std::string code = d.substr(10, 2), number = d.substr(d.rfind('K') + 1);
        keys += "{insert A: " + d + "} " + typed({"VOL A:"}) + "{expect \"Volume in drive A is OR3" + code + "#" + number +
                "\"}\n";
    }
    Outcome o = m.session(keys + typed({"EXIT"}));
    EXPECT_EQ(o.status, 0) << o;
    EXPECT_EQ(o.events_starting("insert A: ").size(), expected.size()) << o;
}

// The key script `orvanpc demo --unattended` types puts the stack's diskettes in, in its order.
TEST(Installation, TheKeyScriptInsertsTheStacksDiskettesInItsOrder) {
    DemoMachine m;
    ASSERT_EQ(m.prepared.status, 0) << m.prepared.err;
    std::string file = testing_support::source_dir() + "/tools/demo_conversion.keys";
    pc::KeyScript script = pc::parse_key_script(testing_support::read_file(file), file);
    std::vector<std::string> inserted;
    for (const pc::ScriptItem& item : script.items)
        if (item.kind == pc::ScriptItem::insert) inserted.push_back(item.path);
    std::vector<std::string> expected = expected_stack(m);
    expected.erase(expected.begin());  // in the drive at the start
    EXPECT_EQ(inserted, expected);
    ASSERT_FALSE(script.items.empty());
    const pc::ScriptItem& last = script.items.back();
    EXPECT_EQ(last.kind, pc::ScriptItem::expect);
    EXPECT_EQ(last.row, 20);
    EXPECT_EQ(last.text, "Conversion from Orvan 2 to Orvan 3 has completed successfully.");
}
