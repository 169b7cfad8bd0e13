// DEL, REN, COPY: what they do to the files, what they say, and that a refused command loses nothing.
#include <gtest/gtest.h>

#include "tests/command/machine_fixture.h"

using namespace command_tests;

namespace {

// Each test gets a fresh machine and works in C:\W, which comes into being when files() writes
// into it. Tests check both the screen and the files left behind, since a status of 0 only says
// that the run ended well: refused commands end with it too.
class Files : public ::testing::Test {
protected:
    // D is kept small on purpose: 64K is 65536 bytes, less than the 100000-byte file that one test
    // tries to copy there.
    DosMachine pc{"[drive.D]\nfolder = \"drives/D\"\nsize = \"64K\"\ncluster = 2048\n"};
    void files(const std::vector<std::string>& names) const {
        // The content carries the original name, so after a REN or COPY a test can tell which file
        // the bytes came from.
        for (const std::string& n : names) pc.write("C:\\W\\" + n, n + " content");
    }
    Outcome in_w(const std::vector<std::string>& lines) const {
        // Starts in C:\W, so a test must have written something there first. The closing EXIT is
        // added here and must not be among the lines passed in.
        std::vector<std::string> all{"CD \\W"};
        all.insert(all.end(), lines.begin(), lines.end());
        all.push_back("EXIT");
        return pc.session(typed(all));
    }
    std::vector<std::string> w() const { return pc.list("W"); }
};

TEST_F(Files, DelWithWildcardsAndWhatItDoesNotFind) {
    files({"A.OLD", "B.OLD", "C.DAT", "GLLOG.TXT", "XLOG.TXT"});
    Outcome o = in_w({"DEL *.OLD", "DEL *.OLD", "ERASE ??LOG.*", "DEL"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(w(), (std::vector<std::string>{"C.DAT", "XLOG.TXT"}));
    EXPECT_TRUE(o.last().contains("C:\\W>DEL *.OLD\n\nC:\\W>DEL *.OLD\nFile not found\n")) << o.last();
    EXPECT_EQ(o.last().row_of("C:\\W>DEL") + 1, o.last().row_of("Invalid number of parameters")) << o.last();
}

TEST_F(Files, DelOfEverythingAsksFirst) {
    files({"A.DAT", "B.TXT"});
    pc.write("C:\\W\\SUB\\S.DAT", "s");
    // N and Y answer the question of the DEL before them and are not commands. A directory's name
    // brings the same question as *.*.
    Outcome o = pc.session(typed({"CD \\W", "DEL *.*", "N", "DEL SUB", "Y", "EXIT"}));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(w(), (std::vector<std::string>{"A.DAT", "B.TXT", "SUB"}));
    EXPECT_TRUE(pc.list("W\\SUB").empty());  // a directory's name stands for its files
    EXPECT_NE(o.last().row_of("Are you sure (Y/N)?N"), 0) << o.last();
    EXPECT_NE(o.last().row_of("Are you sure (Y/N)?Y"), 0) << o.last();
}

TEST_F(Files, ConfirmationAndPauseFromRedirectedInput) {
    files({"A.DAT", "B.TXT"});
    // The x is neither yes nor no, so the question is asked again and the second line is needed to
    // answer it.
    pc.write("C:\\ANSWERS.TXT", "x\r\ny\r\n");
    pc.write("C:\\EMPTY.TXT", "");
    pc.write("C:\\KEY.TXT", "k");
    // no keys at all: each answer comes from the file, and an input that runs out answers no
    Outcome o = pc.run("DEL C:\\W\\*.* <C:\\EMPTY.TXT");
    ASSERT_EQ(o.status, 0) << o.err << o.last();
    // The files must survive this run, as the next one deletes the same two.
    EXPECT_EQ(w(), (std::vector<std::string>{"A.DAT", "B.TXT"}));
    o = pc.run("DEL C:\\W\\*.* <C:\\ANSWERS.TXT");
    ASSERT_EQ(o.status, 0) << o.err << o.last();
    EXPECT_TRUE(w().empty());
    // what the file answered is echoed after the question, as a typed answer is
    EXPECT_TRUE(o.last().contains("Are you sure (Y/N)?x\nAre you sure (Y/N)?y\n")) << o.last();
    // The single k in the file serves as the keystroke; without it PAUSE would have no key to read
    // here.
    o = pc.run("PAUSE <C:\\KEY.TXT");
    ASSERT_EQ(o.status, 0) << o.err << o.last();
    EXPECT_NE(o.last().row_of("Strike a key when ready . . ."), 0) << o.last();
}

TEST_F(Files, RenWithDosWildcardRules) {
    files({"GLMASTER.DAT", "ORVAN.DAT", "QXPRNTRS.DAT", "NOTE.TXT"});
    // A star in the new name takes over the old part, so all three .DAT files become .OLD and two
    // are then turned back. In N?TES.* the question mark takes the O of NOTE, and the S is added
    // after its last letter, giving NOTES.TXT.
    Outcome o = in_w({"REN *.DAT *.OLD", "REN ORVAN*.OLD *.DAT", "REN QXPRNTRS.OLD *.DAT", "RENAME NOTE.TXT N?TES.*"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(w(), (std::vector<std::string>{"GLMASTER.OLD", "NOTES.TXT", "ORVAN.DAT", "QXPRNTRS.DAT"}));
    EXPECT_EQ(pc.read("C:\\W\\GLMASTER.OLD"), "GLMASTER.DAT content");
    EXPECT_FALSE(o.last().contains("Duplicate")) << o.last();
}

TEST_F(Files, RenNeverReplacesAFile) {
    files({"A.DAT", "A.OLD", "B.DAT"});
    // In REN *.DAT *.OLD the existing A.OLD blocks A.DAT, yet B.DAT still becomes B.OLD. The last
    // two commands are refused for their form: a new name with a drive and path, and no new name
    // at all.
    Outcome o = in_w({"REN A.DAT A.OLD", "REN *.DAT *.OLD", "REN NONE.DAT X.DAT", "REN B.OLD C:\\X.DAT", "REN B.OLD"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(w(), (std::vector<std::string>{"A.DAT", "A.OLD", "B.OLD"}));
    EXPECT_EQ(pc.read("C:\\W\\A.OLD"), "A.OLD content");
    EXPECT_EQ(o.last().row_of("C:\\W>REN A.DAT A.OLD") + 1, o.last().row_of("Duplicate file name or File not found"))
        << o.last();
    EXPECT_NE(o.last().row_of("Invalid parameter"), 0) << o.last();
    EXPECT_NE(o.last().row_of("Invalid number of parameters"), 0) << o.last();
}

TEST_F(Files, CopyOneFileKeepsItsDateAndTime) {
    files({"ORVANTRM.DAT"});
    // The time is set after the file is written, since writing would replace it with the current
    // one.
    pc.set_time("C:\\W\\ORVANTRM.DAT", 1990, 3, 1, 8, 0);
    Outcome o = pc.run("COPY C:\\W\\ORVANTRM.DAT C:\\W\\DATA0.DAT");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(pc.read("C:\\W\\DATA0.DAT"), "ORVANTRM.DAT content");
    EXPECT_NE(o.last().row_of("        1 File(s) copied"), 0) << o.last();
    o = pc.run("DIR C:\\W\\DATA0.DAT");
    // The size of 20 is the 12 characters of ORVANTRM.DAT plus the 8 of the blank and the word
    // content.
    EXPECT_NE(o.last().row_of("DATA0    DAT       20   3-01-90   8:00a"), 0) << o.last();
}

TEST_F(Files, CopyIntoFoldersAndDrivesWithItsOutputSentToNul) {
    files({"ORVAN.BAT"});
    // as VERLIFT gives them: a folder with two blanks before the redirection, and a drive alone
    Outcome o = in_w({"COPY ORVAN.BAT C:\\  >NUL:", "COPY ORVAN.BAT D: >NUL:"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(pc.read("C:\\ORVAN.BAT"), "ORVAN.BAT content");
    EXPECT_EQ(pc.read("D:\\ORVAN.BAT"), "ORVAN.BAT content");
    EXPECT_FALSE(o.last().contains("File(s) copied")) << o.last();
}

TEST_F(Files, CopyWithWildcardsNamesEachFile) {
    files({"A.DAT", "B.DAT", "C.TXT"});
    // KEEP makes OUT exist as a directory, so that \OUT is taken as a folder to copy into and not
    // as the name of a new file.
    pc.write("C:\\OUT\\KEEP", "");
    Outcome o = in_w({"COPY *.DAT \\OUT", "COPY *.DAT *.OLD /V"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(pc.list("OUT"), (std::vector<std::string>{"A.DAT", "B.DAT", "KEEP"}));
    EXPECT_EQ(pc.read("C:\\W\\B.OLD"), "B.DAT content");
    EXPECT_NE(o.last().row_of("A.DAT"), 0) << o.last();
    EXPECT_NE(o.last().row_of("        2 File(s) copied"), 0) << o.last();
}

TEST_F(Files, CopyNeverOntoItself) {
    files({"A.DAT"});
    // The first three commands all lead back to A.DAT: without a target, by its full path, and
    // through the dot for the current directory.
    Outcome o = in_w({"COPY A.DAT", "COPY A.DAT C:\\W\\A.DAT", "COPY *.DAT .", "COPY NONE.DAT X.DAT"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(pc.read("C:\\W\\A.DAT"), "A.DAT content");
    EXPECT_EQ(w(), std::vector<std::string>{"A.DAT"});
    int first = o.last().row_of("C:\\W>COPY A.DAT");
    ASSERT_NE(first, 0) << o.last();
    EXPECT_EQ(o.last().row_of("File cannot be copied onto itself"), first + 1) << o.last();
    EXPECT_EQ(o.last().row_of("        0 File(s) copied"), first + 2) << o.last();
    int none = o.last().row_of("C:\\W>COPY NONE.DAT X.DAT");
    EXPECT_EQ(o.last().row_of("File not found"), none + 1) << o.last();
}

TEST_F(Files, CopyJoinsFilesWithPlus) {
    pc.write("C:\\W\\A.TXT", "first\r\n");
    // The literal is split after 1A because the e of end is a hex digit and would otherwise be
    // read as part of the escape.
    pc.write("C:\\W\\B.TXT", "second\r\n\x1A" "end");
    pc.write("C:\\W\\C.BIN", std::string("\x01\x1A\x02", 3));
    // The last command appends to A.TXT itself, so it has to follow the two that read A.TXT in its
    // first form.
    Outcome o = in_w({"COPY A.TXT+B.TXT ALL.TXT", "COPY A.TXT + C.BIN /B BOTH.BIN", "COPY A.TXT+B.TXT"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(pc.read("C:\\W\\ALL.TXT"), "first\r\nsecond\r\n\x1A");  // text up to Ctrl-Z, one Ctrl-Z at the end
    EXPECT_EQ(pc.read("C:\\W\\BOTH.BIN"), std::string("first\r\n\x01\x1A\x02", 10));
    EXPECT_EQ(pc.read("C:\\W\\A.TXT"), "first\r\nsecond\r\n\x1A");  // without a target: appended to the first
}

TEST_F(Files, CopyOntoAFullDiskLeavesNoHalfFile) {
    pc.write("C:\\W\\BIG.DAT", std::string(100000, 'b'));
    Outcome o = pc.run("COPY C:\\W\\BIG.DAT D:\\");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.last().row_of("Insufficient disk space"), 0) << o.last();
    EXPECT_NE(o.last().row_of("        0 File(s) copied"), 0) << o.last();
    // The part that did fit must be removed again, or a cut-off BIG.DAT would look like a finished
    // copy.
    EXPECT_FALSE(pc.exists("D:\\BIG.DAT"));
    EXPECT_EQ(pc.read("C:\\W\\BIG.DAT").size(), 100000u);
}

}  // namespace
