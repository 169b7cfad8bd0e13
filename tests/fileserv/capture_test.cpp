// The critical-error capture of the file services: one result code for success, a device error and
// DOS's refusal; the service's handler in force only while the service runs, whatever way it ends;
// and never a DOS prompt.
#include <stdexcept>

#include "disklib/fileserv.h"
#include "pc/keyscript.h"
#include "tests/fileserv/fileserv_fixture.h"

using namespace orvan;
using namespace fileserv_test;

namespace {

class Capture : public FileservTest {};

// DOS takes the function number in AH and, for an open, the access in AL; the zero low byte of
// OPEN therefore asks to read only.
constexpr uint16_t OPEN = 0x3D00, CREATE = 0x3C00, DELETE = 0x4100, FIND_FIRST = 0x4E00;
// What a call gives when int 24h answered fail but the handler in force recorded no code of its
// own: DOS's error 83 on top of RC_DOS, 256 + 83 = 339.
constexpr int16_t FAIL_ON_INT24 = RC_DOS + 83;

// One DOS call of a name under a capture of its own.
int16_t captured(Handler rule, uint16_t ax, const std::string& name) {
    // A local, so the handler is in force before DOS is called and the vector is put back as the
    // function returns; nothing carries over from one case to the next.
    CriticalCapture capture(rule);
    pc::Regs r = on_name(ax, name);
    return capture.call(r);
}

// A program's own int 24h handler that counts the device errors it is given and fails them.
int program_handler_calls = 0;
// Answer 3 tells DOS to fail the call, so a device error that reaches this handler ends with carry
// set and without a prompt.
void program_handler(pc::Regs& r) {
    ++program_handler_calls;
    r.set_al(3);
}

}  // namespace

TEST_F(Capture, ResultsTellSuccessDeviceErrorsAndRefusalsApart) {
    // A prompt that did appear would consume this key, and the count of 1 at the end of the test
    // would no longer hold.
    console->keys.push_back(pc::character_key('F'));  // what DOS's own prompt would take
    // Device codes come back as they are and DOS's refusals come back above 256, so an empty drive
    // (2) and a missing file (256 + 2 = 258) cannot be confused. The two rules part only on write
    // protection, device code 0, which would otherwise look like success: Handler::open turns it
    // into RC_WRITE_PROTECTED, while Handler::delete_exists leaves DOS's 339 to speak.
    struct Case {
        const char* what;
        Handler rule;
        uint16_t ax;
        const char* name;
        int16_t result;
    } cases[] = {
        {"a file that is there", Handler::open, OPEN, "C:\\THERE.DAT", 0},
        {"a missing file", Handler::open, OPEN, "C:\\MISSING.DAT", RC_DOS + 2},
        {"a missing directory", Handler::open, OPEN, "C:\\NODIR\\X.DAT", RC_DOS + 3},
        {"no match of a search", Handler::open, FIND_FIRST, "A:\\NONE.*", RC_DOS + 2},
        {"the empty drive", Handler::open, OPEN, "B:\\X.DAT", 2},
        {"the empty drive, protection not counted", Handler::delete_exists, FIND_FIRST, "B:\\*.*", 2},
        {"a create on the protected diskette", Handler::open, CREATE, "A:\\NEW.DAT", RC_WRITE_PROTECTED},
        {"a delete on it", Handler::open, DELETE, "A:\\GOOD.DAT", RC_WRITE_PROTECTED},
        {"a delete on it, protection not counted", Handler::delete_exists, DELETE, "A:\\GOOD.DAT",
         FAIL_ON_INT24},
    };
    for (const Case& c : cases) EXPECT_EQ(captured(c.rule, c.ax, c.name), c.result) << c.what;
    EXPECT_EQ(screen().find("Abort"), std::string::npos) << screen();
    EXPECT_EQ(console->keys.size(), 1u) << "no prompt took a key";
    EXPECT_TRUE(testing_support::exists(m.path("diskettes/kit/GOOD.DAT")));
}

// The order of the three calls matters: the device error comes first, so that a code left in the
// cell would spoil the success after it (2 for 0) and the refusal after that (2 for 258).
TEST_F(Capture, TheCellIsClearedBeforeEachCall) {
    CriticalCapture capture;
    pc::Regs empty_drive = on_name(OPEN, "B:\\X.DAT");
    EXPECT_EQ(capture.call(empty_drive), 2);
    pc::Regs there = on_name(OPEN, "C:\\THERE.DAT");
    EXPECT_EQ(capture.call(there), 0) << "the last call's device error does not stay";
    pc::Regs missing = on_name(OPEN, "C:\\MISSING.DAT");
    EXPECT_EQ(capture.call(missing), RC_DOS + 2);
}

TEST_F(Capture, TheVectorFoundIsPutBackOnEveryPath) {
    const pc::FarPtr dos_own = critical_vector();
    captured(Handler::open, OPEN, "B:\\X.DAT");
    EXPECT_EQ(critical_vector(), dos_own);

    pc::FarPtr own = pc::host_address(program_handler);
    // Set before the capture is made, because a capture puts back the vector it found, which need
    // not be DOS's own.
    pc::machine().mem.set_vector(0x24, own);
    program_handler_calls = 0;
    // The throw leaves the block without reaching its end. Unwinding destroys the capture before
    // the catch is entered, so the checks below see the vector as a failing service leaves it.
    try {
        CriticalCapture capture;
        EXPECT_NE(critical_vector(), own);
        pc::Regs r = on_name(OPEN, "B:\\X.DAT");
        EXPECT_EQ(capture.call(r), 2);
        throw std::runtime_error("the service gives up");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(program_handler_calls, 0) << "the program's handler is not asked while a service runs";
    EXPECT_EQ(critical_vector(), own);
    pc::Regs after = on_name(OPEN, "B:\\X.DAT");
    // Called straight through int 21h with no capture alive, so the same empty drive now reaches
    // the program's handler and the count goes from 0 to 1.
    pc::intr(0x21, after);
    EXPECT_EQ(program_handler_calls, 1) << "and is asked again after it";
}

TEST_F(Capture, ACaptureWithinAnotherKeepsTheHandlerInForce) {
    const pc::FarPtr before = critical_vector();
    {
        CriticalCapture outer;
        const pc::FarPtr handler = critical_vector();
        ASSERT_NE(handler, before);
        {
            // When this inner capture ends it must leave the outer one's handler in place; going
            // back to DOS's own vector here would expose the rest of the outer service to the
            // prompt.
            CriticalCapture same;  // the same handler, in force already
            EXPECT_EQ(critical_vector(), handler);
        }
        EXPECT_EQ(critical_vector(), handler);
        {
            // Another rule means another handler in the vector, and its end brings back the outer
            // handler rather than the one from before both.
            CriticalCapture other(Handler::delete_exists);
            EXPECT_NE(critical_vector(), handler);
            pc::Regs r = on_name(DELETE, "A:\\GOOD.DAT");
            EXPECT_EQ(other.call(r), FAIL_ON_INT24);
        }
        EXPECT_EQ(critical_vector(), handler);
        // The same delete as inside the inner block, now 255 instead of 339: the outer capture's
        // rule applies again, not just its vector.
        pc::Regs r = on_name(DELETE, "A:\\GOOD.DAT");
        EXPECT_EQ(outer.call(r), RC_WRITE_PROTECTED);
    }
    EXPECT_EQ(critical_vector(), before);
}

TEST_F(Capture, IgnoreLetsDosGoOnAndStillTellsTheError) {
    for (Handler rule : {Handler::open, Handler::io}) {
        pc::Regs open = on_name(OPEN, "A:\\BAD.DAT");
        // Opening a damaged file succeeds, since the damage shows only when its data is read; the
        // handle can thus be had before the capture starts.
        pc::intr(0x21, open);
        ASSERT_FALSE(open.carry());
        CriticalCapture capture(rule);
        pc::Regs read;
        read.ax = 0x3F00;
        read.bx = open.ax;
        read.cx = 16;
        read.ds = pc::DATA_SEGMENT;
        read.dx = dataseg::TRANSFER;
        int16_t result = capture.call(read);
        EXPECT_GT(result, 0);
        EXPECT_LT(result, RC_WRITE_PROTECTED) << "a device code";
        // Handler::open answers fail and sets carry, whereas Handler::io answers ignore, so carry
        // stays clear and only the recorded code shows that the data is bad.
        EXPECT_EQ(read.carry(), rule == Handler::open) << "DOS failed the read, or went on as if it had succeeded";
        pc::Regs close;
        close.ax = 0x3E00;
        close.bx = open.ax;
        pc::intr(0x21, close);
    }
    EXPECT_EQ(screen().find("Abort"), std::string::npos) << screen();
}
