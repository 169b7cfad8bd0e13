// `orvanpc demo`: the screen of the keys that swap diskettes before the conversion, the folders
// it makes the installation in, reuses or refuses, and the unattended conversion's verdict.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "pc/process/programs.h"
#include "tests/demo/demo_fixture.h"

namespace fs = std::filesystem;
using namespace demo_test;
using testing_support::Outcome;
using testing_support::RunResult;
using testing_support::TempDir;

namespace {

// Every file below a host folder with its bytes: what a refused command must leave as it was.
std::map<std::string, std::string> contents(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files[e.path().string()] = testing_support::read_file(e.path().string());
    return files;
}

}  // namespace

// What `orvanpc demo` runs on the terminal, C:\DEMO.BAT: the keys, a key to go on, then VERLIFT
// from C:\ (here a stand-in that shows it was started).
TEST(Demo, TheKeysThatSwapDiskettesShowBeforeVerliftStarts) {
    DemoMachine m;
    ASSERT_EQ(m.prepared.status, 0) << m.prepared.err;
    m.stub("C:\\VERLIFT.EXE", "KEYECHO");
    Outcome o = m.run("DEMO", R"({expect 2 "The demo installation: Orvan 2, ready to become Orvan 3"}
                                 {expect "F11          the next diskette of A:'s stack."}
                                 {expect "Shift-F11    the diskette before it"}
                                 {expect "Shift-F12    the menu of every diskette of this PC"}
                                 {expect "F12          takes the diskette out of A:"}
                                 {expect "Ctrl-F10 ends the demo at any time."}
                                 {expect "Strike a key when ready"}
                                 ENTER
                                 {expect "KEYECHO"}
                                 ESC)");
    ASSERT_EQ(o.status, 0) << o;
    // the screen fits: nothing scrolled off before the key
    ASSERT_FALSE(o.screens.empty());
    EXPECT_EQ(o.screens[0].before, "ENTER");
    EXPECT_EQ(o.screens[0].row_of(" The demo installation: Orvan 2, ready to become Orvan 3"), 2) << o.screens[0];
    EXPECT_EQ(o.events_starting("exec C:\\VERLIFT.EXE").size(), 1u) << o;
}

TEST(Demo, PrepareMakesANewOrEmptyFolderOnlyAndLeavesOthersAsTheyWere) {
    TempDir dir;
    // an empty folder takes the installation
    fs::create_directories(dir / "empty");
    RunResult empty = testing_support::orvanpc({"demo", "--prepare", dir / "empty"});
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_TRUE(fs::exists(dir / "empty/drives/C/ORVAN/DATA2/ORVAN.DAT"));

    ASSERT_EQ(testing_support::orvanpc({"new", dir / "machine"}).status, 0);
    testing_support::write_file(dir / "machine/drives/C/NOTES.TXT", "mine\r\n");
    testing_support::write_file(dir / "files/LETTER.TXT", "mine\r\n");
    testing_support::write_file(dir / "a-file", "mine\r\n");
    struct Case {
        std::vector<std::string> words;
        std::string folder, message;
    } cases[] = {
        {{"--prepare"}, "machine", "holds a machine already (machine.toml): --prepare makes the installation in a new or empty folder only; nothing changed"},
        {{"--prepare"}, "files", "exists and is neither empty nor a machine folder: nothing written"},
        {{"--prepare"}, "a-file", "exists and is neither empty nor a machine folder: nothing written"},
        {{"--unattended"}, "files", "exists and is neither empty nor a machine folder: nothing written"},
        // without a terminal only the headless ways run, before anything is written
        {{}, "new", "the demo runs on a terminal; `orvanpc demo --unattended "},
        {{"--prepare", "--unattended"}, "new", "--prepare excludes --unattended"},
    };
    for (const Case& c : cases) {
        auto before = contents(dir.path());
        std::vector<std::string> words{"demo"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        words.push_back(dir / c.folder);
        RunResult r = testing_support::orvanpc(words);
        EXPECT_EQ(r.status, 2) << c.folder << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(contents(dir.path()), before) << c.folder;
        EXPECT_FALSE(fs::exists(dir / "new")) << c.folder;
    }
}

// The installation as it was made is kept as a snapshot, so the conversion can be undone.
TEST(Demo, TheInstallationIsKeptForAWayBack) {
    TempDir dir;
    RunResult made = testing_support::orvanpc({"demo", "--prepare", dir / "demo"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.out.find("snapshot before-conversion taken; to go back after the conversion: orvanpc restore -m " +
                            dir / "demo" + " before-conversion"),
              std::string::npos)
        << made.out;
    std::string data = dir / "demo/drives/C/ORVAN/DATA0/ORVAN.DAT";
    std::string before = testing_support::read_file(data);
    testing_support::write_file(data, "converted");
    RunResult back = testing_support::orvanpc({"restore", "-m", dir / "demo", "before-conversion"});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(testing_support::read_file(data), before);
}

TEST(Demo, AMachineInTheFolderIsRunAsItIs) {
    TempDir dir;
    BinWithout bin({"VERLIFT"});
    ASSERT_EQ(testing_support::orvanpc({"new", dir / "machine"}).status, 0);
    testing_support::write_file(dir / "machine/drives/C/NOTES.TXT", "mine\r\n");
    std::string toml = testing_support::read_file(dir / "machine/machine.toml");
    RunResult r = testing_support::orvanpc({"demo", "--unattended", dir / "machine"}, "", bin.path());
    EXPECT_NE(r.err.find("holds a machine: the demo runs on it as it is"), std::string::npos) << r.err;
    // nothing of the installation written over it: the key script finds none of its diskettes
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("tools/demo_conversion.keys:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("diskette diskettes/QX/DISK1 does not exist"), std::string::npos) << r.err;
    EXPECT_EQ(testing_support::read_file(dir / "machine/drives/C/NOTES.TXT"), "mine\r\n");
    EXPECT_EQ(testing_support::read_file(dir / "machine/machine.toml"), toml);
    EXPECT_FALSE(fs::exists(dir / "machine/drives/C/ORVAN"));
}

// Until VERLIFT is built the conversion cannot complete; the unattended run says so, after it
// made the installation and ran the key script on it.
TEST(Demo, TheUnattendedConversionIsDoneOnlyWhenItCompleted) {
    TempDir dir;
    BinWithout bin({"VERLIFT"});
    RunResult r = testing_support::orvanpc({"demo", "--unattended", dir / "demo"}, "", bin.path());
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.out.find("The demo installation in "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Bad command or file name"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("tools/demo_conversion.keys:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("did not complete: row 20 of its last screen does not say \"Conversion from Orvan 2 to Orvan "
                         "3 has completed successfully.\""),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::exists(dir / "demo/drives/C/ORVAN/ORVMENU$.EXE"));
}
