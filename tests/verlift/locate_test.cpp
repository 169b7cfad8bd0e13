// Locating the installation: the program directory and the data directories on the local drives
// C: to Z: or on every volume of a NetWare server through M: and N:, what the operator types when
// nothing is found, the rights on a server, and the confirmation screen.
#include "tests/verlift/verlift_fixture.h"

namespace {

using namespace verlift_test;

// D: and E: become drives of the test machine backed by folders of the host. No other letter is
// added here, so the tests use A: and F: as drives the search must not reach.
const std::string DRIVES = "[drive.D]\nfolder = \"drives/D\"\n[drive.E]\nfolder = \"drives/E\"\n";
const std::string PROGRAMS_ASKED = "Unable to locate Orvan PROGRAMS.  Enter drive >";
const std::string DATA_ASKED = "Unable to locate Orvan DATA.  Enter drive/path >";
const std::string CONFIRM = "Is this information correct (Y/N) ?";
const std::string PROGRAMS_LABEL = "Your Orvan Programs are  located on volumn ";
const std::string DATA_LABEL = " Your Data files are on volumn ";
// The 31 is the length of DATA_LABEL with its leading and trailing space, so the two must change
// together. Only the first data directory is printed behind the label; the others stand alone from
// column 36, lined up below it.
constexpr int DATA_COLUMN = 5 + 31;  // after the data label printed from column 5

class LocalDrives : public VerliftScenario {
protected:
    LocalDrives() : VerliftScenario(machine_toml(DRIVES)) {}
    void SetUp() override {
        // Each extra drive gets one file that marks neither programs nor data, so the search
        // passes over it until a test adds something to find.
        VerliftScenario::SetUp();
        m.write("D:\\README.TXT", "");
        m.write("E:\\README.TXT", "");
    }
    // A run to the confirmation screen, answered "N"; the screen before the answer.
    Screen confirmation(const std::string& keys_before = "") {
        Outcome o = run(keys_before + FLOPPY_A + INTRO_KEY + "{expect 23 \"" + CONFIRM + "\"} \"N\"");
        EXPECT_EQ(o.status, 0) << o;
        EXPECT_EQ(cursor_row(), 23);
        // The three are VERLIFT itself, COMMAND.COM /C PRIMER and PRIMER. A fourth would mean that
        // a program was started although the confirmation was answered "N".
        EXPECT_TRUE(execs(o).size() == 3u) << "nothing but PRIMER ran";
        // The last screen is the one after the answer, so the confirmation is the one before it. A
        // run that ended too early gives an empty screen, which fails the caller's checks instead
        // of indexing out of range.
        return o.screens.size() >= 2 ? o.screens[o.screens.size() - 2] : Screen{};
    }
};

TEST_F(LocalDrives, TheProgramDirectoryIsTheFirstInDriveOrder) {
    program_directory("D:\\ORVAN\\");
    m.write("E:\\ORVAN\\ORVMENU$.QX2", "the old menu, kept");
    m.write("A:\\ORVAN\\ORVMENU$.EXE", "");  // not a drive of the machine: nothing is written there
    // The data is on another drive than the programs, which shows that the two are located
    // independently.
    data_directory("C:\\ORVAN\\DATA0\\");
    Screen s = confirmation();
    EXPECT_TRUE(shows(s, 6, 5, PROGRAMS_LABEL + "D:\\ORVAN\\")) << s;
    EXPECT_TRUE(shows(s, 7, DATA_COLUMN, "C:\\ORVAN\\DATA0\\")) << s;
    EXPECT_TRUE(shows(s, 23, 6, CONFIRM)) << s;

    // either file kind: drive order decides
    std::remove(m.host("D:\\ORVAN\\ORVMENU$.EXE").c_str());
    // D: still qualifies through its .QX2, so the answer moves to C: only because C: comes
    // earlier.
    m.write("C:\\ORVAN\\ORVMENU$.EXE", "");
    m.write("D:\\ORVAN\\ORVMENU$.QX2", "");
    s = confirmation();
    EXPECT_TRUE(shows(s, 6, 5, PROGRAMS_LABEL + "C:\\ORVAN\\")) << s;
}

TEST_F(LocalDrives, TheDataSetsOfTheFirstDriveThatHasAny) {
    program_directory();
    m.write("D:\\ORVAN\\NOTES.TXT", "an ORVAN directory without data sets");
    // The directories are made in the order 7, 0, 3 but expected as 0, 3, 7, so the list must
    // follow the digit and not the order of creation.
    for (const char* k : {"7", "0", "3"}) data_directory(std::string("E:\\ORVAN\\DATA") + k + "\\");
    m.write("E:\\ORVAN\\DATA5\\NOTES.TXT", "no ORVAN.DAT: no data set");
    data_directory("F:\\ORVAN\\DATA1\\");  // no drive F:
    Screen s = confirmation();
    EXPECT_TRUE(shows(s, 7, 5, DATA_LABEL + "E:\\ORVAN\\DATA0\\")) << s;
    EXPECT_TRUE(shows(s, 8, DATA_COLUMN, "E:\\ORVAN\\DATA3\\")) << s;
    EXPECT_TRUE(shows(s, 9, DATA_COLUMN, "E:\\ORVAN\\DATA7\\")) << s;
    EXPECT_FALSE(s.contains("DATA5")) << s;
    EXPECT_FALSE(s.contains("F:\\")) << s;
}

TEST_F(LocalDrives, TypedProgramLocations) {
    // With no menu file on any drive, the program directory has to be asked for. The X.EXE files
    // below only make the typed directories exist.
    data_directory("C:\\ORVAN\\DATA0\\");
    m.write("D:\\ORVAN\\X.EXE", "");
    m.write("D:\\ACCT\\X.EXE", "");
    struct Case {
        // A drive alone, with or without its colon, stands for its \ORVAN directory. A path is
        // taken as typed, in upper case and closed with one backslash: "d:\acct" and "D:\ACCT\"
        // both give D:\ACCT\.
        std::string typed, program_dir;
    } cases[] = {{"D", "D:\\ORVAN\\"}, {"d:", "D:\\ORVAN\\"}, {"D:\\ACCT\\", "D:\\ACCT\\"}, {"d:\\acct", "D:\\ACCT\\"}};
    for (const Case& c : cases) {
        Screen s = confirmation("{expect 12 \"" + PROGRAMS_ASKED + "\"} " + keys_of(c.typed) + "ENTER ");
        EXPECT_TRUE(shows(s, 6, 5, PROGRAMS_LABEL + c.program_dir)) << c.typed << s;
    }
}

TEST_F(LocalDrives, TypedDataLocation) {
    program_directory();
    m.write("D:\\ACCT\\ORVAN.DAT", "");
    Screen s = confirmation("{expect 12 \"" + DATA_ASKED + "\"} " + keys_of("d:\\acct\\") + "ENTER ");
    EXPECT_TRUE(shows(s, 7, 5, DATA_LABEL + "D:\\ACCT\\")) << s;
    // The typed directory is itself the data directory; no DATA0 below it is looked for or added.
    EXPECT_FALSE(s.contains("DATA0")) << s;
}

TEST_F(LocalDrives, TypedLocationsThatStop) {
    // The cases share one machine, and the program directory made for the third stays. Those
    // without programs must therefore come first, or the data question would appear in place of
    // theirs.
    struct Case {
        bool programs_there;
        std::string typed;
        int cursor;
        // An empty answer ends quietly on row 22. An unknown path beeps and is reported without
        // its closing backslash, so "E:\NOPE\" is shown as 'E:\NOPE'.
        std::string message;  // on row 20
    } cases[] = {
        {false, "", 22, ""},
        {false, "D:\\NOPE", 21, "'D:\\NOPE' path not found."},
        {true, "", 22, ""},
        {true, "E:\\NOPE\\", 21, "'E:\\NOPE' path not found."},
    };
    for (const Case& c : cases) {
        if (c.programs_there) program_directory();
        Outcome o = run(keys_of(c.typed) + "ENTER");
        EXPECT_EQ(o.status, 0) << c.typed << o;
        EXPECT_EQ(cursor_row(), c.cursor) << c.typed;
        if (!c.message.empty()) {
            EXPECT_TRUE(shows(o.last(), 20, 1, c.message)) << c.typed << o.last();
            EXPECT_EQ(o.beeps(), 1) << c.typed;
        }
        ASSERT_FALSE(o.screens.empty());
        EXPECT_TRUE(shows(o.screens[0], 12, 2, c.programs_there ? DATA_ASKED : PROGRAMS_ASKED)) << o.screens[0];
    }
}

TEST_F(NetworkScenario, ProgramsAndDataOnTheServerAreConfirmedWithTheirVolumes) {
    programs();
    data_sets();
    Outcome o = run("\"Y\"" + std::string(FLOPPY_A) + INTRO_KEY + "\"N\"");
    EXPECT_EQ(o.status, 0) << o;
    ASSERT_GE(o.screens.size(), 2u);
    const Screen& s = o.screens[o.screens.size() - 2];
    EXPECT_TRUE(shows(s, 6, 5, PROGRAMS_LABEL + " (SYS:) M:\\ORVAN\\")) << s;
    EXPECT_TRUE(shows(s, 7, 5, DATA_LABEL + " (VOL1:) N:\\ORVAN\\DATA0\\")) << s;
    // The second directory on a volume repeats neither label nor volume name. It starts below the
    // first path, at column 5 + 31 + 9 = 45.
    EXPECT_TRUE(shows(s, 8, 5 + int(DATA_LABEL.size() + std::string(" (VOL1:) ").size()), "N:\\ORVAN\\DATA1\\")) << s;
    // every volume was tried for the data; ARCHIVE could not be mapped and was passed over
    EXPECT_TRUE(o.has_event("netware map N: SYS:\\ORVAN")) << o;
    EXPECT_TRUE(o.has_event("netware map-failed N: ARCHIVE:\\ORVAN 156")) << o;
    EXPECT_TRUE(o.has_event("netware map N: VOL1:\\ORVAN")) << o;
    // the rights of the program directory and of both data directories were asked for
    EXPECT_TRUE(o.has_event("netware rights M:\\ORVAN 255")) << o;
    EXPECT_TRUE(o.has_event("netware rights N:\\ORVAN\\DATA0 255")) << o;
    EXPECT_TRUE(o.has_event("netware rights N:\\ORVAN\\DATA1 255")) << o;
}

TEST_F(NetworkScenario, ADirectoryLackingOneRightStops) {
    programs();
    data_sets();
    // 255 is the full set of rights in the test above, and 254 is one bit less. The second case
    // leaves the programs and DATA0 complete, so it passes only if the later data directories are
    // checked too.
    struct Case {
        std::string rights, shown;
    } cases[] = {
        {"'SYS:\\ORVAN' = 254\n", "M:\\ORVAN\\ (SYS:)"},
        {"'VOL1:\\ORVAN\\DATA1' = 254\n", "N:\\ORVAN\\DATA1\\ (VOL1:)"},
    };
    for (const Case& c : cases) {
        server(c.rights);
        Outcome o = run("\"Y\" {expect 25 \"You do NOT have all RIGHTS\"} ESC");
        EXPECT_EQ(o.status, 0) << c.shown << o;
        ASSERT_FALSE(o.screens.empty());
        const Screen& s = o.screens[o.screens.size() - 2];
        EXPECT_TRUE(shows(s, 23, 1, c.shown)) << s;
        EXPECT_TRUE(shows(s, 25, 1, " You do NOT have all RIGHTS to this directory. Press <Esc>.")) << s;
        EXPECT_EQ(cursor_row(), 20) << c.shown;
    }
}

TEST_F(NetworkScenario, TypedVolumeAndDirectory) {
    // The directory exists but holds no menu file, so the search of the volumes finds no programs
    // and the operator is asked.
    write("M:\\ACCT\\ORVANTRM.DAT", "");
    data_sets();
    const std::string asked = "{expect 12 \"Unable to locate Orvan PROGRAMS.  Enter volume >\"} ";
    // On a server the location is typed in two steps, the volume and then the directory; "sys" and
    // "acct\" together become M:\ACCT\.
    Outcome o = run("\"Y\"" + asked + "\"sys\" ENTER {expect 14 \"Enter directory >\"} \"acct\\\\\" ENTER " + FLOPPY_A +
                    INTRO_KEY + "\"N\"");
    EXPECT_EQ(o.status, 0) << o;
    ASSERT_GE(o.screens.size(), 2u);
    EXPECT_TRUE(shows(o.screens[o.screens.size() - 2], 6, 5, PROGRAMS_LABEL + " (SYS:) M:\\ACCT\\")) << o.screens.back();

    // A row of 0 means that no message is expected. An unknown volume stops before the directory
    // is asked for, while "SYS:" and "SYS" are both accepted. An empty directory ends on row 15,
    // just below its question, and an empty volume on row 22.
    struct Case {
        std::string keys, message;
        int row, cursor;
    } stops[] = {
        {"\"nope\" ENTER", "Unknown volume 'NOPE:'.", 22, 23},
        {"\"SYS:\" ENTER \"none\" ENTER", "Unable to MAP 'SYS:\\NONE'.", 22, 23},
        {"\"SYS\" ENTER ENTER", "", 0, 15},
        {"ENTER", "", 0, 22},
    };
    for (const Case& c : stops) {
        o = run("\"Y\"" + asked + c.keys);
        EXPECT_EQ(o.status, 0) << c.keys << o;
        if (c.row) {
            EXPECT_TRUE(shows(o.last(), c.row, 1, c.message)) << c.keys << o.last();
        }
        EXPECT_EQ(cursor_row(), c.cursor) << c.keys;
    }
}

TEST_F(NetworkScenario, NoDataOrNoVolumes) {
    programs();
    // "Y" is the only key given, so the run must end by itself: on a server, missing data stops
    // the program, where on local drives a path can be typed.
    Outcome o = run("\"Y\"");
    EXPECT_EQ(o.status, 0) << o;
    EXPECT_TRUE(shows(o.last(), 12, 2, "Unable to locate Orvan DATA.")) << o.last();
    EXPECT_EQ(o.beeps(), 1);
    EXPECT_EQ(cursor_row(), 13);

    m.write_toml(machine_toml("[netware]\nshell = true\n"));  // a shell without a server
    o = run("\"Y\" {expect 25 \"Unable to locate any file server volumes.  Press <Esc>.\"} ESC");
    EXPECT_EQ(o.status, 0) << o;
    EXPECT_EQ(cursor_row(), 22);
}

TEST_F(NetworkScenario, TheConversionOnTheServer) {
    programs();
    data_sets();
    Outcome o = run("\"Y\"" + through_confirmation() + STOP_AT_PROGRAMS);
    ASSERT_EQ(o.status, 0) << o;
    for (const char* k : {"0", "1"}) expect_converted(std::string("N:\\ORVAN\\DATA") + k + "\\");
    EXPECT_TRUE(o.has_event("exec C:\\COMMAND.COM /C N:\\ORVAN\\DATA1\\CONVERT3.BAT")) << o;
    // The list of converted directories is kept on the workstation's own C:, one per line in the
    // order of conversion, even though the data is on the server.
    EXPECT_EQ(m.read("C:\\OK.OK"), "N:\\ORVAN\\DATA0\\\r\nN:\\ORVAN\\DATA1\\\r\n");
}

}  // namespace
