// START, PRIMER and the stand-ins run as an operator runs them: `orvanpc run` of a DOS command
// line on a machine folder with the programs' stubs in C:\, a key script, and the screen and
// event records it leaves.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace start_test {

// Sections added to the default machine.toml.
extern const char* const RB4;          // RB4 loaded under interrupt 124
extern const char* const NETWARE;      // a NetWare shell
std::string machine(const std::string& more, bool mono = false);

struct Outcome {
    int status = -1;
    std::string out, err;
    std::vector<std::string> screens;  // each 25 rows joined by newlines; the last is at the end
    std::vector<std::string> events;
    std::string last_screen() const { return screens.empty() ? "" : screens.back(); }
    bool has_event(const std::string& e) const;
    // The events that start with prefix, in order.
    std::vector<std::string> events_starting(const std::string& prefix) const;
};

class Scenario : public ::testing::Test {
protected:
    explicit Scenario(const std::string& toml) : m(toml) {}
    void SetUp() override;
    // Runs LINE through the command interpreter with the keys of a key script.
    Outcome run(const std::string& line, const std::string& keys = "");
    std::string host(const std::string& rel) const { return m.drive_c() + "/" + rel; }

    testing_support::TestMachine m;
};

bool contains(const std::string& text, const std::string& part);

}  // namespace start_test
