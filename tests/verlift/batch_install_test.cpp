// The start batch file on a single PC whose data is on another drive than the programs: MAKEBAT's
// command line with the two drives, and the copy in the root of the program drive. The run is a
// restart after every set was loaded: it goes straight to the data preparation and the batch file.
#include "pc/process/programs.h"
#include "tests/verlift/verlift_fixture.h"

namespace {

using namespace verlift_test;

TEST_F(VerliftScenario, MakebatIsGivenBothDrivesAndItsBatchFileGoesToTheRoot) {
    m.write_toml(machine_toml("[drive.D]\nfolder = \"drives/D\"\nsize = \"8M\"\n"));
    program_directory();
    m.write("C:\\ORVAN\\MAKEBAT.EXE", pc::stub_text("MAKEBAT"));
    m.write("C:\\ORVAN.BAT", "ECHO OFF\r\nREM Orvan 2\r\n");
    data_directory("D:\\ORVAN\\DATA0\\");
    // System and the data's modules (PB, AP, GL) selected and loaded
    m.write("C:\\ORVAN\\IUNEWMST.NM3", "YYYYNNNNNNNNYYYYNNNNNNNNNN" + std::string(24, ' '));
    Outcome o = run(std::string(FLOPPY_A) + "{expect 25 \"Is this a restart for mounting program diskettes (Y/N) ?\"} \"Y\"" +
                    READY_TO_MOUNT + diskette_keys("CV", 1));
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_EQ(o.last().row(20), "Conversion from Orvan 2 to Orvan 3 has completed successfully.") << o.last();
    EXPECT_TRUE(o.has_event("exec C:\\COMMAND.COM /C MAKEBAT   C: D: P")) << o;
    EXPECT_TRUE(o.has_event("exec C:\\COMMAND.COM /C COPY ORVAN.BAT C:\\  >NUL:")) << o;
    std::string batch = m.read("C:\\ORVAN\\ORVAN.BAT");
    EXPECT_NE(batch.find("REM Programs on C:, data on D:, single PC\r\n"), std::string::npos) << batch;
    EXPECT_EQ(m.read("C:\\ORVAN.BAT"), batch);
    // the data set on D: prepared; no set loaded
    for (const std::string& name : list("D:\\ORVAN\\DATA0\\")) EXPECT_EQ(dos_attributes(m.host("D:\\ORVAN\\DATA0\\" + name)), "0x80") << name;
    EXPECT_EQ(o.events_starting("insert A: "), std::vector<std::string>{"insert A: sets/CV/DISK1"});
    EXPECT_FALSE(m.exists("C:\\ORVAN\\IUNEWMST.NM3"));
}

}  // namespace
