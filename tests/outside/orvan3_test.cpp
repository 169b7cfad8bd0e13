// ORVAN3, the stand-in of the package's programs: it names itself and its release, which the
// second line of its own stub file gives ("RELEASE 2"); release 3 when that line names none.
#include <gtest/gtest.h>

#include "pc/process/programs.h"
#include "tests/support/machine.h"

using testing_support::Outcome;
using testing_support::TestMachine;

TEST(Orvan3, TellsTheReleaseItsStubNames) {
    const std::string stub = pc::stub_text("ORVAN3");
    struct Case {
        const char* file;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"R3.EXE", stub + std::string(4000, 'x'), "C:\\ORVAN\\R3.EXE  Orvan 3"},
        {"R2.EXE", stub + "RELEASE 2\r\n" + std::string(4000, 'x'), "C:\\ORVAN\\R2.EXE  Orvan 2"},
        {"R2SHORT.COM", stub + "RELEASE 2\r\n", "C:\\ORVAN\\R2SHORT.COM  Orvan 2"},
        {"R12.EXE", stub + "RELEASE 12\r\nmore", "C:\\ORVAN\\R12.EXE  Orvan 12"},
        // no number, a line cut off, the marker on a later line: release 3
        {"WORD.EXE", stub + "RELEASE TWO\r\n", "C:\\ORVAN\\WORD.EXE  Orvan 3"},
        {"CUT.EXE", stub + "RELEASE 2", "C:\\ORVAN\\CUT.EXE  Orvan 3"},
        {"LATER.EXE", stub + "padding\r\nRELEASE 2\r\n", "C:\\ORVAN\\LATER.EXE  Orvan 3"},
        {"BLANK.EXE", stub + "RELEASE \r\n", "C:\\ORVAN\\BLANK.EXE  Orvan 3"},
    };
    TestMachine m;
    m.stubs("C:\\", {"COMMAND"});
    for (const Case& c : cases) {
        std::string path = std::string("C:\\ORVAN\\") + c.file;
        m.write(path, c.bytes);
        Outcome o = m.run(path);
        ASSERT_EQ(o.status, 0) << o;
        EXPECT_EQ(o.last().row(1), c.says) << o;
    }
}
