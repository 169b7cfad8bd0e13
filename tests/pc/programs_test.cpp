// Programs end to end, as orvanpc runs them: exec, exit codes, chaining, inheritance.
#include <gtest/gtest.h>

#include <filesystem>

#include "pc/process/programs.h"
#include "tests/support/harness.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

struct Machine {
    TestMachine m;
    Machine() {
        RunResult r = orvanpc({"stubs", "C:\\KIT", "PCTEST"}, m.folder());
        EXPECT_EQ(r.status, 0) << r.err;
        r = orvanpc({"stubs", "C:\\", "COMMAND"}, m.folder());
        EXPECT_EQ(r.status, 0) << r.err;
    }
    // Runs LINE; returns the event record.
    std::string run(const std::string& line, int expected_status = 0) {
        RunResult r = orvanpc({"run", "--events", m.path("events"), "--", line}, m.folder());
        EXPECT_EQ(r.status, expected_status) << line << "\n" << r.err << r.out;
        return read_file(m.path("events"));
    }
    std::string screen() { return orvanpc({"screen"}, m.folder()).out; }
};

}  // namespace

TEST(ProgramsRun, NestedExecsAreRecordedInOrder) {
    Machine pc;
    std::string events = pc.run("C:\\KIT\\PCTEST EXEC C:\\KIT\\PCTEST.EXE EXIT 7");
    EXPECT_EQ(events,
              "exec C:\\KIT\\PCTEST.EXE EXEC C:\\KIT\\PCTEST.EXE EXIT 7\n"
              "exec C:\\KIT\\PCTEST.EXE EXIT 7\n"
              "exit 7\n"
              "exit 0\n"
              "exit 0\n");
    EXPECT_NE(pc.screen().find("return code 7"), std::string::npos);
}

TEST(ProgramsRun, AChildGetsItsParentsEnvironment) {
    Machine pc;
    pc.run("C:\\KIT\\PCTEST EXEC C:\\KIT\\PCTEST.EXE ENV COMSPEC");
    EXPECT_NE(pc.screen().find("COMSPEC=C:\\COMMAND.COM"), std::string::npos);
}

TEST(ProgramsRun, ChainingHandsOverTheRecordAndKeepsTheDepth) {
    Machine pc;
    std::string events = pc.run("C:\\KIT\\PCTEST CHAIN C:\\KIT\\PCTEST.EXE the record");
    EXPECT_NE(events.find("chain C:\\KIT\\PCTEST.EXE\n"), std::string::npos) << events;
    EXPECT_NE(pc.screen().find("record [the record]"), std::string::npos);
    // Started any other way, a program finds no record.
    pc.run("C:\\KIT\\PCTEST RECORD");
    EXPECT_NE(pc.screen().find("no record"), std::string::npos);
}

TEST(ProgramsRun, ChainingToWhatIsNoProgramFails) {
    Machine pc;
    write_file(pc.m.drive_c() + "/KIT/SH.EXE", "ORVANPC-PROGRAM ../../../bin/sh\r\n");
    pc.run("C:\\KIT\\PCTEST CHAIN C:\\KIT\\SH.EXE x");
    EXPECT_NE(pc.screen().find("chain error 11"), std::string::npos);
    pc.run("C:\\KIT\\PCTEST CHAIN C:\\KIT\\NONE.EXE x");
    EXPECT_NE(pc.screen().find("chain error 2"), std::string::npos);
}

TEST(ProgramsRun, RedirectedOutputCatchesDosCharacterOutput) {
    Machine pc;
    pc.run("C:\\KIT\\PCTEST ECHO into the file >C:\\OUT.TXT");
    // DOS keeps the blank before the redirection in the command tail
    EXPECT_EQ(read_file(pc.m.drive_c() + "/OUT.TXT"), "into the file \r\n");
    pc.run("C:\\KIT\\PCTEST ECHO nowhere >NUL");
    EXPECT_EQ(pc.screen().find("nowhere"), std::string::npos);
}

TEST(ProgramsRun, AChildSeesTheMachineWideStateItsParentLeft) {
    Machine pc;
    // The file a child writes is there for the parent's next child: same drive, same folder.
    pc.run("C:\\KIT\\PCTEST EXEC C:\\KIT\\PCTEST.EXE WRITE C:\\KIT\\NOTE.TXT left by a child");
    EXPECT_EQ(read_file(pc.m.drive_c() + "/KIT/NOTE.TXT"), "left by a child");
    pc.run("C:\\KIT\\PCTEST EXEC C:\\KIT\\PCTEST.EXE TYPE C:\\KIT\\NOTE.TXT");
    EXPECT_NE(pc.screen().find("left by a child"), std::string::npos);
}

TEST(ProgramsRun, RedirectedInputFeedsDosLineInput) {
    Machine pc;
    write_file(pc.m.drive_c() + "/IN.TXT", "typed by a file\r\nsecond line\r\n");
    pc.run("C:\\KIT\\PCTEST LINE <C:\\IN.TXT");
    EXPECT_NE(pc.screen().find("[typed by a file]"), std::string::npos) << pc.screen();
}

// A registered program that is not built fails its exec as a missing file does. The PC finds its
// programs beside its own executable, so a folder holding only some of them shows it.
TEST(ProgramsRun, ARegisteredProgramThatIsNotBuiltIsAMissingFile) {
    TempDir dir;
    std::string bin = dir / "bin";
    fs::create_directories(bin);
    for (const char* built : {"orvanpc", "command", "pctest"}) {
        std::error_code ec;
        fs::create_hard_link(bin_dir() + "/" + built, bin + "/" + built, ec);
        if (ec) fs::copy_file(bin_dir() + "/" + built, bin + "/" + built);
    }
    std::string m = dir / "m";
    ASSERT_EQ(run_host({bin + "/orvanpc", "new", m}).status, 0);
    ASSERT_EQ(run_host({bin + "/orvanpc", "stubs", "-m", m, "C:\\KIT", "PCTEST", "PARMSHOW"}).status, 0)
        << "a stub names a registered program, built or not";
    std::string line = "C:\\KIT\\PCTEST EXEC C:\\KIT\\PARMSHOW.EXE";
    RunResult r = run_host({bin + "/orvanpc", "run", "-m", m, "--events", dir / "events", "--", line});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(run_host({bin + "/orvanpc", "screen", "-m", m}).out.find("exec error 2"), std::string::npos);
    EXPECT_EQ(read_file(dir / "events").find("exec C:\\KIT\\PARMSHOW.EXE"), std::string::npos);
    // The same stub starts the program where it is built.
    orvanpc({"run", "--events", dir / "events", "--", line}, m);
    EXPECT_NE(read_file(dir / "events").find("exec C:\\KIT\\PARMSHOW.EXE"), std::string::npos);
}

TEST(ProgramsRun, TheSpeakerIsRecordedAsBeepsAndTones) {
    Machine pc;
    std::string events = pc.run("C:\\KIT\\PCTEST TONE 1200 0.3");
    EXPECT_NE(events.find("\ntone 1200 0.3\n"), std::string::npos) << events;
    events = pc.run("C:\\KIT\\PCTEST BEEP");
    EXPECT_NE(events.find("\nbeep\n"), std::string::npos) << events;
}

TEST(ProgramsRun, AProgramFindsItsOwnNameBehindItsEnvironment) {
    Machine pc;
    pc.run("C:\\KIT\\PCTEST NAME");
    EXPECT_NE(pc.screen().find("name 1 C:\\KIT\\PCTEST.EXE"), std::string::npos) << pc.screen();
}
