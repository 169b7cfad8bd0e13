// A booted machine for the disk library's tests, attached in this process: the program-wide
// variables start afresh with colour pairs of their own, keys come from a queue, and the screen
// (its text and its attributes) is recorded before each key is delivered, as the operator saw it.
//
// The machine: C: (label HARDDISK) holding THERE.DAT; two floppy drives, A: with a 360K diskette
// labelled ORVANSYS001, write-protected, holding GOOD.DAT, PGMS\A.EXE, PGMS\B.DAT, PGMS\SUB\ and
// the damaged BAD.DAT; B: empty; D: without a label. With a server (NetwareDisk), a NetWare shell and two volumes.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "tests/support/machine.h"

namespace disklib_test {

// The colour pairs of the tests: screen 7 on 1, message 15 on 4.
constexpr int SCREEN_ATTRIBUTE = 0x17, MESSAGE_ATTRIBUTE = 0x4F;

class RecordingConsole : public pc::LocalConsole {
public:
    std::vector<std::vector<std::string>> screens;     // 25 rows each, trailing blanks removed
    std::vector<std::vector<std::string>> attributes;  // 25 rows of 160 hex digits each
    // Diskettes (host paths) put into A: just before the n-th key (from 0) is delivered, as an
    // operator puts one in before pressing Enter.
    std::map<size_t, std::string> inserts;
    // Runs at every change of the screen while the program works (the operator watching it).
    std::function<void()> watching;
    bool wait_key() override;
    void screen_changed() override;
};

class DiskTest : public ::testing::Test {
protected:
    explicit DiskTest(const std::string& more = "");
    void SetUp() override;

    // Keys for the program to read, by name ("ENTER", "F1") or a single character ("X").
    void keys(const std::vector<std::string>& names);
    // Keys put into the BIOS buffer at once, as if typed ahead.
    void type_ahead(const std::vector<std::string>& names);
    int keys_left() const { return int(console->keys.size()); }
    // Row 1-25 now, trailing blanks removed; the attribute byte of a row and column (1-80).
    std::string row(int n) const;
    int attribute(int row, int column) const;
    // The same before the n-th key (from 0) was delivered.
    std::string row_before_key(size_t n, int row) const;
    int attribute_before_key(size_t n, int row, int column) const;
    int beeps() const;
    std::string screen() const;
    bool has_event(const std::string& line) const;

    testing_support::TestMachine m;
    RecordingConsole* console = nullptr;
};

// With a NetWare shell and a server folder "server": volume 0 SYS (40000 blocks, 5000 free
// directory entries) holding ORVAN\ORVMENU$.QX2, ORVAN\LOCKED\ and PUBLIC\ORVAN.BAT, volume 1 DATA
// (3000 blocks, 40 free entries); rights SYS:\ORVAN 255, SYS:\ORVAN\LOCKED 254.
class NetwareDisk : public DiskTest {
protected:
    NetwareDisk();
    void SetUp() override;
    // The server folder's files, written before the machine boots.
    virtual void write_server();
};

}  // namespace disklib_test
