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

// A machine whose drive A: (a 1.2M drive) holds a diskette of the sets it made in sets/.
class SetsInAMachine : public ::testing::Test {
protected:
    void make(const std::vector<std::string>& options, const std::string& floppy) {
        RunResult r = make_sets(m.path("sets"), options);
        ASSERT_EQ(r.status, 0) << r.err;
        m.write_toml(config_with("type = \"1.2M\"", "type = \"1.2M\"\n" + floppy));
        m.stubs("C:\\", {"COMMAND"});
    }
    TestMachine m;
};

TEST_F(SetsInAMachine, ProgramsStartFromTheDisketteAndFromTheDisk) {
    make({"--type", "1.2M"}, "disk = \"sets/QX/DISK1\"");
    std::vector<std::string> problems;
    std::map<std::string, std::string> gl = loaded_files(read_folders(m.path("sets/GL")), problems);
    m.write("C:\\ORVAN\\GLPOST.EXE", gl["PGMS\\GLPOST.EXE"]);

    Outcome o = m.session(typed({"VOL A:", "A:\\ORVMENU$.EXE", "A:\\PGMS\\QXSETUP.EXE /X", "C:\\ORVAN\\GLPOST.EXE", "EXIT"}));
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_NE(o.last().row_of(" Volume in drive A is OR3QX#1"), 0) << o;
    EXPECT_NE(o.last().row_of("A:\\ORVMENU$.EXE  Orvan 3"), 0) << o;
    EXPECT_NE(o.last().row_of("A:\\PGMS\\QXSETUP.EXE  Orvan 3"), 0) << o;
    EXPECT_NE(o.last().row_of("C:\\ORVAN\\GLPOST.EXE  Orvan 3"), 0) << o;
    EXPECT_GE(o.count("exit 0"), 3) << o;
}

TEST_F(SetsInAMachine, DamagedAndWriteProtectedDiskettes) {
    make({"--type", "1.2M", "--fault", "damaged:AP:1:PGMS\\APPOST.EXE", "--fault", "protected:CV:1"},
         "disk = \"sets/AP/DISK1\"");
    Outcome o = m.session(typed({"COPY A:\\PGMS\\APENTRY.EXE C:\\", "COPY A:\\PGMS\\APPOST.EXE C:\\"}) + "\"F\" " +
                          "{insert A: sets/CV/DISK1} " + typed({"COPY C:\\COMMAND.COM A:\\"}) + "\"F\" " +
                          typed({"EXIT"}));
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_NE(o.last().row_of("Data error reading drive A"), 0) << o;
    EXPECT_NE(o.last().row_of("Write protect error writing drive A"), 0) << o;
    EXPECT_TRUE(m.read("C:\\APENTRY.EXE") == testing_support::read_file(m.path("sets/AP/DISK1/PGMS/APENTRY.EXE")));
}

// A floppy drive's stack takes a set's folder as it is: its diskettes in their numbers' order.
TEST(SetsAsAStack, AFolderOfASetIsAStack) {
    TestMachine m;
    ASSERT_EQ(make_sets(m.path("sets"), {"--type", "360K"}).status, 0);
    m.write_toml(config_with("type = \"1.2M\"", "type = \"360K\"\nstack = \"sets/AP\""));
    pc::MachineConfig c = pc::load_config(m.folder());
    ASSERT_EQ(c.floppies.size(), 1u);
    const std::vector<std::string>& stack = c.floppies[0].stack;
    ASSERT_GE(stack.size(), 5u);
    for (size_t i = 0; i < stack.size(); ++i) EXPECT_EQ(stack[i], m.path("sets/AP/DISK" + std::to_string(i + 1)));
}

}  // namespace
