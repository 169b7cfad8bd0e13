// Bad names and paths as programs hand them to DOS: each gets the error DOS 3.3 gives, and none
// reaches outside the drive's folder or changes a file there.
#include <filesystem>
#include <functional>

#include "tests/dos/services_fixture.h"

namespace dos_test {
namespace {

using pc::DATA_SEGMENT;
using testing_support::exists;
using testing_support::read_file;
using testing_support::write_file;
namespace doserr = pc::doserr;
namespace fs = std::filesystem;

// DOS calls go through the fixture's helpers, while files are planted and checked directly on the
// host, so a wrong answer from DOS cannot hide a change on disk. One test runs a table of bad
// names in order against one shared drive and then inspects the disk; the other reads past the end
// of a file. Both rely on KIT\KEEP.DAT holding exactly "kept".
class BadInput : public DosTest {
protected:
    // The machine folder holds a secret beside drive C:; C: holds links that lead to it.
    void SetUp() override {
        DosTest::SetUp();
        write_file(m.path("secret/KEY.TXT"), "secret");
        write_file(host("KIT/KEEP.DAT"), "kept");
        fs::create_symlink(m.path("secret/KEY.TXT"), host("OUT.TXT"));
        fs::create_symlink(m.path("secret"), host("OUTDIR"));
    }
};

// In the table a fault in a folder's name gives PATH_NOT_FOUND, one in the last name
// FILE_NOT_FOUND: compare B<D\NAME.TXT with BAD|NAME.TXT. A link cannot be opened, yet its name
// counts as taken, so creating, renaming or making a folder there gives ACCESS_DENIED.
TEST_F(BadInput, EachGetsTheDosErrorAndNothingOutsideTheDriveChanges) {
    // Seven folders of eight characters: 63 characters from the root, where DOS takes no more.
    std::string deep = "C:", host_deep = host("");
    for (char c = 'A'; c <= 'G'; ++c) {
        deep += "\\" + std::string(8, c);
        host_deep += "/" + std::string(8, c);
    }
    // The folders must exist, or the cases built on deep would get PATH_NOT_FOUND for a missing
    // folder and prove nothing about length. With \X added, deep is 65 characters from the root.
    fs::create_directories(host_deep);
    // 131 characters, whose first 128 alone would name C:\KEEP.
    std::string too_long = "C:";
    // Each round adds five characters and leads back to the root: 2 + 24 * 5 = 122, and the nine
    // of \KEEP.DAT make 131.
    for (int i = 0; i < 24; ++i) too_long += "\\A\\..";
    too_long += "\\KEEP.DAT";
    // Each call is stored as a function, so nothing runs while the table is built.
    struct Case {
        const char* what;
        std::function<Result()> call;
        uint16_t error;
    } cases[] = {
        {"open above the root", [&] { return open("C:\\..\\SECRET\\KEY.TXT", 0); }, doserr::PATH_NOT_FOUND},
        {"climb out of a folder", [&] { return open("KIT\\..\\..\\KEY.TXT", 0); }, doserr::PATH_NOT_FOUND},
        {"create above the root", [&] { return create("\\..\\NEW.TXT"); }, doserr::PATH_NOT_FOUND},
        {"change to above the root", [&] { return named(0x3B00, "C:\\.."); }, doserr::PATH_NOT_FOUND},
        {"open a link out of the drive", [&] { return open("OUT.TXT", 2); }, doserr::FILE_NOT_FOUND},
        {"create over it", [&] { return create("OUT.TXT"); }, doserr::ACCESS_DENIED},
        {"delete it", [&] { return named(0x4100, "OUT.TXT"); }, doserr::FILE_NOT_FOUND},
        {"its attributes", [&] { return named(0x4301, "OUT.TXT", pc::attr::READ_ONLY); }, doserr::FILE_NOT_FOUND},
        {"rename onto it", [&] { return rename("KIT\\KEEP.DAT", "OUT.TXT"); }, doserr::ACCESS_DENIED},
        {"open through a linked folder", [&] { return open("OUTDIR\\KEY.TXT", 0); }, doserr::PATH_NOT_FOUND},
        {"change to it", [&] { return named(0x3B00, "OUTDIR"); }, doserr::PATH_NOT_FOUND},
        {"make a folder over it", [&] { return named(0x3900, "OUTDIR"); }, doserr::ACCESS_DENIED},
        {"find in it", [&] { return find_first("C:\\OUTDIR\\*.*", 0x3F); }, doserr::PATH_NOT_FOUND},
        {"a refused character", [&] { return create("BAD|NAME.TXT"); }, doserr::FILE_NOT_FOUND},
        {"one in a folder's name", [&] { return create("B<D\\NAME.TXT"); }, doserr::PATH_NOT_FOUND},
        {"a wildcard where none may be", [&] { return create("KIT\\*.DAT"); }, doserr::FILE_NOT_FOUND},
        {"delete by wildcard", [&] { return named(0x4100, "KIT\\*.DAT"); }, doserr::FILE_NOT_FOUND},
        {"two dots in a name", [&] { return open("KIT\\KEEP.D.AT", 0); }, doserr::FILE_NOT_FOUND},
        {"a path over 64 characters", [&] { return create(deep + "\\X.DAT"); }, doserr::PATH_NOT_FOUND},
        {"a folder over 64", [&] { return named(0x3900, deep + "\\X"); }, doserr::PATH_NOT_FOUND},
        {"a missing drive", [&] { return create("Q:\\NEW.TXT"); }, doserr::PATH_NOT_FOUND},
        {"a missing drive's folder", [&] { return named(0x3B00, "Q:\\KIT"); }, doserr::PATH_NOT_FOUND},
        {"a name longer than DOS takes", [&] { return create(too_long); }, doserr::PATH_NOT_FOUND},
        {"rename onto a device", [&] { return rename("KIT\\KEEP.DAT", "NUL"); }, doserr::ACCESS_DENIED},
    };
    // EXPECT lets the loop go on after a mismatch. The changes of directory must fail, or relative
    // names in later cases would start from another folder.
    for (const Case& c : cases) EXPECT_EQ(c.call().error(), c.error) << c.what;

    EXPECT_EQ(read_file(m.path("secret/KEY.TXT")), "secret");
    // is_symlink looks at the link itself, so this fails if a plain file took its place, even with
    // the secret intact.
    EXPECT_TRUE(fs::is_symlink(host("OUT.TXT")));
    EXPECT_EQ(read_file(host("KIT/KEEP.DAT")), "kept");
    EXPECT_FALSE(exists(m.path("NEW.TXT")));
    EXPECT_FALSE(exists(m.path("drives/NEW.TXT")));
    EXPECT_FALSE(exists(host("KEEP"))) << "a long name is not cut into another";
    EXPECT_FALSE(exists(m.path("secret/NEW.TXT")));
    EXPECT_TRUE(fs::is_empty(host_deep)) << "nothing was made beyond 64 characters";
    EXPECT_EQ(find_all("C:\\*.*", 0x37), std::vector<std::string>({"AAAAAAAA", "KIT"})) << "the links are invisible";
    EXPECT_EQ(find_all("C:\\KIT\\*.*", 0), std::vector<std::string>({"KEEP.DAT"})) << "nothing was made";
}

// Reading past the end of a file gives what there is, then nothing; the file stays as it was.
TEST_F(BadInput, AReadPastTheEndGivesWhatThereIs) {
    Result o = open("KIT\\KEEP.DAT", 2);
    ASSERT_TRUE(o.ok());
    ASSERT_TRUE(seek(o.r.ax, 0, 100).ok());
    // The "?" shows that the read really sets the string: left untouched, it would not compare
    // equal to "".
    std::string got = "?";
    Result r = read(o.r.ax, 10, &got);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(got, "");
    // From offset 2 only two of the four bytes remain, so asking for 10 succeeds with "pt".
    ASSERT_TRUE(seek(o.r.ax, 0, 2).ok());
    ASSERT_TRUE(read(o.r.ax, 10, &got).ok());
    EXPECT_EQ(got, "pt");
    close(o.r.ax);
    EXPECT_EQ(read_file(host("KIT/KEEP.DAT")), "kept");
}

}  // namespace
}  // namespace dos_test
