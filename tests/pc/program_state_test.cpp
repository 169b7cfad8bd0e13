// A program's own DOS state (its searches, record locks, memory blocks, logical records, the shell's
// error mode) starts afresh with every program attached to a machine, also when one host process
// attaches several in turn, as these tests do.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "pc/dos/services.h"
#include "pc/machine.h"
#include "tests/support/dos_calls.h"
#include "tests/support/machine.h"

using namespace testing_support;

namespace {

using namespace dos_calls;

constexpr size_t FIND_RECORD = 43;
constexpr uint8_t NO_MORE_FILES = 18;
constexpr uint8_t NOT_LOGGED = 0xFF;

using FindRecord = std::array<uint8_t, FIND_RECORD>;

std::string with_shell() { return pc::default_config_text() + "\n[netware]\nshell = true\n"; }

// The first entry of pattern, with the transfer area at DS:DTA_AT; the search's record.
FindRecord find_first(const std::string& pattern) {
    set_dta();
    pc::Regs r = named(0x4E00, pattern);
    EXPECT_FALSE(r.carry()) << pattern;
    FindRecord record{};
    mem().read(pc::DATA_SEGMENT, DTA_AT, record.data(), record.size());
    return record;
}

// 4Fh with record at the transfer area, as a program puts back a record it kept.
pc::Regs find_next(const FindRecord& record) {
    set_dta();
    mem().write(pc::DATA_SEGMENT, DTA_AT, record.data(), record.size());
    pc::Regs r;
    r.ax = 0x4F00;
    return dos(r);
}

// DDh: sets the shell's error mode; AL the mode before.
uint8_t set_error_mode(uint8_t mode) {
    pc::Regs r;
    r.ax = 0xDD00;
    r.dx = mode;
    return dos(r).al();
}

uint16_t open_read_write(const std::string& name) {
    pc::Regs r = named(0x3D02, name);
    EXPECT_FALSE(r.carry()) << name;
    return r.ax;
}

// 5Ch AL=0 on bytes 0-9 of handle h.
pc::Regs lock_start(uint16_t h) {
    pc::Regs r;
    r.ax = 0x5C00;
    r.bx = h;
    r.di = 10;
    return dos(r);
}

// 48h of 100h paragraphs: the block's segment.
uint16_t allocate() {
    pc::Regs r;
    r.ax = 0x4800;
    r.bx = 0x100;
    r = dos(r);
    EXPECT_FALSE(r.carry());
    return r.ax;
}

// D0h (log, AL=0) or D4h (clear) of a logical record; AL of the answer.
uint8_t record_call(uint8_t function, const std::string& name) {
    mem().write8(pc::DATA_SEGMENT, NAME_AT, uint8_t(name.size()));
    mem().write(pc::DATA_SEGMENT, NAME_AT + 1, name.data(), name.size());
    pc::Regs r;
    r.ax = uint16_t(function << 8);
    r.ds = pc::DATA_SEGMENT;
    r.dx = NAME_AT;
    return dos(r).al();
}

void attach_next_program(const TestMachine& m) {
    pc::attach(m.path("state"), std::make_unique<pc::LocalConsole>(), 0);
}

}  // namespace

TEST(ProgramState, TheNextMachinesProgramSeesNothingOfTheLast) {
    FindRecord first_search;
    {
        TestMachine first(with_shell());
        for (const char* f : {"ONE.DAT", "TWO.DAT", "THREE.DAT"}) write_file(first.drive_c() + "/W/" + f, "x");
        first.boot_here();
        first_search = find_first("C:\\W\\*.DAT");
        EXPECT_EQ(set_error_mode(1), 0);
    }
    TestMachine second(with_shell());
    for (const char* f : {"ONE.DAT", "TWO.DAT"}) write_file(second.drive_c() + "/W/" + f, "x");
    second.boot_here();
    EXPECT_EQ(error_of(find_next(first_search)), NO_MORE_FILES) << "the last machine's search went on here";
    EXPECT_EQ(set_error_mode(2), 0) << "this program starts with error mode 0";
}

TEST(ProgramState, AProgramAttachedAfterAnotherOnTheSameBootStartsAfresh) {
    TestMachine m(with_shell());
    for (const char* f : {"ONE.DAT", "TWO.DAT", "THREE.DAT"}) write_file(m.drive_c() + "/W/" + f, "x");
    write_file(m.drive_c() + "/DATA.DAT", std::string(100, 'd'));
    m.boot_here();

    FindRecord search = find_first("C:\\W\\*.DAT");
    uint16_t block = allocate();
    EXPECT_EQ(record_call(0xD0, "C:\\DATA.DAT"), 0);
    EXPECT_EQ(set_error_mode(1), 0);
    ASSERT_EQ(error_of(lock_start(open_read_write("C:\\DATA.DAT"))), 0);

    // The program ends without closing or freeing anything, and the next one starts.
    attach_next_program(m);
    EXPECT_EQ(error_of(find_next(search)), NO_MORE_FILES) << "the last program's search went on here";
    EXPECT_EQ(allocate(), block) << "the last program's block is still taken";
    EXPECT_EQ(record_call(0xD4, "C:\\DATA.DAT"), NOT_LOGGED) << "the last program's logical record is logged here";
    EXPECT_EQ(set_error_mode(2), 0) << "the last program's error mode is this one's";
    EXPECT_EQ(error_of(lock_start(open_read_write("C:\\DATA.DAT"))), 0) << "the last program's lock outlived it";
}
