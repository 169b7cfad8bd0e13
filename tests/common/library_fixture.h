// A booted machine for the library's tests, attached in this process: the program-wide variables
// start afresh, keys come from a queue, and the screen is read as an operator sees it.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/machine.h"
#include "tests/support/machine.h"

namespace library_test {

// The default machine.toml with more added at its end (a [rb4] section, [netware], ...).
std::string machine_with(const std::string& more);
// The default machine with a monochrome display.
std::string mono_machine(const std::string& more = "");
extern const char* const RB4_AT_124;  // RB4 loaded under interrupt 124

// Keys from a queue, like pc::LocalConsole, and the screen as it was before each key was delivered.
class RecordingConsole : public pc::LocalConsole {
public:
    std::vector<std::string> screens;
    std::vector<std::vector<std::string>> attributes;  // 25 rows of 160 hex digits each
    std::vector<int> cursors;  // the BIOS cursor type: start scan line (bit 5: hidden) * 256 + end
    bool wait_key() override;
};

class LibraryTest : public ::testing::Test {
protected:
    explicit LibraryTest(const std::string& toml = "") : m(toml) {}
    void SetUp() override;
    void TearDown() override;

    // Keys for the program to read, by name ("ENTER", "F1") or as the characters of a text.
    void keys(const std::vector<std::string>& names);
    void typed(const std::string& text);
    // Keys put into the BIOS buffer at once, as if typed ahead.
    void type_ahead(const std::vector<std::string>& names);
    int keys_left() const { return int(console->keys.size()); }

    // Row 1-25 of the screen, trailing blanks removed; its attribute byte at a column (1-80).
    std::string row(int n);
    int attribute(int row, int column);
    std::string screen();
    int beeps() const;
    std::string host(const std::string& rel) const { return m.drive_c() + "/" + rel; }

    // The screen before the n-th key (from 0) was delivered.
    std::string screen_before_key(size_t n) const;
    int attribute_before_key(size_t n, int row, int column) const;

    testing_support::TestMachine m;
    RecordingConsole* console = nullptr;
};

}  // namespace library_test
