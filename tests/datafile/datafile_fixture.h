// A booted machine with a data directory C:\DATA\ and the data-file access reset, as a program
// finds it at its start; helpers that write and read ORVAN.DAT on the host behind the access.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/machine.h"

namespace datafile_test {

// A 320-byte record whose bytes 10-320 come from fill (bytes 1-9 are the access's).
std::string record_of(const std::string& fill);
// The record as the access writes it: scrambled with key (0 leaves a deleted record as it is).
std::string scrambled(std::string record, uint8_t key);
// The run-time error number f raises, 0 when it raises none.
int error_of(const std::function<void()>& f);

class DataFileTest : public ::testing::Test {
protected:
    explicit DataFileTest(const std::string& toml = "") : m(toml) {}
    void SetUp() override;
    void TearDown() override;

    // FILE.ACCESS with lib.FILE_OP = op.
    void access(int16_t op);
    // The host file behind C:\DATA\ORVAN.DAT.
    std::string host_file() const { return m.drive_c() + "/DATA/ORVAN.DAT"; }
    void write_disk(const std::vector<std::string>& records);
    std::string disk() const;
    std::string disk_record(int n) const;  // "" beyond the end

    testing_support::TestMachine m;
    pc::LocalConsole* console = nullptr;
};

}  // namespace datafile_test
