// The sets' diskettes in the PC: their labels as DOS reads them, their programs starting from
// the diskette and from the disk they were loaded onto, a set's folder as a floppy drive's
// stack, and the faults a diskette folder carries as DOS meets them.
#include <gtest/gtest.h>

#include "pc/config.h"
#include "tests/sets/sets_fixture.h"
#include "tests/support/machine.h"

using namespace sets_test;
using testing_support::config_with;
using testing_support::Outcome;
using testing_support::TestMachine;
using testing_support::typed;

namespace {

// A machine whose drive A: (a 1.2M drive) holds a diskette of the sets it made in sets/, as
// diskette folders or as images.
class SetsInAMachine : public ::testing::TestWithParam<bool> {
protected:
    void make(std::vector<std::string> options, const std::string& disk) {
        if (GetParam()) options.push_back("--images");
        RunResult r = make_sets(m.path("sets"), options);
        ASSERT_EQ(r.status, 0) << r.err;
        m.write_toml(config_with("type = \"1.2M\"", "type = \"1.2M\"\ndisk = \"" + diskette(disk) + "\""));
        m.stubs("C:\\", {"COMMAND"});
    }
    // "sets/QX/DISK1", or its image
    std::string diskette(const std::string& folder) const { return GetParam() ? folder + ".IMG" : folder; }
    TestMachine m;
};

TEST_P(SetsInAMachine, ProgramsStartFromTheDisketteAndFromTheDisk) {
    make({"--type", "1.2M"}, "sets/QX/DISK1");
    std::vector<std::string> problems;
    std::vector<DisketteContents> gl = GetParam() ? read_images(m.path("sets/GL")) : read_folders(m.path("sets/GL"));
    m.write("C:\\ORVAN\\GLPOST.EXE", loaded_files(gl, problems)["PGMS\\GLPOST.EXE"]);

    Outcome o = m.session(typed({"VOL A:", "A:\\ORVMENU$.EXE", "A:\\PGMS\\QXSETUP.EXE /X", "C:\\ORVAN\\GLPOST.EXE", "EXIT"}));
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_NE(o.last().row_of(" Volume in drive A is OR3QX#1"), 0) << o;
    EXPECT_NE(o.last().row_of("A:\\ORVMENU$.EXE  Orvan 3"), 0) << o;
    EXPECT_NE(o.last().row_of("A:\\PGMS\\QXSETUP.EXE  Orvan 3"), 0) << o;
    EXPECT_NE(o.last().row_of("C:\\ORVAN\\GLPOST.EXE  Orvan 3"), 0) << o;
    EXPECT_GE(o.count("exit 0"), 3) << o;
}

TEST_P(SetsInAMachine, DamagedAndWriteProtectedDiskettes) {
    make({"--type", "1.2M", "--fault", "damaged:AP:1:PGMS\\APPOST.EXE", "--fault", "protected:CV:1"}, "sets/AP/DISK1");
    Outcome o = m.session(typed({"COPY A:\\PGMS\\APENTRY.EXE C:\\", "COPY A:\\PGMS\\APPOST.EXE C:\\"}) + "\"F\" {insert A: " +
                          diskette("sets/CV/DISK1") + "} " + typed({"COPY C:\\COMMAND.COM A:\\"}) + "\"F\" " +
                          typed({"EXIT"}));
    ASSERT_EQ(o.status, 0) << o;
    // a folder's damaged file is a data error, an image's sectors past its end are not found
    EXPECT_NE(o.last().row_of(GetParam() ? "Sector not found error reading drive A" : "Data error reading drive A"), 0) << o;
    EXPECT_NE(o.last().row_of("Write protect error writing drive A"), 0) << o;
    EXPECT_EQ(m.read("C:\\APENTRY.EXE").size(), 180224u);
    EXPECT_EQ(m.read("C:\\APENTRY.EXE").rfind("ORVANPC-PROGRAM ORVAN3\r\n", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Diskettes, SetsInAMachine, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Images" : "Folders"; });

// A floppy drive's stack takes a set's folder as it is: its diskettes in their numbers' order.
TEST(SetsAsAStack, AFolderOfASetIsAStack) {
    TestMachine m;
    ASSERT_EQ(make_sets(m.path("folders"), {"--type", "360K"}).status, 0);
    ASSERT_EQ(make_sets(m.path("images"), {"--type", "360K", "--images"}).status, 0);
    for (std::string kind : {"folders", "images"}) {
        m.write_toml(config_with("type = \"1.2M\"", "type = \"360K\"\nstack = \"" + kind + "/AP\""));
        pc::MachineConfig c = pc::load_config(m.folder());
        ASSERT_EQ(c.floppies.size(), 1u);
        const std::vector<std::string>& stack = c.floppies[0].stack;
        ASSERT_GE(stack.size(), 5u) << kind;
        for (size_t i = 0; i < stack.size(); ++i)
            EXPECT_EQ(stack[i], m.path(kind + "/AP/DISK" + std::to_string(i + 1) + (kind == "images" ? ".IMG" : "")));
    }
}

}  // namespace
