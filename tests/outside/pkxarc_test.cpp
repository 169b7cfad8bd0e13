// PKXARC: the archives unpack into the folder named, and a bad archive or a bad target writes
// nothing it should not.
#include "tests/outside/standin_fixture.h"
#include "tools/arc_format.h"

using outside_test::StandInTest;

namespace {

// TWO23.EXE comes first, so it is the file that would show up if a damaged archive were unpacked
// up to the fault.
const std::string TOOLS = arc::build({{"TWO23.EXE", "ORVANPC-PROGRAM TWO23\r\n"}, {"C1REIDX.CTL", "ORVANOPR.DAT\r\n"}});

class Pkxarc : public StandInTest {};

// A drive C: of 64K: it holds an archive of 24000 bytes, but not its unpacked copy as well.
class PkxarcSmallDisk : public StandInTest {
protected:
    // The drive size has to be in the configuration when the machine is constructed, because SetUp
    // boots it and writes the stubs before the test body runs.
    PkxarcSmallDisk() : StandInTest(outside_test::config_with("size = \"32M\"", "size = \"64K\"")) {}
};

}  // namespace

TEST_F(Pkxarc, UnpacksIntoTheNamedFolderReplacingWithR) {
    m.write("ORVAN/DATA0/223.ARC", TOOLS);
    m.write("ORVAN/DATA0/TWO23.EXE", "old tool");
    EXPECT_EQ(run("PKXARC.COM", "-R C:\\ORVAN\\DATA0\\223.ARC C:\\ORVAN\\DATA0\\"), 0);
    EXPECT_EQ(m.read("ORVAN/DATA0/TWO23.EXE"), "ORVANPC-PROGRAM TWO23\r\n");
    EXPECT_EQ(m.read("ORVAN/DATA0/C1REIDX.CTL"), "ORVANOPR.DAT\r\n");
    EXPECT_NE(screen().find("Extracting: C1REIDX.CTL"), std::string::npos) << screen();
}

TEST_F(Pkxarc, KeepsExistingFilesWithoutR) {
    m.write("ORVAN/DATA0/TOOLS.ARC", TOOLS);
    m.write("ORVAN/DATA0/TWO23.EXE", "old tool");
    // the current directory as target, ".ARC" added to the archive's name
    EXPECT_EQ(run("PKXARC.COM", "TOOLS", "\\ORVAN\\DATA0"), 0);
    EXPECT_EQ(m.read("ORVAN/DATA0/TWO23.EXE"), "old tool");
    EXPECT_EQ(m.read("ORVAN/DATA0/C1REIDX.CTL"), "ORVANOPR.DAT\r\n");
    EXPECT_NE(screen().find("TWO23.EXE exists, not replaced"), std::string::npos) << screen();
}

TEST_F(Pkxarc, FailuresEndWithTheirErrorLevelAndWriteNothing) {
    // Losing the last 20 bytes damages the second member and leaves the first one whole. That
    // TWO23.EXE is still not written means the damage is found before the first file is extracted.
    m.write("ORVAN/DATA0/BAD.ARC", TOOLS.substr(0, TOOLS.size() - 20));
    m.write("ORVAN/DATA0/223.ARC", TOOLS);
    struct Case {
        std::string tail;
        int level;
        std::string message;
    } cases[] = {
        {"", 1, "Usage: PKXARC"},
        {"-X 223.ARC", 1, "unknown option -X"},
        {"-R C:\\ORVAN\\DATA0\\NONE.ARC C:\\ORVAN\\DATA0\\", 2, "cannot read C:\\ORVAN\\DATA0\\NONE.ARC: file not found"},
        {"-R C:\\ORVAN\\DATA0\\BAD.ARC C:\\ORVAN\\DATA0\\", 3, "is damaged: file C1REIDX.CTL is truncated"},
        {"-R C:\\ORVAN\\DATA0\\223.ARC C:\\ORVAN\\NOWHERE\\", 4, "cannot write C:\\ORVAN\\NOWHERE\\TWO23.EXE: path not found"},
    };
    // The cases share one boot and one disk, so each relies on the ones before it having written
    // nothing.
    for (const Case& c : cases) {
        EXPECT_EQ(run("PKXARC.COM", c.tail), c.level) << c.tail;
        EXPECT_NE(screen().find(c.message), std::string::npos) << c.tail << "\n" << screen();
        EXPECT_FALSE(m.exists("ORVAN/DATA0/TWO23.EXE")) << c.tail;
        // The run's current directory is the root here, so a file unpacked there instead of into
        // the named folder would turn up under this name.
        EXPECT_FALSE(m.exists("TWO23.EXE")) << c.tail;
    }
}

TEST_F(PkxarcSmallDisk, AFileThatDoesNotFitIsRemoved) {
    // The archive and its copy come to about 48000 bytes, less than 65536, so the shortage also
    // rests on the space the disk's other contents take.
    std::string big(24000, 'x');
    m.write("BIG.ARC", arc::build({{"SMALL.TXT", "fits"}, {"BIG.DAT", big}}));
    EXPECT_EQ(run("PKXARC.COM", "-R BIG.ARC"), 4);
    // The member before the failing one was complete and stays; the partial one is removed.
    EXPECT_EQ(m.read("SMALL.TXT"), "fits");
    EXPECT_FALSE(m.exists("BIG.DAT"));
    EXPECT_NE(screen().find("cannot write BIG.DAT: disk full"), std::string::npos) << screen();
}
