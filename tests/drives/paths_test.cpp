// DOS path names: resolving against the current drive and directory, 8.3 names, FCB wildcards
// and device names.
#include "pc/dos/paths.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/machine.h"

using namespace pc;

namespace {

// The text stays empty on failure, so a table row can state an expected value for both fields
// whatever the outcome.
struct Resolved {
    uint8_t error;
    std::string text;  // when resolved
};

// Every test starts on drive C (number 2, counting from A as 0) in the directory \KIT, so a bare
// name such as X must come out as C:\KIT\X.
class ResolvePath : public ::testing::Test {
protected:
    testing_support::TestMachine m;
    void SetUp() override {
        m.boot_here();
        Kernel& k = *machine().kernel;
        k.current_drive = 2;
        std::strcpy(k.drives[2].cwd, "\\KIT");
    }
    static Resolved resolve(const std::string& name, bool wildcards = false) {
        ResolvedPath p;
        uint8_t e = resolve_path(name, p, wildcards);
        // Gives a blank text for a failed call instead of whatever the path then holds, which is
        // why the failing rows below expect "".
        return {e, e ? "" : p.text()};
    }
};

TEST_F(ResolvePath, FollowsDosRules) {
    // Seven components of eight letters, each with its backslash, make 7 * 9 = 63 characters. The
    // drive's "C:" is not counted in this length.
    std::string dir64 = "\\" + std::string(8, 'D') + "\\" + std::string(8, 'E') + "\\" + std::string(8, 'F') + "\\" +
                        std::string(8, 'G') + "\\" + std::string(8, 'H') + "\\" + std::string(8, 'I') + "\\" +
                        std::string(8, 'J');  // 63 characters
    // A fault in the last component gives FILE_NOT_FOUND, as in BAD+NAME, and one in an earlier
    // component gives PATH_NOT_FOUND, as in BAD+DIR\X. Climbing above the root and an empty
    // component in the middle count as path errors too. Wildcards pass in the last component
    // alone, and only when the row asks for them.
    struct {
        std::string name;
        uint8_t error;
        std::string text;
        bool wildcards = false;
    } cases[] = {
        {"START.EXE", 0, "C:\\KIT\\START.EXE"},
        {"start.exe", 0, "C:\\KIT\\START.EXE"},
        {"\\START.EXE", 0, "C:\\START.EXE"},
        {"SUB\\X.DAT", 0, "C:\\KIT\\SUB\\X.DAT"},
        {"A:X.DAT", 0, "A:\\X.DAT"},
        {"a:/dir/Sub\\file.txt", 0, "A:\\DIR\\SUB\\FILE.TXT"},
        {"C:", 0, "C:\\KIT"},
        {"C:\\", 0, "C:\\"},
        {"C:\\KIT\\", 0, "C:\\KIT"},
        {".", 0, "C:\\KIT"},
        {".\\Y", 0, "C:\\KIT\\Y"},
        {"..\\X", 0, "C:\\X"},
        {"..", 0, "C:\\"},
        {"SUB\\..\\..\\X", 0, "C:\\X"},
        {"..\\..\\X", doserr::PATH_NOT_FOUND, ""},
        {"\\..", doserr::PATH_NOT_FOUND, ""},
        {"FOO.", 0, "C:\\KIT\\FOO"},
        {"LONGFILENAME.TEXT", 0, "C:\\KIT\\LONGFILE.TEX"},
        {"LONGDIRECTORY\\F", 0, "C:\\KIT\\LONGDIRE\\F"},
        {"NUL:", 0, "C:\\KIT\\NUL"},
        {"BAD+NAME", doserr::FILE_NOT_FOUND, ""},
        {"BAD+DIR\\X", doserr::PATH_NOT_FOUND, ""},
        {"A B", doserr::FILE_NOT_FOUND, ""},
        {"A.B.C", doserr::FILE_NOT_FOUND, ""},
        {".TXT", doserr::FILE_NOT_FOUND, ""},
        {"...", doserr::FILE_NOT_FOUND, ""},
        {"KIT\\\\X", doserr::PATH_NOT_FOUND, ""},
        {"X;Y", doserr::FILE_NOT_FOUND, ""},
        {"TAB\tX", doserr::FILE_NOT_FOUND, ""},
        {"*.*", doserr::FILE_NOT_FOUND, ""},
        {"*.*", 0, "C:\\KIT\\*.*", true},
        {"\\PGMS\\ORVAN*.OLD", 0, "C:\\PGMS\\ORVAN*.OLD", true},
        {"*\\X", doserr::PATH_NOT_FOUND, "", true},
        {"Q:X", doserr::INVALID_DRIVE, ""},
        {"1:X", doserr::INVALID_DRIVE, ""},
        {"", doserr::PATH_NOT_FOUND, ""},
        {dir64 + "\\", 0, "C:" + dir64},
        {dir64 + "\\K", doserr::PATH_NOT_FOUND, ""},  // 65 characters
    };
    for (const auto& c : cases) {
        Resolved r = resolve(c.name, c.wildcards);
        EXPECT_EQ(int(r.error), int(c.error)) << c.name;
        EXPECT_EQ(r.text, c.text) << c.name;
    }
    // Cutting one letter leaves 62 characters, and "\K" brings them to 64, the longest that
    // passes. The table's last row, one longer, is refused.
    EXPECT_EQ(resolve("C:" + dir64.substr(0, 62) + "\\K").error, 0);  // 64 characters
}

TEST_F(ResolvePath, UsesEachDrivesOwnDirectory) {
    std::strcpy(machine().kernel->drives[0].cwd, "\\PGMS");
    EXPECT_EQ(resolve("A:AR.EXE").text, "A:\\PGMS\\AR.EXE");
    // Only the current drive changes here. Drive C keeps \KIT, which the explicit C:X below must
    // still find.
    machine().kernel->current_drive = 0;
    EXPECT_EQ(resolve("AR.EXE").text, "A:\\PGMS\\AR.EXE");
    EXPECT_EQ(resolve("C:X").text, "C:\\KIT\\X");
    ResolvedPath p;
    ASSERT_EQ(resolve_path("C:\\KIT\\X.DAT", p), 0);
    EXPECT_EQ(p.drive, 2);
    // The parts hold neither drive nor root, and the current directory is not added to a path that
    // starts at the root.
    EXPECT_EQ(p.parts, (DosPath{"KIT", "X.DAT"}));
}

TEST(Wildcards, MatchAsFcbNamesDo) {
    struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "ANY.TXT", true},
        {"*.*", "NOEXT", true},
        {"*.K??", "FILE.KEY", true},
        {"*.K??", "FILE.K", true},  // '?' takes the blank that pads the extension
        {"*.K??", "FILE.TXT", false},
        {"ORVAN*.OLD", "ORVAN.OLD", true},
        {"ORVAN*.OLD", "ORVANOPR.OLD", true},
        {"ORVAN*.OLD", "ORVA.OLD", false},
        {"ORVAN*.OLD", "ORVANOPR.OLX", false},
        {"FOO", "FOO", true},
        {"FOO", "FOO.TXT", false},
        {"*", "FOO", true},
        {"*", "FOO.TXT", false},
        {"??LOG.*", "ALOG.DAT", false},
        {"??LOG.*", "ABLOG.DAT", true},
        {"?.*", "A.B", true},
        {"?.*", "AB", false},
        {"A*B.*", "AZZZ.C", true},  // what follows '*' in its field is ignored
        {"IUNEWMST.NM3", "iunewmst.nm3", true},
        {"*.*", ".", true},
        {"*.*", "..", true},
    };
    for (const auto& c : cases) EXPECT_EQ(wildcard_match(fcb_name(c.pattern), c.name), c.match) << c.pattern << " " << c.name;
}

TEST(Wildcards, FcbNamesBothWays) {
    // A '*' fills the rest of its own field with '?': AB*.C* becomes AB and six '?', then C and
    // two. The dots of "." and ".." are kept as name characters, not taken as separators.
    struct {
        const char* dotted;
        const char* fcb;
    } cases[] = {
        {"NAME.EXT", "NAME    EXT"}, {"X", "X          "},     {"*.*", "???????????"},
        {"AB*.C*", "AB??????C??"},   {"ORVAN*.OLD", "ORVAN???OLD"}, {".", ".          "},
        {"..", "..         "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fcb_name(c.dotted), c.fcb) << c.dotted;
        if (!std::strchr(c.dotted, '*')) {
            EXPECT_EQ(dotted_name(c.fcb), c.dotted) << c.fcb;
        }
    }
    // Stands outside the table because the conversion also raises the case, so the way back could
    // not give the lower case name again.
    EXPECT_EQ(fcb_name("start.exe"), "START   EXE");
}

TEST(Names, ValidEightThreeNames) {
    // An empty extension after the dot is accepted, as in FOO., but an empty name before it is
    // not, as in .EXT. Too long a field is refused here, where resolve_path shortens it.
    struct {
        const char* name;
        bool valid, with_wildcards;
    } cases[] = {
        {"START.EXE", true, true}, {"A", true, true},          {"ABCDEFGH.IJK", true, true},
        {"ABCDEFGHI", false, false}, {"A.BCDE", false, false}, {".EXT", false, false},
        {"A.B.C", false, false},   {"A B", false, false},      {"A+B", false, false},
        {"*.*", false, true},      {"FILE?.DAT", false, true}, {"", false, false},
        {"CLOCK$", true, true},    {"FOO.", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(valid_83(c.name), c.valid) << c.name;
        EXPECT_EQ(valid_83(c.name, true), c.with_wildcards) << c.name;
    }
}

TEST(Names, DeviceNames) {
    // The result is 1 for CON, 2 for NUL, 3 for the other devices and 0 for no device. An
    // extension does not matter, but the name before it must match whole: CON.TXT is the console
    // and CONFIG.SYS is not.
    struct {
        const char* name;
        uint8_t device;
    } cases[] = {
        {"CON", 1},  {"con", 1},  {"CON.TXT", 1}, {"NUL", 2},    {"NUL:", 2},   {"nul.dat", 2},
        {"PRN", 3},  {"AUX", 3},  {"CLOCK$", 3},  {"COM1", 3},   {"COM4", 3},   {"LPT1", 3},
        {"LPT3", 3}, {"COM5", 0}, {"LPT4", 0},    {"CONFIG.SYS", 0}, {"NULL", 0}, {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(device_name(c.name), c.device) << c.name;
}

}  // namespace
