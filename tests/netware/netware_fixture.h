// A workstation with a NetWare shell and a server folder, and the shell calls the tests make the
// way a DOS program makes them: request and reply buffers in its data segment, results in the
// registers.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "tests/support/harness.h"
#include "tests/support/machine.h"

namespace netware_test {

// A server folder with two volumes:
//   SYS   (folder SYS, 20000 blocks, 5000 free directory entries) holding ORVAN\ORVMENU$.QX2,
//         ORVAN\DATA0\ORVAN.DAT, ORVAN\LOCKED\SUB and PUBLIC\ORVAN.BAT
//   VOL1  (folder vol1, 3000 blocks, 40 free directory entries, 36h answers "invalid drive")
//         holding ORVAN\DATA1\ORVAN.DAT
// and rights: SYS:\ORVAN 255, SYS:\ORVAN\LOCKED 31, VOL1:\ORVAN\DATA1 254.
void write_server(const std::string& folder);
std::string server_toml();

// machine.toml with a shell and the server folder named (relative to the machine folder).
std::string machine_with_server(const std::string& server);

// What E2h or DAh gave: AL, and the reply bytes after the reply's length word.
struct Answer {
    uint8_t code = 0;
    std::vector<uint8_t> reply;
};

class NetwareTest : public ::testing::Test {
protected:
    // more: tables added to machine.toml
    explicit NetwareTest(const std::string& more = "") : m(machine_with_server("server") + more) {}
    void SetUp() override;

    std::string server(const std::string& rel) const { return m.path("server/" + rel); }

    pc::Regs call(pc::Regs r);
    // E2h with the request bytes as given (length word first) and a zero-filled reply buffer of
    // reply_size bytes whose length word is reply_length.
    Answer e2(const std::vector<uint8_t>& request, uint16_t reply_length, size_t reply_size);
    // The requests as the kit builds them: NET.MAP (12h or 13h, length word 84, an 86-byte
    // buffer, reply length 2), NET.RIGHTS (03h, reply length 1), NET.VOLINFO (15h, reply 01h 02h).
    Answer map(char letter, const std::string& path, uint8_t base = 0, uint8_t subfunction = 0x12);
    Answer rights(uint8_t handle, const std::string& path);
    Answer volume_info(uint8_t handle);
    // DAh for a volume number, with a 64-byte reply buffer.
    Answer volume_statistics(uint8_t number);
    // E9h: AL the handle, AH the status.
    pc::Regs directory_handle(uint16_t drive_index);
    uint8_t handle_of(char letter) { return directory_handle(uint16_t(letter - 'A')).al(); }

    // DOS: a file's bytes (3Dh, 3Fh, 3Eh), or "error N".
    std::string dos_type(const std::string& name);
    // DOS: creates a file holding text; 0 or DOS's error code.
    uint16_t dos_write(const std::string& name, const std::string& text);
    // 36h for a drive letter.
    pc::Regs free_space(char letter);

    std::vector<std::string> netware_events() const;

    testing_support::TestMachine m;
    pc::LocalConsole* console = nullptr;
};

}  // namespace netware_test
