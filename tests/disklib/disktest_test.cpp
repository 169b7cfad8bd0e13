// The disk library on the PC as an operator runs it: DISKTEST's commands through `orvanpc run`,
// the screens it leaves and the event record. A device error never brings up DOS's prompt (which
// would wait for a key the script does not have), the reports wait for Enter or Escape, and the
// rights NET.RIGHTS asks for are the ones the NetWare server gives.
#include <sstream>
#include <string>

#include "common/console.h"
#include "common/startup.h"
#include "tests/disklib/disklib_fixture.h"

using testing_support::Outcome;

namespace {

// Runs the program through the command line instead of attaching to a machine in this process.
// SetUp leaves out DiskTest::SetUp, so console stays null and inherited helpers such as row and
// beeps cannot be used; the tests ask the Outcome of each run instead.
class OnThePc : public disklib_test::NetwareDisk {
protected:
    void SetUp() override {
        write_server();
        m.stubs("C:\\", {"COMMAND", "DISKTEST"});
    }

    // The attribute bytes of a row of the screen the last run left (orvanpc screen --attrs).
    std::string attribute_row(int row) const {
        auto attrs = m.orvanpc({"screen", "--attrs"});
        std::istringstream rows(attrs.out);
        std::string line;
        // The attribute rows come after 25 other lines of output, so row 23 is the 48th line read.
        for (int n = 0; n < 25 + row; ++n) std::getline(rows, line);
        return line;
    }
};

std::string hex_pair(int attribute) {
    const char* digits = "0123456789ABCDEF";
    // The attribute must lie within 0 to 255 to stay inside the digits; 0x4F gives "4F".
    return {digits[attribute >> 4], digits[attribute & 15]};
}

}  // namespace

TEST_F(OnThePc, DeviceErrorsComeBackAsResultCodesWithoutAPrompt) {
    // (a DOS command line holds at most 127 characters)
    Outcome r = m.run("DISKTEST OPEN 0 B:\\X.DAT + WRITE A:\\GOOD.DAT new + DELETE A:\\GOOD.DAT + READ A:\\BAD.DAT");
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_TRUE(r.has_event("exit 0")) << r.event_record;
    // The write and the delete in the first run must have left GOOD.DAT as it was, since this run
    // still expects to read its 4 bytes.
    Outcome more = m.run("DISKTEST READ A:\\GOOD.DAT + LABEL B + LABEL A");
    ASSERT_EQ(more.status, 0) << more;
    testing_support::Screen s = r.last();
    // The rows of both runs are joined so that one set of checks covers them. The newline at the
    // end of an expected text ties it to the end of a row, so "LABEL 2" cannot match a longer
    // result.
    s.rows.insert(s.rows.end(), more.last().rows.begin(), more.last().rows.end());
    EXPECT_TRUE(s.contains("OPEN 2 0\n")) << "the empty drive: not ready\n" << s;
    EXPECT_TRUE(s.contains("WRITE 0 255 3\n")) << "protected: 255, the count as it was\n" << s;
    EXPECT_TRUE(s.contains("DELETE 339\n")) << "protected: DOS's refusal after the failed call\n" << s;
    EXPECT_TRUE(s.contains("READ 0 4 128\n")) << "damaged: a data error\n" << s;
    EXPECT_TRUE(s.contains("READ 0 0 4 good\n")) << s;
    EXPECT_TRUE(s.contains("LABEL 2\n")) << s;
    EXPECT_TRUE(s.contains("LABEL 0 ORVANSYS001\n")) << s;
    EXPECT_FALSE(s.contains("Abort")) << s;
}

TEST_F(OnThePc, ASearchGoesOnAcrossPathExists) {
    Outcome r = m.run("DISKTEST LIST A:\\PGMS\\*.* + LIST A:\\PGMS");
    ASSERT_EQ(r.status, 0) << r;
    // The whole row is compared, so an entry lost, repeated or out of order after the first one
    // fails the test.
    EXPECT_TRUE(r.last().contains("LIST . .. A.EXE B.DAT SUB\n")) << r.last();
    EXPECT_TRUE(r.last().contains("LIST PGMS\n")) << "without a backslash: the name PGMS\n" << r.last();
}

TEST_F(OnThePc, TheDeviceErrorReportWaitsForEnterOrEscape) {
    // The second expect comes after x and F1 and shows that neither key closed the report. One
    // beep for the report and two for those keys make the 3 counted below.
    Outcome r = m.run("DISKTEST DEVERR 2",
                      "{expect 25 \"Error  2 has occurred (drive not ready).  Press <Esc>.\"} \"x\" F1 "
                      "{expect 25 \"Error  2 has occurred\"} ESC");
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.beeps(), 3) << "the report's beep and one for each other key";
    EXPECT_EQ(r.last().row(25), "");
}

TEST_F(OnThePc, TheLoadFailureReportKeepsItsCodeLine) {
    // The expected text has the minus of -9999 where a number without a sign, such as the 0, has a
    // blank.
    Outcome r = m.run("DISKTEST LOADFAIL 1 0 SPACE",
                      "{expect 23 \"(RC =-9999   IORC = 0)\"} {expect 25 \"Not enough disk space.  Press <Esc>.\"} ENTER");
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.beeps(), 1);
    EXPECT_TRUE(r.last().shows(23, 1, "(RC =-9999   IORC = 0)")) << r.last();
    EXPECT_EQ(r.last().row(25), "");

    // This run takes its colours from the program's own scheme, not from the 7 on 1 and 15 on 4
    // that DiskTest::SetUp assigns, so the expected attributes are worked out from that scheme.
    const orvan::ColourScheme& colour = orvan::colour_scheme(false);
    int message = orvan::attribute_of(colour.bytes[9], colour.bytes[10]);
    int screen = orvan::attribute_of(colour.bytes[5], colour.bytes[6]);
    std::string code_line;
    // One pair for each of the 22 characters gives 44 hex digits, so a single cell in another
    // colour fails the comparison.
    for (size_t i = 0; i < std::string("(RC =-9999   IORC = 0)").size(); ++i) code_line += hex_pair(message);
    EXPECT_EQ(attribute_row(23).substr(0, code_line.size()), code_line) << "the code line in the message colours";
    EXPECT_EQ(attribute_row(25).substr(0, 2), hex_pair(screen)) << "row 25 blanked in the screen colours";
}

TEST_F(OnThePc, RightsAsTheServerGivesThem) {
    // MAP comes first because the later commands use M:. The expected 255 and 254 are the values
    // in server.toml, and 5000 is the free directory entries of SYS, not its 40000 blocks.
    Outcome r = m.run("DISKTEST MAP M: SYS:\\ORVAN + RIGHTS M:\\ORVAN\\ + RIGHTS M:\\ORVAN\\LOCKED\\ + VOLINFO M: + VOLUMES");
    ASSERT_EQ(r.status, 0) << r;
    for (const char* line : {"MAP 0\n", "RIGHTS 255\n", "RIGHTS 254\n", "VOLINFO SYS: 5000\n", "VOLUMES 2 SYS: DATA:\n"})
        EXPECT_TRUE(r.last().contains(line)) << line << r.last();
    EXPECT_TRUE(r.has_event("netware rights M:\\ORVAN 255"));
    EXPECT_TRUE(r.has_event("netware rights M:\\ORVAN\\LOCKED 254"));

    Outcome refused = m.run("DISKTEST RIGHTS M:\\ORVAN\\ + RIGHTS C:\\ORVAN\\ + MAP 5 SYS:\\ORVAN + MAP K: SYS:\\NOPE");
    ASSERT_EQ(refused.status, 0) << refused;
    // The four results are looked for as one text, so they must stand on consecutive rows in the
    // order of the commands.
    EXPECT_TRUE(refused.last().contains("RIGHTS -2\nRIGHTS -2\nMAP -99\nMAP 156\n"))
        << "M: unmapped after the new boot, a local disk, no drive letter, no such directory\n" << refused.last();
}
