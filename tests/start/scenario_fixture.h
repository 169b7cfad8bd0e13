// START, PRIMER and the stand-ins run as an operator runs them: `orvanpc run` of a DOS command
// line on a machine folder with the programs' stubs in C:\, a key script, and the screen and
// event records it leaves.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "tests/support/machine.h"

namespace start_test {

using testing_support::Outcome;
using testing_support::Screen;

// Sections added to the default machine.toml.
extern const char* const RB4;          // RB4 loaded under interrupt 124
extern const char* const NETWARE;      // a NetWare shell
std::string machine(const std::string& more, bool mono = false);

class Scenario : public ::testing::Test {
protected:
    explicit Scenario(const std::string& toml) : m(toml) {}
    void SetUp() override { m.stubs("C:\\", {"COMMAND", "START", "PRIMER", "PARMSHOW", "VLXROPTS"}); }

    testing_support::TestMachine m;
};

}  // namespace start_test
