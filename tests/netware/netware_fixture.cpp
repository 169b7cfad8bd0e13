/*
 * Builds a small server folder, boots a machine attached to it and makes shell and DOS calls from
 * the test's own process. The E2h wrappers lay out a request as bytes and pass it to e2, which
 * puts it in the data segment, raises int 21h and reads the reply back. Calls that need no request
 * load registers directly. The wrappers share two fixed buffers, so an answer is copied out before
 * the next call overwrites it.
 */
#include "tests/netware/netware_fixture.h"

#include <filesystem>

#include "tests/support/dos_calls.h"

namespace netware_test {

using pc::DATA_SEGMENT;
using testing_support::write_file;

namespace {

// A request may fill 1000h bytes before it runs into the reply buffer, which is written after it.
constexpr uint16_t REQUEST_AT = 0x2000;
constexpr uint16_t REPLY_AT = 0x3000;

pc::Memory& mem() { return pc::machine().mem; }

}  // namespace

// Single-quoted TOML keys take backslashes literally. The folder key must match the lower-case
// vol1 that write_server creates.
std::string server_toml() {
    return R"([[volume]]
name = "SYS"
blocks = 20000
free_directory_entries = 5000

[[volume]]
name = "VOL1"
folder = "vol1"
blocks = 3000
free_directory_entries = 40
free_space = "invalid drive"

[rights]
'SYS:\ORVAN' = 255
'SYS:\ORVAN\LOCKED' = 31
'VOL1:\ORVAN\DATA1' = 254
)";
}

void write_server(const std::string& folder) {
    write_file(folder + "/server.toml", server_toml());
    write_file(folder + "/SYS/ORVAN/ORVMENU$.QX2", "old menu");
    write_file(folder + "/SYS/ORVAN/DATA0/ORVAN.DAT", "data 0");
    write_file(folder + "/SYS/PUBLIC/ORVAN.BAT", "public batch");
    std::filesystem::create_directories(folder + "/SYS/ORVAN/LOCKED/SUB");
    write_file(folder + "/vol1/ORVAN/DATA1/ORVAN.DAT", "data 1");
}

std::string machine_with_server(const std::string& server) {
    return testing_support::config_with("", "", "\n[netware]\nshell = true\nserver = \"" + server + "\"\n");
}

void NetwareTest::SetUp() {
    write_server(m.path("server"));
    console = &m.boot_here();
}

pc::Regs NetwareTest::call(pc::Regs r) {
    pc::intr(0x21, r);
    return r;
}

// reply_size counts the length word, so it must be at least 2. It is independent of reply_length,
// which lets a test announce a length that differs from the buffer read back. Zeroing the buffer
// on each call means a refused request shows as zeros, not as an earlier reply.
Answer NetwareTest::e2(const std::vector<uint8_t>& request, uint16_t reply_length, size_t reply_size) {
    mem().write(DATA_SEGMENT, REQUEST_AT, request.data(), request.size());
    std::vector<uint8_t> reply(reply_size, 0);
    reply[0] = uint8_t(reply_length);
    reply[1] = uint8_t(reply_length >> 8);
    mem().write(DATA_SEGMENT, REPLY_AT, reply.data(), reply.size());
    pc::Regs r;
    r.ax = 0xE200;
    r.ds = r.es = DATA_SEGMENT;
    r.si = REQUEST_AT;
    r.di = REPLY_AT;
    r = call(r);
    mem().read(DATA_SEGMENT, REPLY_AT, reply.data(), reply.size());
    return {r.al(), std::vector<uint8_t>(reply.begin() + 2, reply.end())};
}

Answer NetwareTest::map(char letter, const std::string& path, uint8_t base, uint8_t subfunction) {
    // 84 counts the bytes after the length word, hence the 86 below; a path over 80 characters
    // lengthens the buffer but not this count.
    std::vector<uint8_t> request = {84, 0, subfunction, base, uint8_t(letter), uint8_t(path.size())};
    request.insert(request.end(), path.begin(), path.end());
    request.resize(std::max<size_t>(request.size(), 86), 0);
    return e2(request, 2, 8);
}

Answer NetwareTest::rights(uint8_t handle, const std::string& path) {
    // The 3 are subfunction, handle and path length: a 255-character path gives 258, sent as 02h
    // 01h.
    size_t length = path.size() + 3;
    std::vector<uint8_t> request = {uint8_t(length), uint8_t(length >> 8), 0x03, handle, uint8_t(path.size())};
    request.insert(request.end(), path.begin(), path.end());
    request.resize(std::max<size_t>(request.size(), 80), 0);
    return e2(request, 1, 8);
}

Answer NetwareTest::volume_info(uint8_t handle) { return e2({4, 0, 0x15, handle}, 0x0201, 66); }

Answer NetwareTest::volume_statistics(uint8_t number) {
    // DAh's reply has no length word, so all 64 bytes are returned.
    std::vector<uint8_t> reply(64, 0);
    mem().write(DATA_SEGMENT, REPLY_AT, reply.data(), reply.size());
    pc::Regs r;
    r.ax = 0xDA00;
    r.dx = number;
    r.es = DATA_SEGMENT;
    r.di = REPLY_AT;
    r = call(r);
    mem().read(DATA_SEGMENT, REPLY_AT, reply.data(), reply.size());
    return {r.al(), reply};
}

pc::Regs NetwareTest::directory_handle(uint16_t drive_index) {
    pc::Regs r;
    r.ax = 0xE900;
    r.dx = drive_index;
    return call(r);
}

std::string NetwareTest::dos_type(const std::string& name) {
    dos_calls::Calls dos;
    dos_calls::Result opened = dos.open(name, 0);
    if (!opened.ok()) return "error " + std::to_string(opened.error());
    std::string bytes;
    dos_calls::Result got = dos.read(opened.r.ax, 4096, &bytes);
    // Closed before the result is checked, so a failed read leaves no handle open.
    dos.close(opened.r.ax);
    return got.ok() ? bytes : "error " + std::to_string(got.error());
}

uint16_t NetwareTest::dos_write(const std::string& name, const std::string& text) {
    dos_calls::Calls dos;
    dos_calls::Result made = dos.create(name);
    if (!made.ok()) return made.error();
    dos_calls::Result put = dos.write(made.r.ax, text);
    dos.close(made.r.ax);
    return put.error();
}

pc::Regs NetwareTest::free_space(char letter) {
    pc::Regs r;
    r.ax = 0x3600;
    // 36h counts drives from 1, with 0 the default drive: M is 13 here but index 12 for E9h.
    r.dx = uint16_t(letter - 'A' + 1);
    return call(r);
}

std::vector<std::string> NetwareTest::netware_events() const {
    std::vector<std::string> out;
    for (const std::string& e : console->events)
        if (e.rfind("netware", 0) == 0) out.push_back(e);
    return out;
}

}  // namespace netware_test
