// The checks before anything is converted: a directory converted before, the backup of the
// master files, the room for the data and for the programs, and AUDITR's verdict in OK.OK, with
// the keys that override them.
#include <cmath>

#include "tests/verlift/verlift_fixture.h"

namespace {

using namespace verlift_test;

const std::string D0 = "C:\\ORVAN\\DATA0\\", D1 = "C:\\ORVAN\\DATA1\\";
// The leading blank is part of the text and counts when centred places it: 55 characters give
// floor(40 - 27.5) + 2 = column 14.
const std::string NOT_BACKED_UP = " Your data files have not been backed up!  Press a key.";
const std::string F1_HINT = "If you know you have a GOOD backup press the F1 key.";
const std::string CORRECTIVE = "Corrective action is needed.  Call Orvan Support.  Press a key.";

// True if an "exec " event ends with program, so a bare file name matches whatever directory it
// was started from, and D1 + "TWO23.EXE" pins the directory too. The size test keeps the unsigned
// subtraction from wrapping on an event shorter than program.
bool ran(const Outcome& o, const std::string& program) {
    for (const std::string& e : o.events_starting("exec "))
        if (e.size() >= program.size() && e.compare(e.size() - program.size(), program.size(), program) == 0) return true;
    return false;
}

// The screen before the last key of a run.
const Screen& before_last_key(const Outcome& o) {
    // Static because the function returns a reference; a run with fewer than two screens gives
    // this blank one instead of an index out of range.
    static const Screen none;
    // The last screen is the one the run ended on, so the one before it was showing when the last
    // key came. The reference points into o.screens and must not be used once o is assigned
    // another run.
    return o.screens.size() >= 2 ? o.screens[o.screens.size() - 2] : none;
}

TEST_F(VerliftScenario, ADirectoryConvertedBeforeStopsUnlessTilde) {
    installation(2);
    // The mark is put in the second data set, so a check of DATA0 alone would not stop the run.
    // The file is empty: its presence is what counts.
    m.write(D1 + "CONVERT.TMP", "");
    Outcome o = run(through_confirmation() + "{expect 4 \"It appears the conversion program has run before.\"} SPACE");
    EXPECT_EQ(o.status, 0) << o;
    const Screen& s = before_last_key(o);
    EXPECT_TRUE(shows(s, 4, 1, "   It appears the conversion program has run before.")) << s;
    EXPECT_TRUE(shows(s, 5, 1, "   Do Not Continue !!!   Call Orvan Support at Once.")) << s;
    EXPECT_TRUE(shows(s, 6, 1, "   Press any key to end.")) << s;
    // The screen must not give away the key that overrides the stop.
    EXPECT_FALSE(s.contains("~"));
    EXPECT_EQ(cursor_row(), 7);
    EXPECT_FALSE(ran(o, "AUDITR.EXE"));
    expect_untouched(D0);

    // With "~" the run goes as far as the request for System diskette #1, where ESC ends it; by
    // then TWO23 has run in DATA1 in spite of the CONVERT.TMP there.
    o = run(through_confirmation() + "\"~\"" + STOP_AT_PROGRAMS);
    EXPECT_EQ(o.status, 0) << o;
    EXPECT_TRUE(ran(o, D1 + "TWO23.EXE"));
}

TEST_F(VerliftScenario, MasterFilesChangedSinceTheirBackupStopUnlessF1) {
    installation(1);
    // data_directory cleared the archive attribute of each master file; setting it on one marks
    // that file as changed since the backup.
    archive(D0 + "GLMASTER.DAT", true);
    Outcome o = run(through_confirmation() + "{expect 23 \"" + NOT_BACKED_UP + "\"} SPACE");
    EXPECT_EQ(o.status, 0) << o;
    const Screen& s = before_last_key(o);
    EXPECT_TRUE(shows(s, 23, centred(NOT_BACKED_UP), NOT_BACKED_UP)) << s;
    EXPECT_FALSE(s.contains(F1_HINT)) << s;  // single-user: no hint
    EXPECT_FALSE(ran(o, "AUDITR.EXE"));
    EXPECT_EQ(cursor_row(), 24);

    // a selected module's master file that is missing counts as not backed up
    archive(D0 + "GLMASTER.DAT", false);
    // The bytes are kept before the file is removed, because the third run needs it back.
    std::string master = m.read(D0 + "APMASTER.DAT");
    std::remove(m.host(D0 + "APMASTER.DAT").c_str());
    o = run(through_confirmation() + "{expect 23 \"" + NOT_BACKED_UP + "\"} SPACE");
    EXPECT_EQ(o.status, 0) << o;
    EXPECT_FALSE(ran(o, "AUDITR.EXE"));

    // F1 is taken all the same
    m.write(D0 + "APMASTER.DAT", master);
    o = run(through_confirmation() + "F1");
    EXPECT_TRUE(ran(o, "AUDITR.EXE")) << o;
}

TEST_F(VerliftScenario, TheDataNeedsRoomOnItsDrive) {
    m.write_toml(machine_toml("[drive.D]\nfolder = \"drives/D\"\nsize = \"1M\"\n"));
    program_directory();
    data_directory("D:\\ORVAN\\DATA0\\", std::string(MODULES) + "[AP]\njournal = 8000\n");
    // Measured once the data is written, so the data's own room is not in this figure and is added
    // to it below.
    double free = free_bytes('D');
    double size = 0;
    for (const auto& [name, bytes] : release2["D:\\ORVAN\\DATA0\\"]) {
        // Files with these three extensions count, each rounded up to whole clusters of 2048
        // bytes: 5000 bytes take 3 * 2048 = 6144.
        std::string ext = name.substr(name.find('.') + 1);
        if (ext == "DAT" || ext == "IDX" || ext == "KEY") size += std::ceil(double(bytes.size()) / 2048) * 2048;
    }
    // The conversion asks for 1.4 times the data and counts the room the data already takes as
    // available. With 800000 bytes of data and 200000 free it would need 1120000 and have 1000000.
    // This guards the set-up: if the data fitted, the message awaited below would not come.
    ASSERT_GT(std::round(size * 1.4), size + free) << "the data must not fit";
    std::string message = "You need " + std::to_string(long(std::round(size * 1.4))) + " free Disk Space but only have " +
                          std::to_string(long(size + free)) + " bytes Free!";
    Outcome o = run(through_confirmation() + "{expect 23 \"" + message + "\"} SPACE");
    EXPECT_EQ(o.status, 0) << o;
    const Screen& s = before_last_key(o);
    EXPECT_TRUE(shows(s, 23, centred(message), message)) << s;
    EXPECT_TRUE(shows(s, 24, centred("Press a key."), "Press a key.")) << s;
    EXPECT_FALSE(ran(o, "AUDITR.EXE"));
    EXPECT_EQ(cursor_row(), 24);

    o = run(through_confirmation() + "\"~\"");
    EXPECT_TRUE(ran(o, "AUDITR.EXE")) << o;
}

TEST_F(VerliftScenario, TheProgramsNeedRoomOnTheProgramDrive) {
    m.write_toml(replace_toml("size = \"32M\"", "size = \"4M\""));
    installation(1);
    double free = free_bytes('C');
    // System and the modules of the data (PB, GL, AP), less the old programs' two .EXE files
    long needed = 1531904 + 1855488 + 1388544 + 1863680 - 2 * 2048;
    // needed is 6639616 - 4096 = 6635520, more than the whole 4M drive, so the check fails however
    // much of the drive is free.
    std::string message = "You need " + std::to_string(needed) + " free disk space but only have " +
                          std::to_string(long(free)) + " bytes Free!";
    // The free figure on row 22 is 4096 bytes higher than the one in the message on row 23, so the
    // two are built separately.
    std::string shown = "Program Space needed " + std::to_string(needed) + " Free space " + std::to_string(long(free) + 4096);
    Outcome o = run(through_confirmation() + "{expect 23 \"" + message + "\"} SPACE");
    EXPECT_EQ(o.status, 0) << o;
    const Screen& s = before_last_key(o);
    EXPECT_TRUE(shows(s, 22, centred(shown), shown)) << s;
    EXPECT_TRUE(shows(s, 23, centred(message), message)) << s;
    EXPECT_TRUE(shows(s, 24, centred("Press a key."), "Press a key.")) << s;
    EXPECT_EQ(cursor_row(), 24);
    EXPECT_FALSE(ran(o, "AUDITR.EXE"));

    // "~": the program space is checked once; the data on the same drive sees the programs'
    // room as its own, and the run goes on to AUDITR
    o = run(through_confirmation() + "\"~\"");
    EXPECT_TRUE(ran(o, "AUDITR.EXE")) << o;
}

TEST_F(VerliftScenario, AuditrsVerdictStopsUnlessTilde) {
    program_directory();
    data_directory(D0, "modules = []\n");  // AUDITR refuses an empty system record
    // Two keys are needed: the first SPACE answers AUDITR's own message, the second the verdict
    // that VERLIFT shows after it.
    Outcome o = run(through_confirmation() + "{expect \"ORVAN.DAT is an Empty file.\"} SPACE {expect 20 \"" + CORRECTIVE +
                    "\"} SPACE");
    EXPECT_EQ(o.status, 0) << o;
    const Screen& s = before_last_key(o);
    EXPECT_TRUE(shows(s, 20, centred(CORRECTIVE), CORRECTIVE)) << s;
    EXPECT_FALSE(s.contains("~"));
    EXPECT_EQ(cursor_row(), 22);
    EXPECT_FALSE(m.exists("C:\\OK.OK"));
    EXPECT_FALSE(ran(o, "UNARC.BAT"));

    o = run(through_confirmation() + "SPACE \"~\"" + STOP_AT_PROGRAMS);
    EXPECT_EQ(o.status, 0) << o;
    EXPECT_TRUE(ran(o, "UNARC.BAT"));
}

TEST_F(VerliftScenario, WithoutAuditrNothingWasCheckedAndTheRunStops) {
    installation(1);
    // SetUp put the AUDITR stub in the root of C:. Without it no OK.OK is made, and that must stop
    // the run just as a bad verdict does.
    std::remove(m.host("C:\\AUDITR.EXE").c_str());
    Outcome o = run(through_confirmation() + "{expect 20 \"" + CORRECTIVE + "\"} SPACE");
    EXPECT_EQ(o.status, 0) << o;
    EXPECT_FALSE(ran(o, "AUDITR"));
    EXPECT_FALSE(ran(o, "UNARC.BAT"));
    EXPECT_FALSE(m.exists("C:\\OK.OK"));
    expect_untouched(D0);
}

TEST_F(VerliftScenario, OkOkOnAWriteProtectedDisketteIsAReportedError) {
    // Makes all the diskette sets anew, so it has to come before OK.OK is written into one of
    // them.
    sets({"protected:CV:1"});
    installation(1);
    // an OK.OK of another run on the diskette VERLIFT is started from
    testing_support::write_file(m.path("sets/CV/DISK1/OK.OK"), D0 + "\r\n");
    // A whole session from the DOS prompt, because VERLIFT must be started with A: as the current
    // drive for OK.OK to fall on the protected diskette.
    Outcome o = m.session("\"A:\" ENTER \"VERLIFT\" ENTER " + through_confirmation() +
                          "{expect 25 \"Disk Write Protected.\"} ESC \"EXIT\" ENTER");
    EXPECT_EQ(o.status, 0) << o;
    bool reported = false;
    // ESC and EXIT follow the error, so its screen has no fixed place from the end and each screen
    // is searched. Both rows must match on the same screen.
    for (const Screen& r : o.screens)
        reported = reported || (r.row(25) == "Disk Write Protected.  Press ESC for the menu." &&
                                r.row(24).find("File OK.OK") != std::string::npos);
    EXPECT_TRUE(reported) << o;
    EXPECT_FALSE(ran(o, "AUDITR.EXE"));
    EXPECT_FALSE(ran(o, "UNARC.BAT"));
    expect_untouched(D0);
}

}  // namespace

namespace {

TEST_F(NetworkScenario, OnAServerTheBackupCheckGivesTwoChancesAndNamesF1) {
    programs();
    data_sets();
    // The changed master file is in the second data set; those of the first all pass.
    archive("N:\\ORVAN\\DATA1\\PBMASTER.DAT", true);
    const std::string second = "{expect 23 \"" + NOT_BACKED_UP + "\"} ";
    Outcome o = run("\"Y\"" + through_confirmation() + "{expect 24 \"" + F1_HINT + "\"} SPACE " + second + "SPACE");
    EXPECT_EQ(o.status, 0) << o;
    // An assertion that ends the test, since the index size() - 3 below would wrap with fewer
    // screens.
    ASSERT_GE(o.screens.size(), 3u);
    // Counted from the end: the final screen, the one before the second SPACE, and this one,
    // before the first.
    const Screen& first = o.screens[o.screens.size() - 3];
    EXPECT_TRUE(shows(first, 23, centred(NOT_BACKED_UP), NOT_BACKED_UP)) << first;
    EXPECT_TRUE(shows(first, 24, centred(F1_HINT), F1_HINT)) << first;
    const Screen& again = before_last_key(o);
    EXPECT_TRUE(shows(again, 23, centred(NOT_BACKED_UP), NOT_BACKED_UP)) << again;
    // F1 is named at the first chance alone, though the second run shows that it works at the
    // second as well.
    EXPECT_FALSE(again.contains(F1_HINT)) << again;
    EXPECT_EQ(cursor_row(), 23);
    EXPECT_FALSE(ran(o, "AUDITR.EXE"));

    // F1 at the second chance goes on
    o = run("\"Y\"" + through_confirmation() + "SPACE " + second + "F1");
    EXPECT_TRUE(ran(o, "AUDITR.EXE")) << o;
}

}  // namespace
