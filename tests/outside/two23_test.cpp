// TWO23: the release-3 files written from the release-2 ones, CONVERT.TMP, and BAD.BAD exactly
// when the conversion failed.
#include <filesystem>

#include "tests/outside/standin_fixture.h"

using outside_test::StandInTest;

namespace {

class Two23 : public StandInTest {};

class Two23SmallDisk : public StandInTest {
protected:
    // With 64K in place of 32M, the old file fits on the drive but its converted copy does not.
    Two23SmallDisk() : StandInTest(outside_test::config_with("size = \"32M\"", "size = \"64K\"")) {}
};

}  // namespace

TEST_F(Two23, ConvertsEveryOldFileAndMarksTheDirectory) {
    m.write("DATA0/GLMASTER.OLD", "gl records");
    // The explicit length keeps the leading zero byte; without it the string would end there and
    // be empty. The copy is thus checked on binary data.
    m.write("DATA0/PBMASTER.OLD", std::string("\0\x01pb", 4));
    m.write("DATA0/ORVAN.DAT", "system file");
    // A successful run has to delete this, or the old failure would be taken for its own.
    m.write("DATA0/BAD.BAD", "left by an earlier run");
    EXPECT_EQ(run("TWO23.EXE", "", "\\DATA0"), 0);
    EXPECT_EQ(m.read("DATA0/GLMASTER.DAT"), "ORVAN3 GLMASTER.OLD\r\ngl records");
    EXPECT_EQ(m.read("DATA0/PBMASTER.DAT"), "ORVAN3 PBMASTER.OLD\r\n" + std::string("\0\x01pb", 4));
    EXPECT_EQ(m.read("DATA0/GLMASTER.OLD"), "gl records");  // kept for the re-index batch file
    EXPECT_EQ(m.read("DATA0/ORVAN.DAT"), "system file");    // no .OLD: not touched
    EXPECT_TRUE(m.exists("DATA0/CONVERT.TMP"));
    EXPECT_FALSE(m.exists("DATA0/BAD.BAD"));
}

TEST_F(Two23, FailureLeavesBadBadWithTheReason) {
    struct Case {
        std::vector<std::string> files;
        std::string reason;
    } cases[] = {
        {{"GLMASTER.OLD", "FAIL.TWO"}, "FAIL.TWO asks for a failed conversion"},
        {{"GLMASTER.DAT"}, "no release-2 data files (*.OLD) in C:\\DATA1"},
        {{}, "no release-2 data files (*.OLD) in C:\\DATA1"},
    };
    for (const Case& c : cases) {
        // The directory is emptied for each case, since BAD.BAD or CONVERT.TMP from the case
        // before would satisfy the checks below.
        std::filesystem::remove_all(m.host("DATA1"));
        // The last case has no files, so the directory is made here; run() throws when it cannot
        // change to it.
        std::filesystem::create_directories(m.host("DATA1"));
        for (const std::string& f : c.files) m.write("DATA1/" + f, "x");
        EXPECT_EQ(run("TWO23.EXE", "", "\\DATA1"), 1) << c.reason;
        EXPECT_EQ(m.read("DATA1/BAD.BAD"), "TWO23: " + c.reason + "\r\n");
        EXPECT_TRUE(m.exists("DATA1/CONVERT.TMP")) << c.reason;
        // In the second case GLMASTER.DAT is there from the start and holds x: a .DAT file alone
        // is no input.
        EXPECT_EQ(m.read("DATA1/GLMASTER.DAT").find("ORVAN3"), std::string::npos) << c.reason;  // nothing converted
        EXPECT_NE(screen().find("TWO23: conversion failed: " + c.reason), std::string::npos) << screen();
    }
}

TEST_F(Two23SmallDisk, AFullDiskIsAFailureAndLeavesNoHalfFile) {
    // The converted file would be 30021 bytes, 21 of them the heading line. Both files together
    // stay below 65536, so the disk's other contents count towards filling it.
    m.write("DATA0/GLMASTER.OLD", std::string(30000, 'g'));
    EXPECT_EQ(run("TWO23.EXE", "", "\\DATA0"), 1);
    // The reason can still be written although the disk ran full during the conversion.
    EXPECT_TRUE(m.exists("DATA0/BAD.BAD"));
    EXPECT_NE(m.read("DATA0/BAD.BAD").find("cannot write GLMASTER.DAT: disk full"), std::string::npos);
    EXPECT_FALSE(m.exists("DATA0/GLMASTER.DAT"));
    EXPECT_EQ(m.read("DATA0/GLMASTER.OLD").size(), 30000u);
}
