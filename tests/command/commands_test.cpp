// COMMAND's prompt and internal commands as an operator sees them on the screen.
#include <gtest/gtest.h>

#include "tests/command/machine_fixture.h"

using namespace command_tests;

namespace {

// Rows first to first + count - 1 (from 1) of the last screen.
std::vector<std::string> rows(const Outcome& o, int first, int count) {
    std::vector<std::string> out;
    // Row numbers start at 1 and the range is count rows long, so rows(o, 8, 3) reads rows 8, 9
    // and 10. Only the last screen is read.
    for (int n = first; n < first + count; ++n) out.push_back(o.last().row(n));
    return out;
}

// No label is given here, which is why VOL on this drive must answer that it has no label.
const std::string SECOND_DRIVE = "[drive.D]\nfolder = \"drives/D\"\nsize = \"1M\"\ncluster = 2048\n";

TEST(Prompt, CommandsAndTheBlankLineDosLeavesAfterEach) {
    DosMachine pc;
    // The empty string is a bare Enter. It only brings the next prompt, with no blank line
    // between: the prompt alone is row 5 and ECHO hello follows on row 6.
    Outcome o = pc.session(typed({"VER", "", "ECHO hello", "NOPE", "EXIT"}));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(rows(o, 1, 12), (std::vector<std::string>{"C:\\>VER", "", "MS-DOS Version 3.30", "", "C:\\>", "C:\\>ECHO hello",
                                                        "hello", "", "C:\\>NOPE", "Bad command or file name", "",
                                                        "C:\\>EXIT"}));
}

TEST(Prompt, PromptCodesAndTheDefault) {
    DosMachine pc;
    // Each PROMPT shows its effect from the next prompt on. $n$g gives C>, while [$p]$_$$ spreads
    // over two rows: the directory in brackets, then a dollar sign before the typed command.
    Outcome o = pc.session(typed({"PROMPT $n$g", "PROMPT [$p]$_$$ ", "CD KIT", "PROMPT", "SET", "PROMPT $p$g", "EXIT"}));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(rows(o, 1, 10), (std::vector<std::string>{"C:\\>PROMPT $n$g", "", "C>PROMPT [$p]$_$$", "", "[C:\\]",
                                                        "$ CD KIT", "", "[C:\\KIT]", "$ PROMPT", ""}));
    // PROMPT alone removes the variable, and DOS's own prompt is the drive alone
    EXPECT_EQ(o.last().row_of("C>SET"), 11) << o.last();
    // The equals sign matters: the commands typed later and earlier hold the word PROMPT too, but
    // only a variable listed by SET would show PROMPT= on the screen.
    EXPECT_FALSE(o.last().contains("PROMPT=")) << o.last();
    EXPECT_NE(o.last().row_of("C:\\KIT>EXIT"), 0) << o.last();
}

TEST(Echo, StatesTextAndEmptyLines) {
    DosMachine pc;
    // ECHO alone reports the state, and ECHO. prints an empty line, so rows 10 and 11 are both
    // blank: its output, then the usual line after a command. Only the first blank after ECHO is a
    // separator, so the second one is printed.
    Outcome o = pc.session(typed({"ECHO", "ECHO OFF", "ECHO", "ECHO.", "ECHO  two blanks", "ECHO ON", "EXIT"}));
    ASSERT_EQ(o.status, 0) << o.err;
    // with ECHO OFF the prompt is not shown
    EXPECT_EQ(rows(o, 1, 15), (std::vector<std::string>{"C:\\>ECHO", "ECHO is on", "", "C:\\>ECHO OFF", "", "ECHO",
                                                        "ECHO is off", "", "ECHO.", "", "", "ECHO  two blanks",
                                                        " two blanks", "", "ECHO ON"}));
}

TEST(Directories, MakeChangeShowAndRemove) {
    DosMachine pc;
    // The file makes FULL a directory that RD must refuse further down.
    pc.write("C:\\FULL\\X.TXT", "x");
    Outcome o = pc.session(typed({"MD ORVAN", "MD ORVAN", "CD ORVAN", "CD", "MD DATA0", "CD DATA0", "CD..", "CD\\",
                                  "EXIT"}));
    ASSERT_EQ(o.status, 0) << o.err;
    // Row 4 belongs to the second MD: the first one takes row 1 and says nothing, row 2 is blank,
    // and the repeated command stands on row 3.
    EXPECT_EQ(o.last().row_of("Unable to create directory"), 4) << o.last();
    EXPECT_NE(o.last().row_of("C:\\ORVAN>CD"), 0) << o.last();
    // row_of has to match a whole row here. As a mere part of a row, the directory name would
    // already be found in the prompt of the CD command itself.
    EXPECT_EQ(o.last().row_of("C:\\ORVAN>CD") + 1, o.last().row_of("C:\\ORVAN")) << o.last();
    EXPECT_NE(o.last().row_of("C:\\ORVAN\\DATA0>CD.."), 0) << o.last();
    EXPECT_NE(o.last().row_of("C:\\ORVAN>CD\\"), 0) << o.last();

    // A second session on the same machine finds the directories the first one made, so
    // ORVAN\DATA0 is there to be removed. It is empty and not current, unlike FULL, which still
    // holds a file.
    o = pc.session(typed({"CD NOPE", "RD FULL", "RD NOPE", "RD ORVAN\\DATA0", "EXIT"}));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.last().row_of("C:\\>CD NOPE") + 1, o.last().row_of("Invalid directory")) << o.last();
    int full = o.last().row_of("C:\\>RD FULL");
    ASSERT_NE(full, 0) << o.last();
    EXPECT_EQ(rows(o, full + 1, 2), (std::vector<std::string>{"Invalid path, not directory,", "or directory not empty"}));
    EXPECT_TRUE(pc.exists("C:\\FULL\\X.TXT"));
    EXPECT_TRUE(pc.exists("C:\\ORVAN"));
    EXPECT_FALSE(pc.exists("C:\\ORVAN\\DATA0"));
}

TEST(Directories, DirListsWithTheLabelAndTheFreeSpace) {
    DosMachine pc;
    pc.write("C:\\ORVAN\\GLMASTER.DAT", std::string(1234, 'g'));
    pc.write("C:\\ORVAN\\README", "seven..");
    pc.write("C:\\ORVAN\\DATA0\\X.DAT", "x");
    for (const char* f : {"C:\\ORVAN\\GLMASTER.DAT", "C:\\ORVAN\\README"}) pc.set_time(f, 1990, 3, 1, 13, 5);
    // The directory's time is set after X.DAT is written into it, because adding a file can change
    // the time of its directory. Eight minutes past midnight must be listed as 12:08a.
    pc.set_time("C:\\ORVAN\\DATA0", 1989, 12, 31, 0, 8);

    Outcome o = pc.run("DIR C:\\ORVAN");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(rows(o, 1, 4), (std::vector<std::string>{"", " Volume in drive C is HARDDISK", " Directory of  C:\\ORVAN", ""}));
    EXPECT_NE(o.last().row_of("GLMASTER DAT     1234   3-01-90   1:05p"), 0) << o.last();
    EXPECT_NE(o.last().row_of("README              7   3-01-90   1:05p"), 0) << o.last();
    EXPECT_NE(o.last().row_of("DATA0        <DIR>     12-31-89  12:08a"), 0) << o.last();
    // The five are the two dot entries, DATA0, GLMASTER.DAT and README; X.DAT inside DATA0 is not
    // counted.
    EXPECT_TRUE(o.last().contains("        5 File(s)")) << o.last();  // with . and ..
    EXPECT_TRUE(o.last().contains(" bytes free")) << o.last();

    o = pc.run("DIR C:\\ORVAN\\GLMASTER");  // a name alone stands for every extension
    EXPECT_NE(o.last().row_of("GLMASTER DAT     1234   3-01-90   1:05p"), 0) << o.last();
    EXPECT_TRUE(o.last().contains("        1 File(s)")) << o.last();

    o = pc.run("DIR C:\\ORVAN\\*.XYZ");
    // The four heading rows are printed even when nothing matches, so the message lands on row 5
    // and the line with the free space is left out.
    EXPECT_EQ(o.last().row_of("File not found"), 5) << o.last();
    EXPECT_FALSE(o.last().contains("bytes free"));

    o = pc.run("DIR C:\\ORVAN /W");
    // The wide form gives each name a column of 16 characters, without sizes or dates.
    EXPECT_NE(o.last().row_of(".               ..              DATA0           GLMASTER DAT    README"), 0) << o.last();
}

TEST(Directories, VolumesAndDriveChanges) {
    DosMachine pc(SECOND_DRIVE);
    Outcome o = pc.session(typed({"VOL", "D:", "VOL", "DIR", "Q:", "VOL Q:", "EXIT"}));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.last().row_of(" Volume in drive C is HARDDISK"), 0) << o.last();
    EXPECT_NE(o.last().row_of("D:\\>VOL"), 0) << o.last();
    EXPECT_NE(o.last().row_of(" Volume in drive D has no label"), 0) << o.last();
    EXPECT_NE(o.last().row_of(" Directory of  D:\\"), 0) << o.last();
    // VOL Q: is refused later in the same session, so this compares the first such message with
    // the row of the Q: command.
    EXPECT_EQ(o.last().row_of("D:\\>Q:") + 1, o.last().row_of("Invalid drive specification")) << o.last();
    EXPECT_NE(o.last().row_of("D:\\>EXIT"), 0) << o.last();  // the bad drive changed nothing
}

TEST(Environment, SetPathAndAChildSeesThem) {
    DosMachine pc;
    // PCTEST is named by its full path the first time because no path is set yet. The value has
    // two blanks in it, and both must reach the child.
    Outcome o = pc.session(typed({"SET ORVAN=C:\\ORVAN  X", "C:\\KIT\\PCTEST ENV ORVAN", "PATH", "PCTEST ECHO before",
                                  "PATH c:\\nope;C:\\KIT", "PATH", "PCTEST ECHO after", "EXIT"}));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.last().row_of("ORVAN=C:\\ORVAN  X"), 0) << o.last();
    // PATH alone is typed twice in this session. The check concerns the first time, before a path
    // is set.
    EXPECT_EQ(o.last().row_of("C:\\>PATH") + 1, o.last().row_of("No Path")) << o.last();
    EXPECT_EQ(o.last().row_of("C:\\>PCTEST ECHO before") + 1, o.last().row_of("Bad command or file name")) << o.last();
    // The path is stored in capitals. Its first directory does not hold PCTEST, so the ECHO after
    // it also shows that the search goes on to the second.
    EXPECT_NE(o.last().row_of("PATH=C:\\NOPE;C:\\KIT"), 0) << o.last();
    EXPECT_EQ(o.last().row_of("C:\\>PCTEST ECHO after") + 1, o.last().row_of("after")) << o.last();

    // SET with nothing after the equals sign removes the variable, and PATH with a lone semicolon
    // removes the path set just before.
    o = pc.session(typed({"SET ORVAN=X", "SET ORVAN=", "SET", "PATH C:\\KIT", "PATH ;", "PATH", "SET NOEQUALS", "EXIT"}));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.last().row_of("COMSPEC=C:\\COMMAND.COM"), 0) << o.last();
    // This must be a whole-row search: the typed command SET ORVAN=X is still on the screen and
    // contains the same text. The COMSPEC row above proves that SET did list the environment.
    EXPECT_EQ(o.last().row_of("ORVAN=X"), 0) << o.last();  // SET listed no ORVAN after it was removed
    EXPECT_EQ(o.last().row_of("C:\\>PATH") + 1, o.last().row_of("No Path")) << o.last();
    EXPECT_EQ(o.last().row_of("C:\\>SET NOEQUALS") + 1, o.last().row_of("Syntax error")) << o.last();
}

TEST(Screen, TypePauseAndCls) {
    DosMachine pc;
    // The byte 1A is Ctrl-Z, where TYPE stops reading a text file. The letter n after it is no hex
    // digit, so the escape ends where it should.
    pc.write("C:\\NOTE.TXT", "first line\r\nsecond line\r\n\x1Anot shown\r\n");
    // The expect step holds back the space bar until PAUSE has printed its message, and EXIT is
    // typed only after that key.
    Outcome o = pc.session(typed({"TYPE NOTE.TXT", "TYPE NOPE.TXT", "PAUSE"}) +
                           "{expect \"Strike a key when ready . . .\"} SPACE\n" + typed({"EXIT"}));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(rows(o, 1, 6), (std::vector<std::string>{"C:\\>TYPE NOTE.TXT", "first line", "second line", "",
                                                       "C:\\>TYPE NOPE.TXT", "File not found"}));
    EXPECT_FALSE(o.last().contains("not shown"));
    EXPECT_EQ(rows(o, 8, 3), (std::vector<std::string>{"C:\\>PAUSE", "Strike a key when ready . . .", ""}));

    o = pc.session(typed({"VER", "CLS", "EXIT"}));
    // CLS puts the next prompt on row 1, without the blank line that other commands leave above
    // it.
    EXPECT_EQ(rows(o, 1, 2), (std::vector<std::string>{"C:\\>EXIT", ""})) << o.last();
}

}  // namespace

TEST(LineEditing, TheLastLineIsTheTemplateAndF6EndsCopyCon) {
    DosMachine pc;
    // F3 brings back the whole previous line. Five F1 keys copy ECHO and its blank one character
    // at a time, and two is typed after them. F2 with a blank copies up to that blank but not the
    // blank itself, so first line gives first, and the typed rest makes it first two.
    Outcome o = pc.session("\"ECHO one\" ENTER F3 ENTER F1 F1 F1 F1 F1 \"two\" ENTER \"COPY CON NOTE.TXT\" ENTER "
                           "\"first line\" ENTER F2 \" \" \" two\" ENTER F6 ENTER " + typed({"TYPE NOTE.TXT", "EXIT"}));
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_TRUE(o.last().contains("C:\\>ECHO one\none\n\nC:\\>ECHO one\none\n\nC:\\>ECHO two\ntwo\n")) << o.last();
    EXPECT_TRUE(o.last().contains("C:\\>COPY CON NOTE.TXT\nfirst line\nfirst two\n^Z\n        1 File(s) copied")) << o.last();
    // The Ctrl-Z from F6 appears on the screen as ^Z and ends the input, but it is not stored in
    // the file.
    EXPECT_EQ(pc.read("C:\\NOTE.TXT"), "first line\r\nfirst two\r\n");
}
