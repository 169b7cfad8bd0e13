// The file and directory utilities on local drives: the directory search and its record kept
// across the services that move the transfer address, volume labels, free space, the directory
// part of a path and the attribute services.
#include <set>
#include <string>

#include "common/startup.h"
#include "disklib/diskvars.h"
#include "disklib/fileserv.h"
#include "disklib/fileutil.h"
#include "tests/disklib/disklib_fixture.h"

using namespace orvan;
using disklib_test::DiskTest;

namespace {

// These tests put their input into the shared variables of lib and disk, call a routine that takes
// no arguments and read the outcome from the same variables. A search starts with FIND_FIRST, goes
// on with FIND_NEXT and ends when disk.FIND_FAIL is no longer 0; disk.DTA carries it from step to
// step, which is why a damaged record can end it. FILE_NAME, TEXT and ATTR may hold a result where
// the input was, so they are set afresh for a new question. The path test needs no fixture, as it
// only rewrites lib.TEXT.
class Search : public DiskTest {
protected:
    // Every name FIND.FIRST and FIND.NEXT give for pattern, with between the steps what between
    // runs.
    template <class Between>
    std::vector<std::string> all_found(const std::string& pattern, Between between) {
        std::vector<std::string> names;
        // FILE_NAME is the pattern going in and the found name coming out, so after the first hit
        // the pattern is gone from it.
        lib.FILE_NAME = pattern;
        FIND_FIRST();
        while (disk.FIND_FAIL == 0) {
            // The name is kept before between runs, so whatever between does to the shared
            // variables cannot change the list.
            names.push_back(lib.FILE_NAME);
            between();
            FIND_NEXT();
        }
        return names;
    }
    std::vector<std::string> all_found(const std::string& pattern) {
        return all_found(pattern, [] {});
    }
};

using Drives = DiskTest;
using Attributes = DiskTest;

}  // namespace

TEST_F(Search, FindsFilesAndDirectoriesOfAPattern) {
    m.write("C:\\KIT\\PGMS\\A.EXE", "a");
    m.write("C:\\KIT\\PGMS\\B.DAT", "b");
    m.write("C:\\KIT\\PGMS\\SUB\\C.DAT", "c");
    m.write("C:\\KIT\\PGMS\\HIDDEN.SYS", "h");
    disk.ATTR_NAME = "C:\\KIT\\PGMS\\HIDDEN.SYS";
    // 2 is the DOS hidden bit. ATTR is the wanted attribute going in and the result coming out, 0
    // for success.
    disk.ATTR = 2;
    ATTR_SET();
    ASSERT_EQ(disk.ATTR, 0);

    std::vector<std::string> names = all_found("C:\\KIT\\PGMS\\*.*");
    // Comparing sets leaves the order of the entries open; the size check that follows rules out a
    // name given twice.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{".", "..", "A.EXE", "B.DAT", "HIDDEN.SYS", "SUB"}));
    EXPECT_EQ(names.size(), 6u);
    EXPECT_EQ(lib.FILE_NAME, "") << "nothing more found";
    EXPECT_EQ(disk.FIND_FAIL, 1);

    lib.FILE_NAME = "C:\\KIT\\PGMS\\S*.*";
    FIND_FIRST();
    EXPECT_EQ(lib.FILE_NAME, "SUB");
    EXPECT_EQ(disk.ATTR, 0x10);
    EXPECT_EQ(disk.FIND_FAIL, 0);
    // 43 bytes is the length of a DOS find record, with the attribute at offset 21 and the
    // zero-ended name from offset 30. The length is asserted first because the reads below depend
    // on it.
    ASSERT_EQ(disk.DTA.size(), 43u);
    EXPECT_EQ(disk.DTA[21], 0x10) << "the record as DOS laid it out";
    EXPECT_EQ(disk.DTA.substr(30, 4), std::string("SUB\0", 4));
}

TEST_F(Search, APatternWithoutADotGetsAnyExtension) {
    m.write("C:\\KIT\\PGMS\\A.EXE", "a");
    m.write("C:\\KIT\\PGMS.OLD", "old");
    std::vector<std::string> names = all_found("C:\\KIT\\PGMS");
    // Writing A.EXE made the directory PGMS, which matches as a name with an empty extension; the
    // file inside it is not listed.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{"PGMS", "PGMS.OLD"}));
    lib.FILE_NAME = "C:\\KIT.V2\\X";  // a dot in the path: nothing appended
    FIND_FIRST();
    EXPECT_EQ(disk.FIND_FAIL, 1);
}

TEST_F(Search, FindNextGoesOnAfterTheServicesThatMoveTheTransferAddress) {
    for (const char* name : {"A.DAT", "B.DAT", "C.DAT", "D.DAT", "E.DAT"}) m.write(std::string("C:\\SET\\") + name, name);
    std::vector<std::string> alone = all_found("C:\\SET\\*.DAT");
    ASSERT_EQ(alone.size(), 5u);

    // The callback makes other searches between two steps. The result is compared as a list, so a
    // name lost, repeated or out of order would show.
    std::vector<std::string> interrupted = all_found("C:\\SET\\*.DAT", [] {
        std::string other = std::string("C:\\*.*") + '\0';
        int16_t result = 0;
        PATH_EXISTS(other, result);
        // A failed ASSERT leaves only the lambda; the search loop around it goes on.
        ASSERT_EQ(result, 0);
        // 13 bytes hold the longest DOS name, 8 + 1 + 3 characters, and its ending zero.
        std::string found(13, ' ');
        int16_t attribute = 0, operation = 1;
        FILE_FIND(other, attribute, found, operation, result);
        ASSERT_EQ(result, 0);
    });
    EXPECT_EQ(interrupted, alone);
}

TEST_F(Search, AFailedSearchKeepsTheLastRecordAndAMalformedOneEndsTheSearch) {
    lib.FILE_NAME = "A:\\PGMS\\*.*";
    FIND_FIRST();
    ASSERT_EQ(disk.FIND_FAIL, 0);
    const std::string record = disk.DTA;
    const int16_t attribute = disk.ATTR;

    for (const char* pattern : {"C:\\NODIR\\*.*", "C:\\NONE.*", "Q:\\*.*"}) {
        lib.FILE_NAME = pattern;
        FIND_FIRST();
        EXPECT_EQ(disk.FIND_FAIL, 1) << pattern;
        EXPECT_EQ(lib.FILE_NAME, "") << pattern;
        EXPECT_EQ(disk.DTA, record) << pattern;
        EXPECT_EQ(disk.ATTR, attribute) << pattern;
    }
    // Two records have the right length but unusable content, and one is too short.
    for (std::string bad : {std::string(43, '\xFF'), std::string(43, '\0'), std::string("short")}) {
        disk.DTA = bad;
        FIND_NEXT();
        EXPECT_EQ(disk.FIND_FAIL, 1);
        EXPECT_EQ(lib.FILE_NAME, "");
    }
}

TEST_F(Drives, LabelReadGivesTheLabelAsWritten) {
    struct Case {
        const char* drive;
        const char* label;
        int16_t rc;
    } cases[] = {
        {"A", "ORVANSYS001", 0},  // 11 characters: DOS shows it with a dot, the label has none
        {"a:", "ORVANSYS001", 0},
        {"", "HARDDISK", 0},      // the current drive
        {"C", "HARDDISK", 0},
        {"B", "", 2},             // the empty drive, with no prompt
    };
    for (const Case& c : cases) {
        lib.TEXT = c.drive;
        // -5 is not an expected result of any case, so a call that left RC or IORC alone would
        // fail.
        lib.RC = lib.IORC = -5;
        LABEL_READ();
        EXPECT_EQ(disk.LABEL, c.label) << c.drive;
        EXPECT_EQ(lib.RC, c.rc) << c.drive;
        EXPECT_EQ(lib.IORC, c.rc) << c.drive;
    }
    EXPECT_EQ(screen().find("Abort"), std::string::npos) << screen();
    EXPECT_EQ(lib.TEXT, "B") << "the text variable is only read";
}

TEST_F(Drives, LabelReadOfADriveWithoutALabelFails) {
    lib.TEXT = "D";
    LABEL_READ();
    EXPECT_EQ(disk.LABEL, "");
    // DOS answers a search without a match with 2 (file not found) or 18 (no more files); either
    // is accepted, added to RC_DOS.
    EXPECT_TRUE(lib.RC == RC_DOS + 2 || lib.RC == RC_DOS + 18) << lib.RC;
    EXPECT_EQ(lib.IORC, lib.RC);
}

TEST_F(Drives, DiskFreeGivesTheSpaceOfTheDrive) {
    lib.TEXT = "A:\\PGMS";
    DISK_FREE();
    // 362496 is 354 clusters of 1024 bytes. It is 6144 less than 360 * 1024, the 12 sectors of
    // boot record, file allocation tables and root directory.
    EXPECT_EQ(disk.TOTAL_BYTES, 362496) << "a 360K diskette";
    EXPECT_GT(disk.FREE_BYTES, 0);
    EXPECT_LT(disk.FREE_BYTES, disk.TOTAL_BYTES);

    lib.TEXT = "c";
    DISK_FREE();
    double c_total = disk.TOTAL_BYTES, c_free = disk.FREE_BYTES;
    EXPECT_GT(c_total, 30e6) << "the 32M hard disk";
    lib.TEXT = "";
    DISK_FREE();
    EXPECT_EQ(disk.TOTAL_BYTES, c_total) << "the current drive";
    EXPECT_EQ(disk.FREE_BYTES, c_free);

    // After a failure TOTAL_BYTES still describes the drive asked for before, so a caller has to
    // look at FREE_BYTES first.
    for (const char* invalid : {"Q", "1"}) {
        lib.TEXT = invalid;
        DISK_FREE();
        EXPECT_EQ(disk.FREE_BYTES, -1) << invalid;
        EXPECT_EQ(disk.TOTAL_BYTES, c_total) << "kept";
    }
}

TEST(PathDir, TheDirectoryPartOfAPath) {
    struct Case {
        const char* path;
        const char* dir;
    } cases[] = {
        {"A:\\PGMS\\*.*", "\\PGMS\\"}, {"ORVAN.DAT", ""},         {"A:*.*", ""},
        {"C:\\", "\\"},                {"\\ORVAN\\DATA0\\", "\\ORVAN\\DATA0\\"},
        {"C:\\ORVAN\\X.DAT", "\\ORVAN\\"}, {"", ""},              {"X\\A:B", ""},
    };
    for (const Case& c : cases) {
        lib.TEXT = c.path;
        PATH_DIR();
        EXPECT_EQ(lib.TEXT, c.dir) << c.path;
    }
}

TEST_F(Attributes, GetAndSetTheAttributeByte) {
    disk.ATTR_NAME = "C:\\THERE.DAT";
    disk.ATTR = 1;
    ATTR_SET();
    EXPECT_EQ(disk.ATTR, 0);
    EXPECT_EQ(disk.ATTR_NAME, std::string("C:\\THERE.DAT\0", 13)) << "a zero byte appended";
    ATTR_GET();
    // The mask drops bit 0x20, the archive bit, which DOS sets on files that were written.
    EXPECT_EQ(disk.ATTR & 0x1F, 1);
    EXPECT_EQ(disk.ATTR_NAME.size(), 13u) << "once";

    disk.ATTR = -2;  // the absolute value: hidden
    ATTR_SET();
    EXPECT_EQ(disk.ATTR, 0);
    ATTR_GET();
    EXPECT_EQ(disk.ATTR & 0x1F, 2);
    disk.ATTR = 0;
    ATTR_SET();
    // ATTR is 0 after a successful ATTR_SET anyway, so only reading it back shows that the bits
    // were cleared.
    ATTR_GET();
    EXPECT_EQ(disk.ATTR & 0x1F, 0);

    // Errors are DOS codes with the sign turned: 2, file not found, gives -2 and 3, path not
    // found, gives -3.
    for (auto [name, error] : {std::pair{"C:\\MISSING.DAT", -2}, std::pair{"C:\\NODIR\\X.DAT", -3}}) {
        disk.ATTR_NAME = name;
        ATTR_GET();
        EXPECT_EQ(disk.ATTR, error) << name;
        disk.ATTR_NAME = name;
        disk.ATTR = 1;
        ATTR_SET();
        EXPECT_EQ(disk.ATTR, error) << name;
    }
}
