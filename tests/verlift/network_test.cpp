// The conversion of an installation on a NetWare server, from VERLIFT's start to the completion
// message, on one of two workstations of the server (the programs on SYS:, the data on VOL1:):
// the data files and control files with their attributes for sharing, the start batch file on
// SYS:PUBLIC, and the other workstation seeing the converted data; a data volume short of
// directory entries, and the restart once it has them.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/xattr.h>

#include <filesystem>

#include "pc/process/programs.h"
#include "tests/verlift/verlift_fixture.h"

namespace {

using namespace verlift_test;

const std::string D0 = "N:\\ORVAN\\DATA0\\", D1 = "N:\\ORVAN\\DATA1\\";
const std::string COMPLETED = "Conversion from Orvan 2 to Orvan 3 has completed successfully.";
const std::vector<std::string> SETS = {"QX", "PB", "AP", "GL"};
const std::string SHAREABLE = "0x80", SHAREABLE_READ_ONLY = "0x81";

class OnTheServer : public NetworkScenario {
protected:
    void SetUp() override {
        NetworkScenario::SetUp();
        programs();
        write("M:\\ORVAN\\COMPANY.MST", "DATA0 Harbour Street Advertising\r\nDATA1 Northgate Media Services\r\n");
        write("M:\\ORVAN\\TRAINING.NO", "live data\r\n");
        data_sets();
    }
    // The whole conversion on this workstation, with the keys of every screen.
    std::string conversion() const { return "\"Y\"" + through_confirmation() + program_diskettes(SETS); }
    std::string volume(const std::string& rel) const { return m.path("server/" + rel); }
};

TEST_F(OnTheServer, OneWorkstationConvertsAndTheOtherSeesTheConvertedData) {
    // Orvan 2's public start batch file, shareable and read-only
    std::string public_copy = volume("SYS/PUBLIC/ORVAN.BAT");
    testing_support::write_file(public_copy, "ECHO OFF\r\nREM Orvan 2\r\n");
    ASSERT_EQ(setxattr(public_copy.c_str(), "user.DOSATTRIB", "0x81", 4, 0), 0);
    ASSERT_EQ(chmod(public_copy.c_str(), 0444), 0);
    Outcome o = run(conversion());
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_EQ(o.last().row(20), COMPLETED) << o.last();

    // the data: converted, every file shareable and writable
    for (const std::string& d : {D0, D1}) {
        expect_converted(d);
        for (const std::string& name : list(d)) EXPECT_EQ(dos_attributes(host(d + name)), SHAREABLE) << d << name;
    }
    // the programs: each set's files whole, shareable and read-only
    for (const std::string& code : SETS)
        for (const auto& [name, bytes] : set_files(m.path("sets/" + code), code == "QX")) {
            EXPECT_EQ(read("M:\\ORVAN\\" + name), bytes) << name;
            EXPECT_EQ(dos_attributes(host("M:\\ORVAN\\" + name)), SHAREABLE_READ_ONLY) << name;
        }
    // the control files; the start batch file for programs on SYS: and data on VOL1:
    for (const char* name : {"ORVANTRM.DAT", "ORVANTRM.IDX"}) EXPECT_EQ(dos_attributes(host(std::string("M:\\ORVAN\\") + name)), SHAREABLE) << name;
    for (const char* name : {"COMPANY.MST", "TRAINING.NO", "ORVAN.BAT"})
        EXPECT_EQ(dos_attributes(host(std::string("M:\\ORVAN\\") + name)), SHAREABLE_READ_ONLY) << name;
    EXPECT_TRUE(o.has_event("exec C:\\COMMAND.COM /C MAKEBAT   SYS: VOL1: N")) << o;
    std::string batch = read("M:\\ORVAN\\ORVAN.BAT");
    EXPECT_NE(batch.find("REM Programs on SYS:, data on VOL1:, NetWare file server"), std::string::npos) << batch;
    // the public copy replaced, and read-only again
    EXPECT_EQ(testing_support::read_file(public_copy), batch);
    EXPECT_EQ(dos_attributes(public_copy), SHAREABLE_READ_ONLY);
    EXPECT_FALSE(o.last().contains("SYS:PUBLIC")) << o.last();
    EXPECT_FALSE(std::filesystem::exists(volume("SYS/ORVAN/IUNEWMST.NM3")));
    EXPECT_FALSE(std::filesystem::exists(volume("SYS/ORVAN/ORVMENU$.QX2")));

    // the other workstation of the server: its VERLIFT finds the data converted, and the
    // data and the new start batch file are there for its programs
    testing_support::TestMachine other(testing_support::config_with(
        "", "", "[netware]\nshell = true\nserver = \"" + m.path("server") + "\"\n"));
    other.stubs("C:\\", {"COMMAND", "VERLIFT", "PRIMER", "AUDITR"});
    std::map<std::string, std::string> data0 = folder_files(host("N:\\ORVAN\\DATA0"));
    Outcome seen = other.session("\"VERLIFT\" ENTER \"Y\"" + through_confirmation() +
                                 "{expect 4 \"It appears the conversion program has run before.\"} SPACE "
                                 "\"TYPE N:\\ORVAN\\DATA0\\GLCONTRL.DAT\" ENTER {expect \"ORVAN3 GLCONTRL.OLD\"} "
                                 "\"TYPE M:ORVAN.BAT\" ENTER {expect \"REM Programs on SYS:, data on VOL1:\"} "
                                 "\"EXIT\" ENTER");
    EXPECT_EQ(seen.status, 0) << seen;
    EXPECT_EQ(folder_files(host("N:\\ORVAN\\DATA0")), data0);
}

TEST_F(OnTheServer, NoPublicCopyIsMadeWhereNoneWas) {
    std::filesystem::create_directories(volume("SYS/PUBLIC"));
    Outcome o = run(conversion());
    ASSERT_EQ(o.status, 0) << o;
    const std::string message = "ORVAN.BAT is not on SYS:PUBLIC ! You must copy it from SYS:.";
    EXPECT_TRUE(shows(o.last(), 12, 1, message)) << o.last();
    EXPECT_EQ(o.last().row(20), COMPLETED) << o.last();
    EXPECT_FALSE(std::filesystem::exists(volume("SYS/PUBLIC/ORVAN.BAT")));
}

// The host's immutable flag on a file (or off again): then nobody may change its attributes,
// as an operator without the right to modify SYS:PUBLIC may not. False where the host refuses.
bool immutable(const std::string& file, bool on) {
    int fd = open(file.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return ok;
}

TEST_F(OnTheServer, APublicCopyThatCannotBeMadeWritableIsLeftAsItWas) {
    // a restart after every set was loaded: straight to the data preparation and the batch file
    write("M:\\ORVAN\\MAKEBAT.EXE", pc::stub_text("MAKEBAT"));
    write("M:\\ORVAN\\IUNEWMST.NM3", "YYYYNNNNNNNNYYYYNNNNNNNNNN" + std::string(24, ' '));
    std::string public_copy = volume("SYS/PUBLIC/ORVAN.BAT");
    testing_support::write_file(public_copy, "ECHO OFF\r\nREM Orvan 2\r\n");
    ASSERT_EQ(setxattr(public_copy.c_str(), "user.DOSATTRIB", "0x81", 4, 0), 0);
    ASSERT_EQ(chmod(public_copy.c_str(), 0444), 0);
    if (!immutable(public_copy, true)) GTEST_SKIP() << "the host does not let this test make a file immutable";
    Outcome o = run("\"Y\"" + std::string(FLOPPY_A) +
                    "{expect 25 \"Is this a restart for mounting program diskettes (Y/N) ?\"} \"Y\"" + READY_TO_MOUNT +
                    diskette_keys("CV", 1));
    immutable(public_copy, false);
    ASSERT_EQ(o.status, 0) << o;
    const std::string message = "ORVAN.BAT Can't be copied to SYS:PUBLIC ! You must copy it from SYS:.";
    EXPECT_TRUE(shows(o.last(), 12, 1, message)) << o.last();
    EXPECT_EQ(o.last().row(20), COMPLETED) << o.last();
    EXPECT_EQ(testing_support::read_file(public_copy), "ECHO OFF\r\nREM Orvan 2\r\n");
    EXPECT_FALSE(o.has_event("exec C:\\COMMAND.COM /C COPY ORVAN.BAT K: >NUL:")) << o;
    EXPECT_EQ(dos_attributes(host("M:\\ORVAN\\ORVAN.BAT")), SHAREABLE_READ_ONLY);
}

TEST_F(OnTheServer, ADataVolumeShortOfDirectoryEntriesIsPreparedByTheRestart) {
    auto entries = [&](int n) {
        testing_support::write_file(m.path("server/server.toml"),
                                    "[[volume]]\nname = \"SYS\"\nblocks = 20000\nfree_directory_entries = 5000\n"
                                    "[[volume]]\nname = \"VOL1\"\nblocks = 20000\nfree_directory_entries = " +
                                        std::to_string(n) + "\n");
    };
    entries(40);
    const std::string short_of_entries = "At least 60 directory entries must be available.  Press <Esc>.";
    std::string keys = conversion();
    std::string batch = diskette_keys("CV", 1);
    keys.insert(keys.size() - batch.size(), "{expect 25 " + keys_of(short_of_entries) + "} ESC\n");
    Outcome o = run(keys);
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_FALSE(o.last().contains(COMPLETED)) << o.last();
    // nothing prepared; the record of the loading, every set in, stays for the restart
    for (const std::string& name : list(D0)) EXPECT_NE(dos_attributes(host(D0 + name)), SHAREABLE) << name;
    EXPECT_EQ(read("M:\\ORVAN\\IUNEWMST.NM3"), "YYYYNNNNNNNNYYYYNNNNNNNNNN" + std::string(24, ' '));

    entries(5000);
    Outcome again = run("\"Y\"" + std::string(FLOPPY_A) +
                        "{expect 25 \"Is this a restart for mounting program diskettes (Y/N) ?\"} \"Y\"" + READY_TO_MOUNT +
                        batch);
    ASSERT_EQ(again.status, 0) << again;
    EXPECT_EQ(again.last().row(20), COMPLETED) << again.last();
    EXPECT_TRUE(again.events_starting("insert A: sets/GL").empty());
    for (const std::string& d : {D0, D1})
        for (const std::string& name : list(d)) EXPECT_EQ(dos_attributes(host(d + name)), SHAREABLE) << d << name;
    EXPECT_FALSE(std::filesystem::exists(volume("SYS/ORVAN/IUNEWMST.NM3")));
}

TEST_F(OnTheServer, VolumesThatTellNoFreeSpaceAreJudgedByTheirDirectoryEntries) {
    // DOS's free space answers for the drives of both volumes as for an invalid drive
    auto volumes = [&](int sys_entries) {
        testing_support::write_file(m.path("server/server.toml"),
                                    "[[volume]]\nname = \"SYS\"\nblocks = 20000\nfree_space = \"invalid drive\"\n"
                                    "free_directory_entries = " + std::to_string(sys_entries) + "\n"
                                    "[[volume]]\nname = \"VOL1\"\nblocks = 20000\nfree_space = \"invalid drive\"\n"
                                    "free_directory_entries = 5000\n");
    };
    volumes(99);
    // the conversion does not stop for room it cannot know; the first program diskette is
    // refused for want of directory entries on the program volume
    const std::string short_of_entries = "Not enough directory entries, need 100.  Press <Esc>.";
    Outcome o = run("\"Y\"" + through_confirmation() + READY_TO_MOUNT + "{expect 25 " +
                    keys_of(diskette_request("System", 1)) + "} {insert A: sets/QX/DISK1} ENTER {expect 25 " +
                    keys_of(short_of_entries) + "} ENTER");
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_FALSE(o.screen_record.find("bytes Free!") != std::string::npos);
    EXPECT_TRUE(shows(o.screens.at(o.screens.size() - 2), 23, 1, "(RC =-9998")) << o.screens.at(o.screens.size() - 2);
    for (const std::string& d : {D0, D1}) expect_converted(d);
    EXPECT_FALSE(std::filesystem::exists(volume("SYS/ORVAN/ORVMENU$.EXE")));

    // with the entries there, the restart loads every set and completes
    volumes(100);
    Outcome again = run("\"Y\"" + std::string(FLOPPY_A) +
                        "{expect 25 \"Is this a restart for mounting program diskettes (Y/N) ?\"} \"Y\"" +
                        program_diskettes(SETS));
    ASSERT_EQ(again.status, 0) << again;
    EXPECT_EQ(again.last().row(20), COMPLETED) << again.last();
}

}  // namespace
