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

// The outcome of a call: the registers, and the DOS error code when the carry flag is set.
struct Result {
    pc::Regs r;
    bool ok() const { return !r.carry(); }
    uint16_t error() const { return r.carry() ? r.ax : 0; }
};

struct Found {
    std::string name;
    uint8_t attr = 0;
    uint16_t time = 0, date = 0;
    uint32_t size = 0;
};

using testing_support::config_with;

class DosTest : public ::testing::Test {
protected:
    explicit DosTest(const std::string& toml = "") : m(toml) {}
    void SetUp() override;

    std::string host(const std::string& rel) const { return m.drive_c() + "/" + rel; }

    Result call(pc::Regs r);
    // AX = ax, DS:DX at name, CX = cx.
    Result named(uint16_t ax, const std::string& name, uint16_t cx = 0);

    Result create(const std::string& name, uint16_t attributes = 0) { return named(0x3C00, name, attributes); }
    Result open(const std::string& name, uint8_t mode) { return named(uint16_t(0x3D00 | mode), name); }
    // 56h: DS:DX the old name, ES:DI the new.
    Result rename(const std::string& from, const std::string& to);
    Result close(uint16_t h);
    Result write(uint16_t h, const std::string& bytes);
    Result read(uint16_t h, uint16_t n, std::string* into = nullptr);
    Result seek(uint16_t h, uint8_t origin, int32_t offset);
    // A file with these bytes, written through DOS.
    void make_file(const std::string& name, const std::string& bytes);
    uint8_t attributes_of(const std::string& name);

    // Find first and next with the record at DS:DTA_AT.
    Result find_first(const std::string& pattern, uint16_t mask);
    Result find_next();
    Found found();
    // Every name a search finds, in order.
    std::vector<std::string> find_all(const std::string& pattern, uint16_t mask);

    pc::Memory& mem() { return pc::machine().mem; }

    testing_support::TestMachine m;
    pc::LocalConsole* console = nullptr;
};

// A program's int 24h handler: records each device code and gives the answer.
struct CriticalRecorder {
    std::vector<int> codes;
    uint8_t answer = 3;  // fail
    void install();
};

}  // namespace dos_test
