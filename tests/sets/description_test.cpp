// Sets that another description file gives (--description): what it describes is written, and
// a description the set maker cannot use is refused with its line and reason, nothing written.
#include <gtest/gtest.h>

#include <filesystem>

#include "disklib/module_table.h"
#include "tests/sets/sets_fixture.h"
#include "tools/arc_format.h"

using namespace sets_test;
namespace fs = std::filesystem;

namespace {

// A description of the 13 sets, each one program of 1000 bytes, with the text of one set
// replaced (and more added at its end).
std::string description(const std::string& code = "", const std::string& set = "", const std::string& more = "") {
    // The table's own order decides where each set stands in the text, and a code that matches no
    // row leaves each set at its default. What is added at the end follows the last set's section,
    // so it has to open a section of its own, as [XX] does below.
    std::string text;
    for (const orvan::ModuleRow& row : orvan::MODULE_TABLE) {
        std::string c(row.MOD_CODE);
        text += "[" + c + "]\n" +
                (c == code ? set : "files = [{ name = \"" + c + "ONE.EXE\", size = 1000 }]\n") + "\n";
    }
    return text + more;
}

TEST(Description, WhatItDescribesIsWritten) {
    TempDir dir;
    // Only CV is replaced. Its files cover an archive with two kinds of entry, text lines filled
    // up to a size, and a file of no bytes.
    testing_support::write_file(dir / "sets.toml", description("CV", R"(files = [
    { name = "TOOLS.ARC", entries = [{ name = "A.COM", program = "PKXARC", size = 100 }, { name = "B.CTL", lines = ["X.DAT"] }] },
    { name = "READ.ME", dir = "root", lines = ["one", "two"], size = 20 },
    { name = "EMPTY.DAT", size = 0 },
])"));
    RunResult r = make_sets(dir / "sets", {"--description", dir / "sets.toml", "--type", "360K"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<DisketteContents> cv = read_folders(dir / "sets/CV");
    ASSERT_EQ(cv.size(), 1u);
    EXPECT_EQ(*cv[0].file("READ.ME"), "one\r\ntwo\r\nOrvan 3 pa");
    EXPECT_EQ(*cv[0].file("PGMS\\EMPTY.DAT"), "");
    std::vector<arc::Entry> entries;
    ASSERT_EQ(arc::parse(*cv[0].file("PGMS\\TOOLS.ARC"), entries), "");
    ASSERT_EQ(entries.size(), 2u);
    // The size counts the whole entry: the program line stands at its start and padding fills the
    // rest of the 100 bytes. B.CTL gives no size, so its one line with CR LF is all it holds.
    EXPECT_EQ(entries[0].bytes.size(), 100u);
    EXPECT_EQ(entries[0].bytes.rfind("ORVANPC-PROGRAM PKXARC\r\n", 0), 0u);
    EXPECT_EQ(entries[1].bytes, "X.DAT\r\n");
    std::vector<DisketteContents> gl = read_folders(dir / "sets/GL");
    ASSERT_EQ(gl.size(), 1u);
    // GL kept its default text, so replacing CV's section left the other set as described.
    EXPECT_EQ(gl[0].file("PGMS\\GLONE.EXE")->size(), 1000u);

    // an empty file has no sector an image could lose
    RunResult empty = make_sets(dir / "images", {"--description", dir / "sets.toml", "--images", "--fault",
                                                 "damaged:CV:1:PGMS\\EMPTY.DAT"});
    EXPECT_EQ(empty.status, 2);
    EXPECT_NE(empty.err.find("PGMS\\EMPTY.DAT is empty: no sector of it can be damaged"), std::string::npos) << empty.err;
    // The same fault is accepted on folders, where damage is a mark against a file's name and
    // needs no sector.
    EXPECT_EQ(make_sets(dir / "folders", {"--description", dir / "sets.toml", "--fault", "damaged:CV:1:PGMS\\EMPTY.DAT"}).status, 0);
}

TEST(Description, OneItCannotUseIsRefused) {
    // Each text is a whole description with one thing wrong, and the message is a part of the
    // expected error. The 24 bytes of the first GL case are "ORVANPC-PROGRAM ORVAN3" and its CR
    // LF, which a size of 1 cannot hold. A.EXE and a.exe count as one name.
    struct Case {
        std::string text, message;
    } cases[] = {
        {"[QX\n", "sets.toml:1: "},
        {description("", "", "[XX]\nfiles = []\n"), "[XX] is no module code of the module table"},
        {description("GL", "files = [{ name = \"A.EXE\", size = 1 }]\n"), "holds 24 bytes, more than its size"},
        {description("GL", "files = [{ name = \"A.EXE\", size = 100, colour = 1 }]\n"), "unknown key \"colour\" in a file"},
        {description("GL", "files = [{ name = \"A.EXE\", size = 100 }, { name = \"a.exe\", size = 100 }]\n"), "A.EXE is twice in the set"},
        {description("GL", "files = [{ name = \"A.EXE\", program = \"DOOM\", size = 100 }]\n"), "\"DOOM\" is no registered program"},
        {description("GL", "files = [{ name = \"TOO-LONG-NAME.EXE\", size = 100 }]\n"), "is no DOS file name"},
        {description("GL", "files = [{ name = \"A.DAT\" }]\n"), "A.DAT needs a size, a program, lines or entries"},
        {description("GL", "files = [{ name = \"A.DAT\", dir = \"SUB\", size = 5 }]\n"), "dir must be \"PGMS\" or \"root\""},
        {description("GL", "files = [{ name = \"A.DAT\", size = \"rest\" }, { name = \"B.DAT\", size = \"rest\" }]\n"),
         "only one file of a set takes the rest"},
        {description("GL", "files = [{ name = \"A.DAT\", size = 2000000 }, { name = \"B.DAT\", size = \"rest\" }]\n"),
         "B.DAT: the set's other files take 2000000 bytes of the module's 1388544, which leaves no rest"},
        {description("GL", "files = [{ name = \"A.ARC\", size = 10, entries = [{ name = \"B.DAT\", size = 1 }] }]\n"),
         "A.ARC is an archive: its size is its entries'"},
        {description("GL", "files = [{ name = \"A.ARC\", entries = [{ name = \"B.ARC\", entries = [] }] }]\n"),
         "an archive entry cannot be an archive"},
        {description("GL", "files = [{ name = \"A.DAT\", size = 5, lines = [\"x\"], program = \"ORVAN3\" }]\n"),
         "holds a program, lines or entries: only one of them"},
        {description("QX", "two_passes = true\nfiles = [{ name = \"A.DAT\", dir = \"root\", size = 400000 }, "
                           "{ name = \"B.EXE\", size = 1000 }]\n"),
         "the QX set on 360K diskettes: its root files do not all fit its first diskette"},
        {description("QX", "two_passes = true\nfiles = [{ name = \"A.DAT\", dir = \"root\", size = 300000 }, "
                           "{ name = \"B.EXE\", size = 100000 }]\n"),
         "its first diskette has no room for a PGMS file besides the root files"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        testing_support::write_file(dir / "sets.toml", c.text);
        // The type matters to the two QX cases. A 360K diskette has 368640 bytes, so a root file
        // of 400000 cannot fit, while one of 300000 fits but leaves less than the 100000 of B.EXE.
        RunResult r = make_sets(dir / "sets", {"--description", dir / "sets.toml", "--type", "360K"});
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.message << "\n" << r.err;
        EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
        // No case may leave the folder behind, which also lets the next one use the same path.
        EXPECT_FALSE(fs::exists(dir / "sets")) << c.message;
    }
    // the line of a fault: GL's files are on line 23 of the text
    testing_support::write_file(dir / "sets.toml", description("GL", "files = [{ name = \"A.EXE\", program = \"DOOM\" }]\n"));
    // The / joins the folder to the whole literal, so the search is for the full path, the line
    // and the message in one piece.
    RunResult r = make_sets(dir / "sets", {"--description", dir / "sets.toml"});
    EXPECT_NE(r.err.find(dir / "sets.toml:23: \"DOOM\" is no registered program"), std::string::npos) << r.err;
    EXPECT_EQ(make_sets(dir / "sets", {"--description", dir / "none.toml"}).status, 2);
}

}  // namespace
