// A booted machine with the stand-ins' stubs in C:\KIT, on which a test runs them as a DOS
// program would (exec through int 21h) and looks at what they leave: files (m.read("ORVAN/X"),
// by their path on C:), memory, the screen.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "tests/support/machine.h"

namespace outside_test {

using testing_support::config_with;

class StandInTest : public ::testing::Test {
protected:
    explicit StandInTest(const std::string& toml = "") : m(toml) {}
    void SetUp() override;

    // Runs C:\KIT\<program file> with the command tail, `dir` (on C:) being the current
    // directory; returns its error level.
    int run(const std::string& program, const std::string& tail, const std::string& dir = "\\");
    // The exit type of the last program run (3: it stayed resident).
    int exit_type();

    // The screen as one text, rows joined by newlines.
    std::string screen() const;
    // The paragraphs a program could allocate now.
    uint16_t free_paragraphs();
    // The interrupt vector table as 256 far pointers.
    std::vector<pc::FarPtr> vectors();

    pc::Memory& mem() { return pc::machine().mem; }

    testing_support::TestMachine m;
    int exit_type_ = 0;  // DOS tells the end of a child once (4Dh): run() keeps it
};

}  // namespace outside_test
