// AUDITR run as VERLIFT runs it: `orvanpc run AUDITR` on a machine whose C:\ holds OK.OK and
// the data folders the fixture builder wrote, with a key script for its waits, and the screens
// and events the run leaves.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/machine.h"

namespace auditr_test {

using testing_support::Outcome;
using testing_support::Screen;

// The column a centred text starts in: INT(40 - length / 2).
int centred(const std::string& text);

class AuditrScenario : public ::testing::Test {
protected:
    void SetUp() override { m.stubs("C:\\", {"COMMAND", "AUDITR"}); }
    // A data folder C:\NAME from a description; gives its OK.OK line "C:\NAME\".
    std::string folder(const std::string& name, const std::string& description);
    // C:\OK.OK with these lines, each ended by CR LF.
    void ok_ok(const std::vector<std::string>& lines) { m.batch("C:\\OK.OK", lines); }
    bool ok_ok_exists() const { return m.exists("C:\\OK.OK"); }
    // AUDITR through the command interpreter, keys from the script.
    Outcome run(const std::string& keys = "") { return m.run("AUDITR", keys); }
    // Every file the fixture builder wrote has the bytes it was written with.
    void expect_files_unchanged() const;
    // One data folder of this description in OK.OK, run with these keys: the run ends normally
    // and leaves every module file as it was.
    Outcome check(const std::string& description, const std::string& keys = "");

    testing_support::TestMachine m;
    std::map<std::string, std::string> written;  // host path -> bytes
};

}  // namespace auditr_test
