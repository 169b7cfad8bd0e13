// Effective directory rights (E2h 03h): those the server gives a directory, inherited by what lies
// below it, every right where none are given.
#include <gtest/gtest.h>

#include "tests/netware/netware_fixture.h"

using namespace netware_test;

using Rights = NetwareTest;

// The search goes from the directory itself upwards and stops at the first entry. For
// \ORVAN\LOCKED\SUB that is LOCKED with 31, before ORVAN with 255 is reached. Rights do not pass
// upwards: DATA1's 254 leaves VOL1:\ORVAN at 255.
TEST_F(Rights, ADirectoryHasItsOwnRightsOrThoseOfItsNearestParent) {
    ASSERT_EQ(map('M', "SYS:\\ORVAN").code, 0);
    ASSERT_EQ(map('N', "VOL1:\\ORVAN").code, 0);
    uint8_t m_handle = handle_of('M'), n_handle = handle_of('N');
    console->events.clear();
    // The event names the directory by the drive of the handle, but by its volume when the request
    // names one, even if the handle sent with it is on another volume.
    struct Case {
        uint8_t handle;
        std::string path;
        uint8_t mask;
        std::string event;
    } cases[] = {
        {m_handle, "\\ORVAN\\", 255, "netware rights M:\\ORVAN 255"},  // as NET.RIGHTS asks for M:\ORVAN\ .
        {m_handle, "", 255, "netware rights M:\\ORVAN 255"},           // the handle's own directory
        {m_handle, "LOCKED", 31, "netware rights M:\\ORVAN\\LOCKED 31"},
        {m_handle, "\\ORVAN\\LOCKED\\SUB", 31, "netware rights M:\\ORVAN\\LOCKED\\SUB 31"},  // inherited
        {m_handle, "\\", 255, "netware rights M:\\ 255"},              // none given: every right
        {n_handle, "\\ORVAN\\DATA1\\", 254, "netware rights N:\\ORVAN\\DATA1 254"},
        {m_handle, "VOL1:\\ORVAN\\DATA1", 254, "netware rights VOL1:\\ORVAN\\DATA1 254"},
        {n_handle, "\\ORVAN", 255, "netware rights N:\\ORVAN 255"},    // the parent keeps its own
    };
    for (const Case& c : cases) {
        console->events.clear();
        Answer a = rights(c.handle, c.path);
        EXPECT_EQ(a.code, 0) << c.path;
        EXPECT_EQ(a.reply[0], c.mask) << c.path;  // byte 3 of the reply
        EXPECT_EQ(netware_events(), std::vector<std::string>{c.event});
    }
}

// The event keeps the path as it was sent and gives the code in decimal, so 0x9C appears as 156. A
// handle that belongs to a drive is shown by its letter; one that is not in use is shown by its
// number. Handle 0 is what a drive without a mapping reports, so it names no directory.
TEST_F(Rights, APathOrHandleTheServerCannotAnswerGetsTheCompletionCode) {
    ASSERT_EQ(map('M', "SYS:\\ORVAN").code, 0);
    uint8_t m_handle = handle_of('M');
    console->events.clear();
    struct Case {
        uint8_t handle;
        std::string path;
        uint8_t code;
        std::string event;
    } cases[] = {
        {m_handle, "\\NOPE\\", 0x9C, "netware rights-failed M: \\NOPE\\ 156"},
        {m_handle, "ORVMENU$.QX2", 0x9C, "netware rights-failed M: ORVMENU$.QX2 156"},  // a file
        {m_handle, "..\\..", 0x9C, "netware rights-failed M: ..\\.. 156"},
        {m_handle, "DATA:\\X", 0x98, "netware rights-failed M: DATA:\\X 152"},
        {0, "\\ORVAN", 0x9B, "netware rights-failed handle 0 \\ORVAN 155"},
        {99, "\\ORVAN", 0x9B, "netware rights-failed handle 99 \\ORVAN 155"},
    };
    for (const Case& c : cases) {
        console->events.clear();
        Answer a = rights(c.handle, c.path);
        EXPECT_EQ(a.code, c.code) << c.path;
        // All six bytes must be zero, although the request offers room for one: neither a mask nor
        // anything behind it may be written.
        EXPECT_EQ(a.reply, std::vector<uint8_t>(6, 0)) << c.path;
        EXPECT_EQ(netware_events(), std::vector<std::string>{c.event});
    }
}

// Byte 0 of the reply is the handle and byte 1 the rights. SUB has no entry of its own, so the
// mapping must reply the 31 of LOCKED, by the same inheritance as a rights request.
TEST_F(Rights, AMappingRepliesTheRightsOfItsDirectory) {
    EXPECT_EQ(map('M', "SYS:\\ORVAN\\LOCKED\\SUB").reply[1], 31);
    EXPECT_EQ(map('N', "VOL1:\\ORVAN\\DATA1").reply[1], 254);
}
