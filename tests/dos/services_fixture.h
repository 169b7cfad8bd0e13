// A booted machine and the int 21h calls the file service tests make, the way a DOS program makes
// them: names and buffers in the program's data segment, results in the registers.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "tests/support/dos_calls.h"
#include "tests/support/machine.h"

namespace dos_test {

// Where the calls put their names and buffers in the data segment.
using dos_calls::BUFFER_AT;
using dos_calls::DTA_AT;
using dos_calls::NAME2_AT;
using dos_calls::NAME_AT;

using dos_calls::Found;
using dos_calls::Result;

using testing_support::config_with;

class DosTest : public ::testing::Test, protected dos_calls::Calls {
protected:
    explicit DosTest(const std::string& toml = "") : m(toml) {}
    void SetUp() override;

    std::string host(const std::string& rel) const { return m.drive_c() + "/" + rel; }

    // A file with these bytes, written through DOS.
    void make_file(const std::string& name, const std::string& bytes);
    uint8_t attributes_of(const std::string& name);

    // Every name a search finds, in order.
    std::vector<std::string> find_all(const std::string& pattern, uint16_t mask);

    pc::Memory& mem() { return pc::machine().mem; }

    testing_support::TestMachine m;
    pc::LocalConsole* console = nullptr;
};

using dos_calls::CriticalRecorder;

}  // namespace dos_test
