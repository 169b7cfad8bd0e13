// The demo installation (`orvanpc demo --prepare`) converted by VERLIFT with the key script the
// project ships, from VERLIFT's start to the completion message: every data directory file by
// file against the installation as its snapshot before-conversion keeps it, the program directory
// holding the loaded programs and nothing of the old ones but the extractor, the start batch file
// in C:\ORVAN and C:\, and the screens an operator sees on the way.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tests/support/harness.h"
#include "tests/support/records.h"
#include "tests/verlift/verlift_fixture.h"

namespace {

using namespace testing_support;
using verlift_test::dos_attributes;
using verlift_test::folder_files;

const std::string COMPLETED = "Conversion from Orvan 2 to Orvan 3 has completed successfully.";

// The first screen of the record that shows text.
const Screen* screen_showing(const std::vector<Screen>& screens, const std::string& text) {
    for (const Screen& s : screens)
        if (s.contains(text)) return &s;
    return nullptr;
}

class DemoConversion : public ::testing::Test {
protected:
    void SetUp() override {
        RunResult prepared = orvanpc({"demo", "--prepare", machine});
        ASSERT_EQ(prepared.status, 0) << prepared.err;
        RunResult run = orvanpc({"run", "--keys", source_dir() + "/tools/demo_conversion.keys", "--screens",
                                 dir / "screens.txt", "--", "VERLIFT"},
                                machine);
        ASSERT_EQ(run.status, 0) << run.err << run.out;
        screens = parse_screens(read_file(dir / "screens.txt"));
    }
    std::string c(const std::string& rel) const { return machine + "/drives/C/" + rel; }
    std::string before(const std::string& rel) const {
        return machine + "/snapshots/before-conversion/drive-C/" + rel;
    }

    TempDir dir;
    std::string machine = dir / "demo";
    std::vector<Screen> screens;
};

TEST_F(DemoConversion, TheShippedScriptConvertsTheWholeInstallation) {
    // every data directory converted and re-indexed, each of its files shareable and writable
    for (const char* data : {"ORVAN/DATA0", "ORVAN/DATA1", "ORVAN/DATA2"}) {
        verlift_test::expect_converted_folder(folder_files(before(data)), c(data));
        for (const auto& entry : std::filesystem::directory_iterator(c(data)))
            EXPECT_EQ(dos_attributes(entry.path().string()), "0x80") << entry.path();
    }

    // the program directory: the System set (root and PGMS) and the sets of the modules DATA0's
    // "CL" record marks, each file whole; of Orvan 2 only what is no program, and the extractor
    std::map<std::string, std::string> loaded;
    for (const char* code : {"QX", "PB", "AR", "AP", "GL"})
        for (const auto& [name, bytes] : verlift_test::set_files(machine + "/diskettes/" + code, code == std::string("QX")))
            loaded[name] = bytes;
    std::map<std::string, std::string> programs = folder_files(c("ORVAN"));
    for (const auto& [name, bytes] : loaded) EXPECT_EQ(programs[name], bytes) << name;
    std::set<std::string> others;
    for (const auto& [name, bytes] : programs)
        if (!loaded.count(name)) others.insert(name);
    EXPECT_EQ(others, (std::set<std::string>{"COMPANY.MST", "ORVAN.BAT", "ORVANTRM.DAT", "ORVANTRM.IDX", "PKXARC.COM",
                                             "QXIDX.DAT", "TRAINING.NO"}));
    EXPECT_EQ(programs["PKXARC.COM"], read_file(before("ORVAN/PKXARC.COM")));
    EXPECT_EQ(programs["COMPANY.MST"], read_file(before("ORVAN/COMPANY.MST")));
    EXPECT_TRUE(std::filesystem::is_directory(c("ORVAN/IFF")));
    // nothing of a run to come: no load-progress record, no copy of the old menu program
    EXPECT_FALSE(exists(c("ORVAN/IUNEWMST.NM3")));
    EXPECT_FALSE(exists(c("ORVAN/ORVMENU$.QX2")));

    // MAKEBAT's ORVAN.BAT for programs and data on C:, and its copy in C:\ in place of Orvan 2's
    std::string batch = read_file(c("ORVAN/ORVAN.BAT"));
    EXPECT_NE(batch.find("REM Programs on C:, data on C:, single PC\r\n"), std::string::npos) << batch;
    EXPECT_NE(batch.find("CD \\ORVAN\r\nORVMENU$\r\n"), std::string::npos) << batch;
    EXPECT_EQ(read_file(c("ORVAN.BAT")), batch);
}

TEST_F(DemoConversion, TheScreensOnTheWay) {
    const Screen* ready = screen_showing(screens, "You are now ready to mount the Orvan3 program diskettes.");
    ASSERT_NE(ready, nullptr);
    EXPECT_TRUE(verlift_test::shows(*ready, 7, 4, " You are now ready to mount the Orvan3 program diskettes.")) << *ready;
    EXPECT_TRUE(verlift_test::shows(*ready, 10, 4, " conversion, you will be able to restart the conversion ")) << *ready;
    EXPECT_TRUE(verlift_test::shows(*ready, 16, 4, " Press any key to continue.")) << *ready;

    // the System set's second pass begins on the diskette in the drive: diskette 1 is asked for
    // once, the next request is for diskette 2, and the root's files are listed by then
    int first_requests = 0;
    for (const Screen& s : screens) first_requests += s.row(25).find("System diskette #1 is loaded.") != std::string::npos;
    EXPECT_EQ(first_requests, 1);
    const Screen* second = screen_showing(screens, "Press <Enter> when System diskette #2 is loaded.");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->row_of(" ║ORVMENU$.EXE                                                              ║"), 0) << *second;
    EXPECT_NE(second->row_of(" ║MAKEBAT.EXE                                                               ║"), 0) << *second;
    // the Conversion set's first diskette once more for the start batch file, after the last set
    EXPECT_TRUE(screens.at(screens.size() - 2).shows(25, 15, "Press <Enter> when  Conversion diskette #1 is loaded."))
        << screens.at(screens.size() - 2);

    // the end: the message on row 20 and nothing more, the cursor on row 21, the floppy drive
    // current, verify given back
    const Screen& last = screens.back();
    EXPECT_EQ(last.row(20), COMPLETED) << last;
    for (int row = 4; row <= 25; ++row) {
        if (row == 20) continue;
        EXPECT_EQ(last.row(row), "") << row << "\n" << last;
    }
    verlift_test::PcState state = verlift_test::pc_state(machine);
    EXPECT_EQ(state.cursor_row, 21);
    EXPECT_EQ(state.current_drive, 'A');
    EXPECT_FALSE(state.verify);
}

TEST_F(DemoConversion, UnattendedSaysCompletedOnlyWhenItDid) {
    // the machine holds the converted installation: a second conversion stops as converted before
    RunResult again = orvanpc({"demo", "--unattended", machine});
    EXPECT_NE(again.status, 0) << again.out;
    EXPECT_NE(again.err.find("did not complete"), std::string::npos) << again.err;

    TempDir fresh;
    RunResult unattended = orvanpc({"demo", "--unattended", fresh / "demo"});
    EXPECT_EQ(unattended.status, 0) << unattended.err << unattended.out;
    EXPECT_NE(unattended.out.find(COMPLETED), std::string::npos) << unattended.out;
}

}  // namespace
