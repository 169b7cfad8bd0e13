// START's NetWare shell settings in multi-user mode, call by call: what plain DOS and a shell
// answer, and what the shell records.
#include <gtest/gtest.h>

#include "common/runerror.h"
#include "disklib/fileserv.h"
#include "pc/machine.h"
#include "start/start.h"
#include "tests/support/harness.h"
#include "tests/support/machine.h"

using namespace orvan;

namespace {

// Keeps the order in which the calls were recorded, which the tests compare as a whole.
std::vector<std::string> netware_events(const pc::LocalConsole& c) {
    std::vector<std::string> out;
    for (const std::string& e : c.events)
        if (e.rfind("netware", 0) == 0) out.push_back(e);
    return out;
}

// One call of each setting, with the arguments that the expected records below repeat.
void all_settings() {
    NET_CAPTURE_END();
    NET_EOJ();
    NET_ERRMODE(2);
    NET_LOCKMODE(0);
    NET_REOPEN(1);
}

}  // namespace

TEST(NetworkSettings, PlainDosAnswersNothing) {
    testing_support::TestMachine m;
    pc::LocalConsole& console = m.boot_here();
    all_settings();
    // Starts at a value that is neither answer, so the 0 below shows that NET_DETECT wrote it.
    int16_t found = 7;
    NET_DETECT(found);
    EXPECT_EQ(found, 0) << "setting the lock mode did not make a shell";
    EXPECT_TRUE(netware_events(console).empty());
    // Without a shell NETWORK_SETTINGS leaves by throwing ProgramEnd; coming back normally is the
    // failure.
    try {
        NETWORK_SETTINGS();
        ADD_FAILURE() << "START went on without the shell";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.code, NOT_CHAINED);
    }
    EXPECT_NE(testing_support::screen_rows()[1].find("Novell not detected."), std::string::npos);
}

TEST(NetworkSettings, TheShellAnswersAndRecordsEachCall) {
    testing_support::TestMachine m(testing_support::config_with("", "", "\n[netware]\nshell = true\n"));
    pc::LocalConsole& console = m.boot_here();
    int16_t found = 0;
    NET_DETECT(found);
    EXPECT_EQ(found, 1);
    all_settings();
    // The first two records come from NET_DETECT, which sets lock mode 1 and reads it back. The
    // other five are all_settings() in its order.
    EXPECT_EQ(netware_events(console),
              std::vector<std::string>({"netware lock-mode 1", "netware get-lock-mode", "netware end-capture",
                                        "netware end-of-job", "netware error-mode 2", "netware lock-mode 0",
                                        "netware reopen-mode 1"}));
    // Asks the shell directly through interrupt 21h. NET_LOCKMODE(0) came after the detection's
    // mode 1, so AL must be 0.
    pc::Regs r;
    r.ax = 0xC602;
    pc::intr(0x21, r);
    EXPECT_EQ(r.al(), 0) << "the mode set last";
}
