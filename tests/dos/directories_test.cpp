// Directories and names: make, remove, change and tell the current directory, delete, attributes,
// rename and move.
#include <filesystem>

#include "pc/machine.h"
#include "tests/dos/services_fixture.h"

namespace dos_test {
namespace {

using pc::DATA_SEGMENT;
using testing_support::exists;
using testing_support::read_file;
using testing_support::write_file;
namespace doserr = pc::doserr;
namespace fs = std::filesystem;

// Each test sends names through DOS calls and compares the error code, then looks at the host's
// folder to see what really happened. Steps within a test build on each other, since the current
// directory and the files made so far carry over to the next call. Tests share nothing, as each
// gets a fixture of its own.
class Directories : public DosTest {
protected:
    // 47h: the current directory of a drive (0 the current one), or "error".
    std::string cwd(uint8_t drive = 0, Result* out = nullptr) {
        pc::Regs r;
        r.ax = 0x4700;
        r.dx = drive;
        r.ds = DATA_SEGMENT;
        r.si = NAME2_AT;
        Result res = call(r);
        // Set before success is checked, so a caller can read the error code that the returned
        // string "error" leaves out.
        if (out) *out = res;
        // The answer has neither drive letter nor leading backslash, so an empty string means the
        // root. The buffer is read only when the call succeeded.
        return res.ok() ? mem().read_asciiz(DATA_SEGMENT, NAME2_AT, 64) : "error";
    }
};

TEST_F(Directories, MakeChangeTellRemove) {
    ASSERT_TRUE(named(0x3900, "C:\\KIT").ok());
    EXPECT_TRUE(fs::is_directory(host("KIT")));
    ASSERT_TRUE(named(0x3900, "\\KIT\\SUB").ok());
    EXPECT_EQ(named(0x3900, "KIT").error(), doserr::ACCESS_DENIED) << "it exists";
    EXPECT_EQ(named(0x3900, "C:\\NONE\\SUB").error(), doserr::PATH_NOT_FOUND);

    // Given in lower case, told back in upper case.
    ASSERT_TRUE(named(0x3B00, "kit\\sub").ok());
    EXPECT_EQ(cwd(), "KIT\\SUB");
    EXPECT_EQ(cwd(3), "KIT\\SUB") << "DL = 3 is C:";
    EXPECT_EQ(cwd(1), "") << "A: stays at its root";
    Result bad;
    // Drives count from 1 for A:, so 17 is Q:, which is not there.
    cwd(17, &bad);
    EXPECT_EQ(bad.error(), doserr::INVALID_DRIVE);

    make_file("F.DAT", "x");  // relative to the current directory
    EXPECT_TRUE(exists(host("KIT/SUB/F.DAT")));
    // SUB also holds F.DAT here, so this shows that being the current directory is reported ahead
    // of not being empty.
    EXPECT_EQ(named(0x3A00, "C:\\KIT\\SUB").error(), doserr::CURRENT_DIRECTORY);
    ASSERT_TRUE(named(0x3B00, "..").ok());
    EXPECT_EQ(cwd(), "KIT");
    EXPECT_EQ(named(0x3A00, "SUB").error(), doserr::ACCESS_DENIED) << "not empty";
    // Both obstacles must go before SUB can be removed: the current directory has moved up to KIT,
    // and this deletes its last file.
    ASSERT_TRUE(named(0x4100, "SUB\\F.DAT").ok());
    ASSERT_TRUE(named(0x3A00, "SUB").ok());
    EXPECT_FALSE(exists(host("KIT/SUB")));
    EXPECT_EQ(named(0x3A00, "SUB").error(), doserr::PATH_NOT_FOUND);

    ASSERT_TRUE(named(0x3B00, "\\").ok());
    EXPECT_EQ(cwd(), "");
}

TEST_F(Directories, ChangeDirectoryRefusesWhatIsNoDirectory) {
    write_file(host("FILE.DAT"), "x");
    EXPECT_EQ(named(0x3B00, "NOWHERE").error(), doserr::PATH_NOT_FOUND);
    EXPECT_EQ(named(0x3B00, "FILE.DAT").error(), doserr::PATH_NOT_FOUND);
    EXPECT_EQ(named(0x3B00, "Q:\\").error(), doserr::PATH_NOT_FOUND);
    // A refused change leaves the current directory where it was, here the root.
    EXPECT_EQ(cwd(), "");
}

TEST_F(Directories, ADeviceNameIsNoDirectory) {
    // SUB must exist, or SUB\AUX and C:\SUB\NUL would be refused for a missing folder and not for
    // the device name.
    ASSERT_TRUE(named(0x3900, "SUB").ok());
    // A device is recognised in either case, behind a path, with an extension or with a colon.
    for (const char* name : {"PRN", "SUB\\AUX", "LPT1.X", "con", "C:\\SUB\\NUL", "CLOCK$", "COM1:"}) {
        EXPECT_EQ(named(0x3900, name).error(), doserr::ACCESS_DENIED) << name;
        EXPECT_EQ(named(0x3B00, name).error(), doserr::PATH_NOT_FOUND) << name;
    }
    // even where the host has such a folder: DOS sees the device there
    fs::create_directory(host("SUB/AUX"));
    EXPECT_EQ(named(0x3B00, "SUB\\AUX").error(), doserr::PATH_NOT_FOUND);
    EXPECT_EQ(cwd(), "");
    EXPECT_FALSE(exists(host("PRN")));
    EXPECT_FALSE(exists(host("LPT1.X")));
    EXPECT_TRUE(named(0x3900, "PRNX").ok()) << "a name that only begins like a device is a name";
}

TEST_F(Directories, Delete) {
    fs::create_directories(host("DIR"));
    write_file(host("GONE.DAT"), "x");
    write_file(host("KEPT.DAT"), "x");
    // Set through DOS, this attribute is what makes the later delete of KEPT.DAT fail with
    // ACCESS_DENIED.
    ASSERT_TRUE(named(0x4301, "KEPT.DAT", pc::attr::READ_ONLY).ok());

    EXPECT_TRUE(named(0x4100, "gone.dat").ok());
    EXPECT_FALSE(exists(host("GONE.DAT")));
    EXPECT_EQ(named(0x4100, "GONE.DAT").error(), doserr::FILE_NOT_FOUND);
    EXPECT_EQ(named(0x4100, "NOPATH\\X.DAT").error(), doserr::PATH_NOT_FOUND);
    EXPECT_EQ(named(0x4100, "KEPT.DAT").error(), doserr::ACCESS_DENIED);
    EXPECT_TRUE(exists(host("KEPT.DAT")));
    EXPECT_EQ(named(0x4100, "DIR").error(), doserr::ACCESS_DENIED);
    EXPECT_TRUE(fs::is_directory(host("DIR")));
    EXPECT_EQ(named(0x4100, "NUL").error(), doserr::ACCESS_DENIED);
}

TEST_F(Directories, Attributes) {
    write_file(host("A.DAT"), "x");
    fs::create_directories(host("DIR"));
    ASSERT_TRUE(named(0x4301, "A.DAT", pc::attr::HIDDEN | pc::attr::READ_ONLY).ok());
    EXPECT_EQ(attributes_of("A.DAT"), pc::attr::HIDDEN | pc::attr::READ_ONLY);
    // Setting replaces all the attributes and does not add to them: hidden, set just before, is
    // gone when 0x81 is read back.
    ASSERT_TRUE(named(0x4301, "A.DAT", 0x81).ok()) << "read-only and shareable, as on a file server";
    EXPECT_EQ(attributes_of("A.DAT"), 0x81);
    ASSERT_TRUE(named(0x4301, "A.DAT", 0).ok());
    EXPECT_EQ(attributes_of("A.DAT"), 0);

    // The directory and volume bits cannot be given to a file.
    EXPECT_EQ(named(0x4301, "A.DAT", pc::attr::DIRECTORY).error(), doserr::ACCESS_DENIED);
    EXPECT_EQ(named(0x4301, "A.DAT", pc::attr::VOLUME).error(), doserr::ACCESS_DENIED);
    // Masked, so other bits on the folder do not matter.
    EXPECT_EQ(attributes_of("DIR") & pc::attr::DIRECTORY, pc::attr::DIRECTORY);
    EXPECT_EQ(named(0x4300, "MISSING.DAT").error(), doserr::FILE_NOT_FOUND);
    EXPECT_EQ(named(0x4300, "NODIR\\TEST").error(), doserr::PATH_NOT_FOUND) << "how the kit tests a directory";
    EXPECT_EQ(named(0x4302, "A.DAT").error(), doserr::INVALID_FUNCTION);
}

class Renames : public DosTest {
protected:
    // The configuration adds drive D:, and its folder is made in the constructor, which runs
    // before SetUp.
    Renames() : DosTest(config_with("", "", "\n[drive.D]\nfolder = \"drives/D\"\n")) {
        fs::create_directories(m.path("drives/D"));
    }
};

TEST_F(Renames, RenameAndMoveOnOneDrive) {
    write_file(host("OLD.DAT"), "content");
    write_file(host("OTHER.DAT"), "other");
    fs::create_directories(host("SUB"));
    fs::create_directories(host("DIR"));

    ASSERT_TRUE(rename("OLD.DAT", "NEW.DAT").ok());
    EXPECT_EQ(read_file(host("NEW.DAT")), "content");
    EXPECT_FALSE(exists(host("OLD.DAT")));
    ASSERT_TRUE(rename("NEW.DAT", "SUB\\MOVED.DAT").ok()) << "a file moves to another directory";
    EXPECT_EQ(read_file(host("SUB/MOVED.DAT")), "content");

    // An existing target is never overwritten; the next line checks that it still has the content
    // of the file moved there first.
    EXPECT_EQ(rename("OTHER.DAT", "SUB\\MOVED.DAT").error(), doserr::ACCESS_DENIED) << "the new name exists";
    EXPECT_EQ(read_file(host("SUB/MOVED.DAT")), "content");
    EXPECT_EQ(rename("MISSING.DAT", "X.DAT").error(), doserr::FILE_NOT_FOUND);
    EXPECT_EQ(rename("OTHER.DAT", "NOPATH\\X.DAT").error(), doserr::PATH_NOT_FOUND);
    // D: exists, so the refusal comes from crossing drives and not from a missing one. The file
    // must stay on C:.
    EXPECT_EQ(rename("OTHER.DAT", "D:\\OTHER.DAT").error(), doserr::NOT_SAME_DEVICE);
    EXPECT_TRUE(exists(host("OTHER.DAT")));

    ASSERT_TRUE(rename("DIR", "RENAMED").ok()) << "a directory may change its name";
    EXPECT_TRUE(fs::is_directory(host("RENAMED")));
    // SUB exists and has no RENAMED in it, so only the change of parent can be the reason for the
    // refusal.
    EXPECT_EQ(rename("RENAMED", "SUB\\RENAMED").error(), doserr::ACCESS_DENIED) << "but not its parent";
    EXPECT_TRUE(fs::is_directory(host("RENAMED")));
}

}  // namespace
}  // namespace dos_test
