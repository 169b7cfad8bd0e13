// Programs end to end, as orvanpc runs them: exec, exit codes, chaining, inheritance.
#include <gtest/gtest.h>

#include "tests/support/machine.h"

using namespace testing_support;

namespace {

// PCTEST in C:\KIT, COMMAND in C:\.
struct Machine : TestMachine {
    Machine() {
        stubs("C:\\KIT", {"PCTEST"});
        stubs("C:\\", {"COMMAND"});
    }
    // Runs LINE; returns the event record.
    std::string events_of(const std::string& line, int expected_status = 0) const {
        Outcome r = run(line);
        EXPECT_EQ(r.status, expected_status) << line << "\n" << r.err << r.out;
        return r.event_record;
    }
    std::string screen() const { return orvanpc({"screen"}).out; }
};

}  // namespace

TEST(ProgramsRun, NestedExecsAreRecordedInOrder) {
    Machine pc;
    std::string events = pc.events_of("C:\\KIT\\PCTEST EXEC C:\\KIT\\PCTEST.EXE EXIT 7");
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
    pc.events_of("C:\\KIT\\PCTEST EXEC C:\\KIT\\PCTEST.EXE ENV COMSPEC");
    EXPECT_NE(pc.screen().find("COMSPEC=C:\\COMMAND.COM"), std::string::npos);
}

TEST(ProgramsRun, ChainingHandsOverTheRecordAndKeepsTheDepth) {
    Machine pc;
    std::string events = pc.events_of("C:\\KIT\\PCTEST CHAIN C:\\KIT\\PCTEST.EXE the record");
    EXPECT_NE(events.find("chain C:\\KIT\\PCTEST.EXE\n"), std::string::npos) << events;
    EXPECT_NE(pc.screen().find("record [the record]"), std::string::npos);
    // Started any other way, a program finds no record.
    pc.events_of("C:\\KIT\\PCTEST RECORD");
    EXPECT_NE(pc.screen().find("no record"), std::string::npos);
}

TEST(ProgramsRun, ChainingToWhatIsNoProgramFails) {
    Machine pc;
    write_file(pc.drive_c() + "/KIT/SH.EXE", "ORVANPC-PROGRAM ../../../bin/sh\r\n");
    pc.events_of("C:\\KIT\\PCTEST CHAIN C:\\KIT\\SH.EXE x");
    EXPECT_NE(pc.screen().find("chain error 11"), std::string::npos);
    pc.events_of("C:\\KIT\\PCTEST CHAIN C:\\KIT\\NONE.EXE x");
    EXPECT_NE(pc.screen().find("chain error 2"), std::string::npos);
}

TEST(ProgramsRun, RedirectedOutputCatchesDosCharacterOutput) {
    Machine pc;
    pc.events_of("C:\\KIT\\PCTEST ECHO into the file >C:\\OUT.TXT");
    // DOS keeps the blank before the redirection in the command tail
    EXPECT_EQ(read_file(pc.drive_c() + "/OUT.TXT"), "into the file \r\n");
    pc.events_of("C:\\KIT\\PCTEST ECHO nowhere >NUL");
    EXPECT_EQ(pc.screen().find("nowhere"), std::string::npos);
}

TEST(ProgramsRun, AChildSeesTheMachineWideStateItsParentLeft) {
    Machine pc;
    // The file a child writes is there for the parent's next child: same drive, same folder.
    pc.events_of("C:\\KIT\\PCTEST EXEC C:\\KIT\\PCTEST.EXE WRITE C:\\KIT\\NOTE.TXT left by a child");
    EXPECT_EQ(read_file(pc.drive_c() + "/KIT/NOTE.TXT"), "left by a child");
    pc.events_of("C:\\KIT\\PCTEST EXEC C:\\KIT\\PCTEST.EXE TYPE C:\\KIT\\NOTE.TXT");
    EXPECT_NE(pc.screen().find("left by a child"), std::string::npos);
}

TEST(ProgramsRun, RedirectedInputFeedsDosLineInput) {
    Machine pc;
    write_file(pc.drive_c() + "/IN.TXT", "typed by a file\r\nsecond line\r\n");
    pc.events_of("C:\\KIT\\PCTEST LINE <C:\\IN.TXT");
    EXPECT_NE(pc.screen().find("[typed by a file]"), std::string::npos) << pc.screen();
}

// A registered program that is not built fails its exec as a missing file does. The PC finds its
// programs beside its own executable, so a folder holding only some of them shows it.
TEST(ProgramsRun, ARegisteredProgramThatIsNotBuiltIsAMissingFile) {
    Machine pc;
    pc.unbuilt({"PARMSHOW"});
    ASSERT_EQ(pc.orvanpc({"stubs", "C:\\KIT", "PCTEST", "PARMSHOW"}).status, 0)
        << "a stub names a registered program, built or not";
    std::string line = "C:\\KIT\\PCTEST EXEC C:\\KIT\\PARMSHOW.EXE";
    std::string events = pc.events_of(line);
    EXPECT_NE(pc.screen().find("exec error 2"), std::string::npos);
    EXPECT_EQ(events.find("exec C:\\KIT\\PARMSHOW.EXE"), std::string::npos);
    // The same stub starts the program where it is built.
    pc.unbuilt({});
    EXPECT_NE(pc.run(line, "SPACE").event_record.find("exec C:\\KIT\\PARMSHOW.EXE"), std::string::npos);
}

TEST(ProgramsRun, TheSpeakerIsRecordedAsBeepsAndTones) {
    Machine pc;
    std::string events = pc.events_of("C:\\KIT\\PCTEST TONE 1200 0.3");
    EXPECT_NE(events.find("\ntone 1200 0.3\n"), std::string::npos) << events;
    events = pc.events_of("C:\\KIT\\PCTEST BEEP");
    EXPECT_NE(events.find("\nbeep\n"), std::string::npos) << events;
}

TEST(ProgramsRun, AProgramFindsItsOwnNameBehindItsEnvironment) {
    Machine pc;
    pc.events_of("C:\\KIT\\PCTEST NAME");
    EXPECT_NE(pc.screen().find("name 1 C:\\KIT\\PCTEST.EXE"), std::string::npos) << pc.screen();
}
