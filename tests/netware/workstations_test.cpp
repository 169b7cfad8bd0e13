// Drive mappings as machine state: a mapping made by one program serves the programs after it in
// the same run and is gone at the next boot; two workstations that name one server folder see
// one server.
#include <gtest/gtest.h>

#include "tests/netware/netware_fixture.h"

using namespace netware_test;
using namespace testing_support;

namespace {

// A workstation with PCTEST in C:\KIT and COMMAND in C:\, on the server folder named, or on one
// of its own in its folder.
struct Workstation {
    TestMachine m;
    Workstation() : Workstation("server", true) {}
    explicit Workstation(const std::string& server, bool write_it = false) : m(machine_with_server(server)) {
        if (write_it) write_server(m.path(server));
        RunResult r = orvanpc({"stubs", "C:\\KIT", "PCTEST"}, m.folder());
        EXPECT_EQ(r.status, 0) << r.err;
        r = orvanpc({"stubs", "C:\\", "COMMAND"}, m.folder());
        EXPECT_EQ(r.status, 0) << r.err;
    }
    // Runs a batch file of these lines; returns the event record.
    std::string run_batch(const std::string& lines) {
        write_file(m.drive_c() + "/T.BAT", lines);
        return run("C:\\T.BAT");
    }
    std::string run(const std::string& line) {
        RunResult r = orvanpc({"run", "--events", m.path("events"), "--", line}, m.folder());
        EXPECT_EQ(r.status, 0) << line << "\n" << r.err << r.out;
        return read_file(m.path("events"));
    }
    std::string screen() { return orvanpc({"screen"}, m.folder()).out; }
};

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(Workstation, AMappingServesTheProgramsAfterItUntilTheNextBoot) {
    Workstation pc;
    std::string events = pc.run_batch(
        "@ECHO OFF\r\n"
        "C:\\KIT\\PCTEST MAP M SYS:\\ORVAN\r\n"
        "DIR M:\r\n"
        "C:\\KIT\\PCTEST EXEC C:\\KIT\\PCTEST.EXE TYPE M:ORVMENU$.QX2\r\n"
        "C:\\KIT\\PCTEST FREE M\r\n");
    EXPECT_TRUE(holds(events, "netware map M: SYS:\\ORVAN\n")) << events;
    std::string screen = pc.screen();
    EXPECT_TRUE(holds(screen, "map 0")) << screen;
    EXPECT_TRUE(holds(screen, "Directory of  M:\\ORVAN")) << screen;
    EXPECT_TRUE(holds(screen, "ORVMENU$ QX2")) << "COMMAND lists the drive its child mapped\n" << screen;
    EXPECT_TRUE(holds(screen, "old menu")) << "a grandchild reads through it\n" << screen;
    EXPECT_TRUE(holds(screen, "free 0008 ")) << screen;

    pc.run("C:\\KIT\\PCTEST TYPE M:ORVMENU$.QX2");
    EXPECT_TRUE(holds(pc.screen(), "error 3")) << "a fresh boot has no M:\n" << pc.screen();
}

TEST(Workstation, AVolumeThatAnswersFreeSpaceAsAnInvalidDrive) {
    Workstation pc;
    pc.run_batch("@ECHO OFF\r\nC:\\KIT\\PCTEST MAP N VOL1:\\ORVAN\r\nC:\\KIT\\PCTEST FREE N\r\n"
                 "C:\\KIT\\PCTEST TYPE N:DATA1\\ORVAN.DAT\r\n");
    std::string screen = pc.screen();
    EXPECT_TRUE(holds(screen, "free FFFF")) << screen;
    EXPECT_TRUE(holds(screen, "data 1")) << screen;
}

TEST(Workstation, TwoWorkstationsOnOneServerFolderSeeOneServer) {
    TempDir net;
    write_server(net / "server");
    Workstation first(net / "server"), second(net / "server");

    first.run_batch("@ECHO OFF\r\nC:\\KIT\\PCTEST MAP M SYS:\\ORVAN\\DATA0\r\n"
                    "C:\\KIT\\PCTEST WRITE M:SHARED.TXT from the first\r\n");
    EXPECT_EQ(read_file(net / "server/SYS/ORVAN/DATA0/SHARED.TXT"), "from the first");

    // the second maps another letter to the same directory, and sees the first one's file
    second.run_batch("@ECHO OFF\r\nC:\\KIT\\PCTEST MAP N SYS:\\ORVAN\r\n"
                     "C:\\KIT\\PCTEST TYPE N:DATA0\\SHARED.TXT\r\n"
                     "C:\\KIT\\PCTEST WRITE N:\\ORVAN\\DATA0\\REPLY.TXT from the second\r\n");
    EXPECT_TRUE(holds(second.screen(), "from the first")) << second.screen();

    first.run_batch("@ECHO OFF\r\nC:\\KIT\\PCTEST MAP M SYS:\\ORVAN\\DATA0\r\nC:\\KIT\\PCTEST TYPE M:REPLY.TXT\r\n");
    EXPECT_TRUE(holds(first.screen(), "from the second")) << first.screen();
    // each workstation keeps its own mappings: the second has no M:
    second.run_batch("@ECHO OFF\r\nC:\\KIT\\PCTEST MAP N SYS:\\ORVAN\r\nC:\\KIT\\PCTEST TYPE M:REPLY.TXT\r\n");
    EXPECT_TRUE(holds(second.screen(), "error 3")) << second.screen();
}
