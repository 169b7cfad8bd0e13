// Device errors through int 24h: what a program's own handler is told, and DOS's own prompt with
// its answers when the program installs none.
#include <gtest/gtest.h>

#include "pc/dos/critical.h"
#include "tests/bios/bios_fixture.h"

using namespace bios_test;
using testing_support::screen_rows;
using testing_support::TestMachine;

namespace {

pc::Status device_error(int code, bool writing) { return pc::Status::device_error(code, writing); }

}  // namespace

TEST(DefaultHandler, ShowsDosTextAndTakesTheAnswer) {
    // Drives count from 0 for A. The keys mix both cases of letter, and i is accepted although the
    // prompt does not list it.
    struct Case {
        int drive, code;
        bool writing;
        const char* key;
        pc::CriticalAnswer answer;
        const char* message;
    } cases[] = {
        {0, pc::deverr::NOT_READY, false, "r", pc::CriticalAnswer::retry, "Not ready error reading drive A"},
        {1, pc::deverr::WRITE_PROTECT, true, "F", pc::CriticalAnswer::fail, "Write protect error writing drive B"},
        {0, pc::deverr::DATA_ERROR, false, "i", pc::CriticalAnswer::ignore, "Data error reading drive A"},
        {0, pc::deverr::READ_FAULT, false, "R", pc::CriticalAnswer::retry, "Read fault error reading drive A"},
        {0, pc::deverr::WRITE_FAULT, true, "f", pc::CriticalAnswer::fail, "Write fault error writing drive A"},
        {0, pc::deverr::SECTOR_NOT_FOUND, false, "f", pc::CriticalAnswer::fail,
         "Sector not found error reading drive A"},
        {2, pc::deverr::GENERAL_FAILURE, false, "f", pc::CriticalAnswer::fail, "General failure reading drive C"},
        {0, 6, false, "f", pc::CriticalAnswer::fail, "Seek error reading drive A"},
    };
    for (const Case& c : cases) {
        TestMachine m;
        auto& con = m.boot_here();
        // The character leaves the cursor in the middle of row 0, so the message on row 1 shows
        // that the handler starts a new line first.
        pc::tty_out('>');
        // The first three keys are no answers and must be skipped. Four keys are used up in all,
        // which leaves the nine characters of "left over".
        con.keys = keys({"x", "<F1>", "<ENTER>", c.key, "left over"});
        EXPECT_EQ(pc::critical_error(c.drive, device_error(c.code, c.writing)), c.answer) << c.message;
        auto rows = screen_rows();
        EXPECT_EQ(rows[0], ">") << c.message;
        EXPECT_EQ(rows[1], c.message);
        // The answer is echoed as typed, not in one fixed case.
        EXPECT_EQ(rows[2], std::string("Abort, Retry, Fail?") + c.key);
        EXPECT_EQ(cursor(), std::make_pair(3, 0));
        EXPECT_EQ(con.keys.size(), 9u) << "keys other than the answers are passed over";
    }
}

TEST(DefaultHandler, AbortEndsTheProgramAsACriticalErrorExit) {
    TestMachine m;
    auto& con = m.boot_here();
    con.keys = keys({"a"});
    // Abort does not return an answer: it leaves critical_error by throwing ProgramExit. The FAIL
    // line is reached only if the call returns.
    try {
        pc::critical_error(0, device_error(pc::deverr::NOT_READY, false));
        FAIL() << "abort returned";
    } catch (const pc::ProgramExit&) {
        EXPECT_EQ(pc::machine().self().exit_type, 2);
    }
    EXPECT_EQ(screen_rows()[2], "Abort, Retry, Fail?a");
}

TEST(DefaultHandler, RetryRunsTheOperationAgainUntilItWorks) {
    TestMachine m;
    auto& con = m.boot_here();
    con.keys = keys({"r", "r"});
    int tries = 0;
    // The operation fails twice and works on the third try, so exactly the two r keys are needed.
    pc::Status s = pc::with_critical(0, [&] {
        return ++tries < 3 ? device_error(pc::deverr::NOT_READY, false) : pc::Status{};
    });
    EXPECT_TRUE(s.ok());
    EXPECT_EQ(tries, 3);
    auto rows = screen_rows();
    EXPECT_EQ(rows[2], "Abort, Retry, Fail?r");
    EXPECT_EQ(rows[3], "");  // DOS starts each prompt on a fresh line
    EXPECT_EQ(rows[4], "Not ready error reading drive A");
    EXPECT_EQ(rows[5], "Abort, Retry, Fail?r");

    con.keys = keys({"f"});
    s = pc::with_critical(0, [] { return device_error(pc::deverr::WRITE_PROTECT, true); });
    // After Fail the caller sees a plain DOS error: the device code is cleared, so the result no
    // longer reads as a device error that could be prompted for again.
    EXPECT_EQ(s.error, pc::doserr::FAIL_ON_INT24);
    EXPECT_EQ(s.device, pc::deverr::NONE);
}

TEST(ProgramHandler, GetsTheDriveTheCodeAndTheKindOfAccess) {
    TestMachine m;
    m.boot_here();
    pc::Regs seen;
    int calls = 0;
    uint8_t answer = 3;
    // The handler captures the locals by reference, so changing answer between calls changes its
    // reply without setting the vector again: 3 is fail, 0 ignore, 1 retry.
    pc::machine().mem.set_vector(0x24, pc::host_address([&](pc::Regs& r) {
        seen = r;
        ++calls;
        r.set_al(answer);
    }));

    EXPECT_EQ(pc::critical_error(1, device_error(pc::deverr::WRITE_PROTECT, true)), pc::CriticalAnswer::fail);
    EXPECT_EQ(seen.ah(), 0x3D);  // writing, data area, fail, retry and ignore allowed, a disk
    EXPECT_EQ(seen.al(), 1);
    // The low byte of DI carries the device code: 0 for write protect here, then 2 for not ready
    // and 4 for a data error. The high byte is masked off and left unchecked.
    EXPECT_EQ(seen.di & 0xFF, 0);

    answer = 0;
    EXPECT_EQ(pc::critical_error(0, device_error(pc::deverr::NOT_READY, false)), pc::CriticalAnswer::ignore);
    // This is the earlier 0x3D without bit 0, the bit that marks a write; the other flags are the
    // same for a read.
    EXPECT_EQ(seen.ah(), 0x3C);
    EXPECT_EQ(seen.al(), 0);
    EXPECT_EQ(seen.di & 0xFF, 2);

    answer = 1;
    // critical_error only reports retry and calls the handler once. Repeating the operation is the
    // work of with_critical, so the count below is 4, one for each call.
    EXPECT_EQ(pc::critical_error(0, device_error(pc::deverr::DATA_ERROR, false)), pc::CriticalAnswer::retry);
    EXPECT_EQ(seen.di & 0xFF, 4);
    answer = 7;  // no answer DOS knows: the call fails
    EXPECT_EQ(pc::critical_error(0, device_error(pc::deverr::DATA_ERROR, false)), pc::CriticalAnswer::fail);

    EXPECT_EQ(calls, 4);
    EXPECT_EQ(screen_rows(), std::vector<std::string>(25, ""));  // DOS's prompt never shows
}

TEST(ProgramHandler, AVectorIntoNoLiveHandlerGetsDosHandler) {
    TestMachine m;
    auto& con = m.boot_here();
    // The vector points into the host segment at an offset where this test registers no handler,
    // so the built-in prompt must appear and take the f.
    pc::machine().mem.set_vector(0x24, {pc::HOST_CODE_SEGMENT, 40});
    con.keys = keys({"f"});
    EXPECT_EQ(pc::critical_error(0, device_error(pc::deverr::NOT_READY, false)), pc::CriticalAnswer::fail);
    EXPECT_EQ(screen_rows()[1], "Not ready error reading drive A");
}
