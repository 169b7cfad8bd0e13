// Malformed request and reply buffers of E2h, and requests beyond the shell's limits: each gets a
// completion code, writes no reply and maps nothing.
#include <gtest/gtest.h>

#include "tests/netware/netware_fixture.h"

using namespace netware_test;

namespace {

std::vector<uint8_t> map_request(uint16_t length, uint8_t path_length, const std::string& path = "SYS:\\ORVAN") {
    std::vector<uint8_t> r(300, 0);
    r[0] = uint8_t(length);
    r[1] = uint8_t(length >> 8);
    r[2] = 0x12;
    r[4] = 'M';
    r[5] = path_length;
    std::copy(path.begin(), path.end(), r.begin() + 6);
    return r;
}

}  // namespace

using BadRequests = NetwareTest;

TEST_F(BadRequests, AMalformedBufferGetsFFhAndChangesNothing) {
    struct Case {
        const char* what;
        std::vector<uint8_t> request;
        uint16_t reply_length;
        std::string event;
    } cases[] = {
        {"a request length of 0", map_request(0, 10), 2, "netware bad-request"},
        {"a request length beyond the shell's packets", map_request(600, 10), 2, "netware bad-request"},
        {"a request length of FFFFh", map_request(0xFFFF, 10), 2, "netware bad-request"},
        {"a path longer than the request", map_request(12, 10), 2, "netware bad-request 12h"},
        {"a path length of 255 in a request of 84", map_request(84, 255), 2, "netware bad-request 12h"},
        {"a request without its drive letter", map_request(2, 10), 2, "netware bad-request 12h"},
        {"a reply too short for the handle and rights", map_request(84, 10), 1, "netware bad-request 12h"},
        {"a reply length of 0", map_request(84, 10), 0, "netware bad-request 12h"},
        {"rights without the path length", {2, 0, 0x03, 1}, 1, "netware bad-request 03h"},
        {"rights with a path longer than the request", {6, 0, 0x03, 1, 60, '\\', 'X', 'Y'}, 1,
         "netware bad-request 03h"},
        {"rights without room for the mask", {4, 0, 0x03, 1, 1, '\\'}, 0, "netware bad-request 03h"},
        {"volume info without a handle", {1, 0, 0x15}, 0x0201, "netware bad-request 15h"},
        {"volume info with a reply of 10", {4, 0, 0x15, 1, 0, 0}, 10, "netware bad-request 15h"},
    };
    ASSERT_EQ(map('N', "SYS:\\PUBLIC").code, 0);  // handle 1, for the requests that name one
    for (const Case& c : cases) {
        console->events.clear();
        Answer a = e2(c.request, c.reply_length, 40);
        EXPECT_EQ(a.code, 0xFF) << c.what;
        EXPECT_EQ(a.reply, std::vector<uint8_t>(38, 0)) << c.what;
        EXPECT_EQ(netware_events(), std::vector<std::string>{c.event}) << c.what;
    }
    EXPECT_EQ(handle_of('M'), 0);
    EXPECT_EQ(dos_type("M:\\ORVAN\\ORVMENU$.QX2"), "error 3");
}

TEST_F(BadRequests, BuffersThatRunPastTheEndOfTheirSegmentAreRefused) {
    pc::Memory& mem = pc::machine().mem;
    std::vector<uint8_t> request = map_request(84, 10);
    // the request's last bytes would wrap to the segment's start
    mem.write(pc::DATA_SEGMENT, 0xFFE0, request.data(), 0x20);
    mem.write(pc::DATA_SEGMENT, 0x7000, std::vector<uint8_t>{2, 0, 0, 0}.data(), 4);
    pc::Regs r;
    r.ax = 0xE200;
    r.ds = r.es = pc::DATA_SEGMENT;
    r.si = 0xFFE0;
    r.di = 0x7000;
    EXPECT_EQ(call(r).al(), 0xFF);

    // a reply at the segment's last byte
    mem.write(pc::DATA_SEGMENT, 0x6000, request.data(), request.size());
    mem.write16(pc::DATA_SEGMENT, 0xFFFE, 2);
    r.si = 0x6000;
    r.di = 0xFFFE;
    EXPECT_EQ(call(r).al(), 0xFF);
    EXPECT_EQ(mem.read8(pc::DATA_SEGMENT, 0x0000), 0) << "nothing written at the wrapped offset";

    // DAh's reply likewise
    r.ax = 0xDA00;
    r.dx = 0;
    r.di = 0xFFF0;
    EXPECT_EQ(call(r).al(), 0xFF);
    EXPECT_EQ(handle_of('M'), 0);
}

TEST_F(BadRequests, LimitsOfPathsAndSubfunctions) {
    ASSERT_EQ(map('M', "SYS:\\ORVAN").code, 0);
    uint8_t handle = handle_of('M');
    // a path of 255 characters names no directory there is
    std::string longest;
    while (longest.size() < 255) longest += "\\A";
    longest.resize(255);
    EXPECT_EQ(rights(handle, longest).code, 0x9C);
    // nor does one that grows beyond 255 from the handle's directory
    std::string relative;
    while (relative.size() + 6 < 255) relative += "A\\";
    EXPECT_EQ(rights(handle, relative).code, 0x9C);
    // a zero byte is no character of a path
    EXPECT_EQ(rights(handle, std::string("LOCK\0ED", 7)).code, 0x9C);

    console->events.clear();
    Answer a = e2({4, 0, 0x14, handle, 0, 0}, 2, 8);  // a subfunction the shell does not serve
    EXPECT_EQ(a.code, 0xFF);
    EXPECT_EQ(a.reply, std::vector<uint8_t>(6, 0));
    EXPECT_EQ(handle_of('M'), handle) << "M: is still mapped";
}
