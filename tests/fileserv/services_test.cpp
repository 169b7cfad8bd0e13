// The services without capture: the NetWare presence test and record logging, and DOS's buffered
// keyboard input.
#include <algorithm>

#include "disklib/fileserv.h"
#include "pc/keyscript.h"
#include "tests/fileserv/fileserv_fixture.h"

using namespace orvan;
using fileserv_test::FileservTest;

namespace {

class PlainDos : public FileservTest {};

class WithShell : public FileservTest {
protected:
    WithShell() : FileservTest("\n[netware]\nshell = true\n") {}
    // The whole event line must match, so the tests also pin the arguments that were logged.
    bool has_event(const std::string& line) const {
        return std::find(console->events.begin(), console->events.end(), line) != console->events.end();
    }
};

}  // namespace

TEST_F(PlainDos, NoShellIsDetected) {
    // Starts at a value that is neither answer, so the 0 below must have been written by the call.
    int16_t found = 7;
    NET_DETECT(found);
    EXPECT_EQ(found, 0);
    NET_DETECT(found);
    EXPECT_EQ(found, 0) << "asking set no lock mode";
}

TEST_F(WithShell, TheShellIsDetectedAndLogsRecords) {
    int16_t found = 0;
    NET_DETECT(found);
    EXPECT_EQ(found, 1);
    EXPECT_TRUE(has_event("netware lock-mode 1"));
    EXPECT_TRUE(has_event("netware get-lock-mode"));

    std::string name = "N:\\DATA\\ORVAN.DAT";
    // Starts non-zero for the same reason: a status of 0 has to come from NET_LOGREC.
    int16_t status = 9;
    NET_LOGREC(name, status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(has_event("netware log-record N:\\DATA\\ORVAN.DAT"));
    // "N:\" and 120 X make 123 characters. The event must hold the first 99, which is the prefix
    // and 96 X, and the status is still 0: a name that is too long is cut, not refused.
    std::string long_name = "N:\\" + std::string(120, 'X');
    NET_LOGREC(long_name, status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(has_event("netware log-record " + long_name.substr(0, 99))) << "the longest name the shell takes";
}

TEST_F(PlainDos, KeyLineFillsTheBufferAsDosDoes) {
    std::string buffer = std::string(1, char(6)) + std::string(7, '\0');  // at most 5 characters and the CR
    for (char c : std::string("ab")) console->keys.push_back(pc::character_key(uint8_t(c)));
    console->keys.push_back(*pc::named_key("F1"));
    console->keys.push_back(pc::character_key('c'));
    console->keys.push_back(*pc::named_key("ENTER"));
    KEY_LINE(buffer);
    ASSERT_EQ(buffer.size(), 8u);
    int count = static_cast<unsigned char>(buffer[1]);
    // The typed a, b and c make at least 3; what F1 adds is left open. The count leaves out the
    // CR, which is why the CR is looked for at index 2 + count, just after the two header bytes
    // and the text.
    EXPECT_GE(count, 3);
    EXPECT_EQ(buffer.substr(2, 2), "ab");
    EXPECT_EQ(buffer[2 + count], '\r');
}
