// The floppy drive: the warning when the BIOS reports none, the drive question, the measure of
// the diskette in it (with an empty drive too), and the conversion tools loaded from the
// Conversion set into every data directory and looked for in the last one.
#include <filesystem>

#include "tests/verlift/verlift_fixture.h"

namespace {

using namespace verlift_test;

const std::string FLOPPY_QUESTION = "Enter letter <A> or <B> of the floppy drive to load starting data from >";
const std::string NO_DRIVES = "WARNING. 0 disk drives detected. Press <Enter> to continue or <Esc> for menu.";
const std::string BAD_DISK = "You have a bad conversion disk.  Call Orvan Support.  Press a key.";
const std::string DISKETTE_ASKED = "Press <Enter> when  Conversion diskette #1 is loaded.";

bool any_screen_contains(const Outcome& o, const std::string& text) {
    for (const Screen& s : o.screens)
        if (s.contains(text)) return true;
    return false;
}

TEST_F(VerliftScenario, NoFloppyDriveReported) {
    installation(1);
    struct Case {
        std::string equipment;
        bool warned;
    } cases[] = {{"0x40", true}, {"0x41", false}, {"0x00", true}};
    for (const Case& c : cases) {
        m.write_toml(replace_toml("floppy_drives = 1", "floppy_drives = 1\nequipment = " + c.equipment));
        if (!c.warned) {
            Outcome o = run("");
            EXPECT_TRUE(shows(o.last(), 25, 2, FLOPPY_QUESTION)) << c.equipment << o.last();
            continue;
        }
        Outcome o = run("{expect 25 \"" + NO_DRIVES + "\"} \"x\" ESC");
        EXPECT_EQ(o.status, 0) << c.equipment << o;
        EXPECT_EQ(cursor_row(), 22) << c.equipment;
        EXPECT_EQ(o.beeps(), 2) << c.equipment;  // the warning's, and the key it does not take
        // Enter goes on to the question
        o = run("ENTER {expect 25 \"" + FLOPPY_QUESTION + "\"}");
        EXPECT_FALSE(o.last().contains(NO_DRIVES)) << o.last();
    }
}

TEST_F(VerliftScenario, TheFloppyQuestionTakesAOrB) {
    installation(1);
    Outcome o = run("\"C\" ENTER ENTER \"b\" ENTER {expect \"This program will convert\"} ESC");
    EXPECT_EQ(o.status, 0) << o;
    // C and an empty answer beep and ask again; the introduction's own beep follows
    EXPECT_EQ(o.beeps(), 3);
    ASSERT_GE(o.screens.size(), 2u);
    EXPECT_TRUE(shows(o.screens[1], 25, 2, FLOPPY_QUESTION + "C")) << o.screens[1];
}

TEST_F(VerliftScenario, AHighCapacityDisketteIsReadWithoutARequest) {
    for (const char* type : {"720K", "1.2M"}) {
        std::filesystem::remove_all(m.path("sets"));
        testing_support::orvanpc({"sets", "--type", type, "--stamp", "03-01-1990 08:00:00", m.path("sets")});
        installation(1);
        Outcome o = run(through_confirmation() + STOP_AT_PROGRAMS);
        EXPECT_EQ(o.status, 0) << type << o;
        EXPECT_FALSE(any_screen_contains(o, DISKETTE_ASKED)) << type;
        expect_converted("C:\\ORVAN\\DATA0\\");
        std::filesystem::remove_all(m.host("C:\\ORVAN"));
    }
}

TEST_F(VerliftScenario, ALowCapacityDisketteIsAskedFor) {
    std::filesystem::remove_all(m.path("sets"));
    testing_support::orvanpc({"sets", "--type", "360K", "--stamp", "03-01-1990 08:00:00", m.path("sets")});
    installation(1);
    // each of the two passes (PGMS, then the root) asks for diskette 1; Escape gives up: the
    // load failed, the bad-disk screen names no file
    Outcome o = run(through_confirmation() + "{expect 25 \"" + DISKETTE_ASKED + "\"} ESC {expect 21 \"" + BAD_DISK +
                    "\"} SPACE");
    EXPECT_EQ(o.status, 0) << o;
    const Screen& s = o.screens.at(o.screens.size() - 2);
    EXPECT_TRUE(shows(s, 21, centred(BAD_DISK), BAD_DISK)) << s;
    EXPECT_FALSE(s.contains("VLXRTM")) << s;
    EXPECT_EQ(cursor_row(), 23);
}

TEST_F(VerliftScenario, AnEmptyDriveIsMeasuredWithoutADosPrompt) {
    m.write_toml(replace_toml("disk = \"sets/CV/DISK1\"", "# no diskette"));
    installation(1);
    // not high-capacity: every pass asks for the diskette, and so does the end of the loading
    std::string asked = "{expect 25 \"" + DISKETTE_ASKED + "\"} ";
    Outcome o = run(through_confirmation() + asked + "{insert A: sets/CV/DISK1} ENTER " + asked + "ENTER " + asked + "ENTER " +
                    STOP_AT_PROGRAMS);
    EXPECT_EQ(o.status, 0) << o;
    EXPECT_FALSE(any_screen_contains(o, "Abort, Retry, Fail?"));
    EXPECT_FALSE(any_screen_contains(o, "Not ready"));
    expect_converted("C:\\ORVAN\\DATA0\\");
}

TEST_F(VerliftScenario, EveryDataDirectoryGetsTheToolsAndTheLastIsChecked) {
    installation(2);
    for (const char* tool : {"VLXRTM.EXE", "RB4.COM"}) std::remove(m.path(std::string("sets/CV/DISK1/PGMS/") + tool).c_str());
    std::string vlxrtm = "C:\\ORVAN\\DATA1\\VLXRTM.EXE", rb4 = "C:\\ORVAN\\DATA1\\RB4.COM";
    Outcome o = run(through_confirmation() + "{expect 20 \"" + vlxrtm + "\"} \"~\" {expect 20 \"" + rb4 + "\"} SPACE");
    EXPECT_EQ(o.status, 0) << o;
    const Screen& s = o.screens.at(o.screens.size() - 2);
    EXPECT_TRUE(shows(s, 20, centred(rb4), rb4)) << s;
    EXPECT_TRUE(shows(s, 21, centred(BAD_DISK), BAD_DISK)) << s;
    EXPECT_EQ(cursor_row(), 23);
    // the Conversion set went into both directories, root and PGMS
    for (const char* d : {"C:\\ORVAN\\DATA0\\", "C:\\ORVAN\\DATA1\\"})
        for (const char* file : {"VLXREIDX.EXE", "START.EXE", "223.ARC", "REINDX.ARC", "PKXARC.COM", "VERLIFT.EXE",
                                 "AUDITR.EXE", "PRIMER.EXE", "AUDITR.DOC"})
            EXPECT_TRUE(m.exists(std::string(d) + file)) << d << file;
    EXPECT_FALSE(m.exists("C:\\ORVAN\\DATA0\\QPPLUS.ID"));
}

}  // namespace
