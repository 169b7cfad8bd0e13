// How many files a program may have open: the machine's system file table (FILES=, `files` in
// machine.toml), shared by every program of the machine, and the program's handle table, which
// 67h makes larger than the 20 DOS starts it with.
#include "pc/machine.h"
#include "tests/dos/services_fixture.h"

namespace dos_test {
namespace {

using testing_support::exists;
using testing_support::screen_rows;
using testing_support::write_file;
namespace doserr = pc::doserr;

// The standard configuration with its "files = 20" setting changed to the count a test wants; the
// rest of it stays.
std::string with_files(int files) {
    return config_with("files = 20", "files = " + std::to_string(files));
}

// A machine whose system file table runs out long before a program's 20 handles do. SetUp boots
// first and then puts the PCTEST program and a one-byte F.DAT on drive C:, so the tests can open
// one file again and again.
class EightFiles : public DosTest {
protected:
    EightFiles() : DosTest(with_files(8)) {}
    void SetUp() override {
        DosTest::SetUp();
        m.stubs("C:\\", {"PCTEST"});
        write_file(host("F.DAT"), "x");
    }
    // 67h takes the wanted number of handles in BX and changes the table of the running program; a
    // refusal comes back as carry with the code in AX.
    Result set_handle_count(uint16_t n) {
        pc::Regs r;
        r.ax = 0x6700;
        r.bx = n;
        return call(r);
    }
    // Looks at one row at a time, so a text that wraps onto a second row is not found.
    bool screen_shows(const std::string& text) {
        for (const std::string& row : screen_rows())
            if (row.find(text) != std::string::npos) return true;
        return false;
    }
};

// FILES=8 less CON, AUX and PRN, which the standard handles hold, leaves five.
TEST_F(EightFiles, EveryOpenTakesAnEntryAndDuplicatesShareTheirs) {
    std::vector<uint16_t> opened;
    for (int i = 0; i < 5; ++i) {
        Result o = open("F.DAT", 0);
        ASSERT_TRUE(o.ok()) << i;
        opened.push_back(o.r.ax);
    }
    // Five opens on top of the five standard handles use 10 of the 20, so this refusal can only
    // come from the system table: 3 + 5 = 8 entries.
    EXPECT_EQ(open("F.DAT", 0).error(), doserr::TOO_MANY_FILES) << "handles are free, the machine's files are not";
    EXPECT_EQ(open("NUL", 2).error(), doserr::TOO_MANY_FILES) << "a device takes an entry too";
    EXPECT_EQ(create("NEW.DAT").error(), doserr::TOO_MANY_FILES);
    EXPECT_FALSE(exists(host("NEW.DAT"))) << "a create that finds no entry makes no file";
    pc::Regs dup;
    // 45h takes the handle to copy in BX and returns a new one in AX. It succeeds with the system
    // table full because it needs a free handle and no new entry.
    dup.ax = 0x4500;
    dup.bx = opened[0];
    Result d = call(dup);
    ASSERT_TRUE(d.ok()) << "a duplicate shares its file's entry";

    close(opened[0]);
    EXPECT_EQ(open("F.DAT", 0).error(), doserr::TOO_MANY_FILES) << "the duplicate still holds the file open";
    close(d.r.ax);
    Result again = open("F.DAT", 0);
    EXPECT_TRUE(again.ok()) << "the last handle's close frees the entry";
}

// The parent's three files and the three devices take 6 of the 8 entries, which leaves 2 for the
// child. After the child ends, exactly two opens succeed again and the third fails, so nothing
// leaked and nothing of the parent's was closed.
TEST_F(EightFiles, AChildSharesWhatItInheritsAndItsOwnFilesEndWithIt) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(open("F.DAT", 0).ok());
    ASSERT_FALSE(dos_calls::exec("C:\\PCTEST.EXE", " OPEN C:\\F.DAT 9").carry());
    EXPECT_TRUE(screen_shows("opened 2, error 4")) << "the inherited files take nothing more";
    EXPECT_TRUE(open("F.DAT", 0).ok()) << "what the child left open ended with it";
    EXPECT_TRUE(open("F.DAT", 0).ok());
    EXPECT_EQ(open("F.DAT", 0).error(), doserr::TOO_MANY_FILES);
}

// 67h within FILES=8: the table grows, the machine's five entries stay the limit.
TEST_F(EightFiles, ALargerHandleTableDoesNotMakeMoreFiles) {
    // Forty handles less the five standard ones would allow 35 opens; the loop ends at 5 because
    // the entries run out first.
    ASSERT_TRUE(set_handle_count(40).ok());
    int opened = 0;
    while (open("F.DAT", 0).ok()) ++opened;
    EXPECT_EQ(opened, 5);
}

// The reverse of EightFiles: with 255 entries the handle table is what runs out. The constructor
// rewrites the configuration because it runs before SetUp, and so before the machine boots.
class ManyFiles : public EightFiles {
protected:
    ManyFiles() { m.write_toml(with_files(255)); }
};

TEST_F(ManyFiles, SetHandleCountGivesTheHandlesAskedFor) {
    EXPECT_TRUE(set_handle_count(10).ok()) << "fewer than 20 keeps the PSP's 20";
    int opened = 0;
    while (open("F.DAT", 0).ok()) ++opened;
    EXPECT_EQ(opened, 15);

    // The table grows while all 20 handles are in use. The open ones keep their numbers, and new
    // opens take the added slots from 20 upwards.
    ASSERT_TRUE(set_handle_count(40).ok());
    std::vector<uint16_t> more;
    for (Result o = open("F.DAT", 0); o.ok(); o = open("F.DAT", 0)) more.push_back(o.r.ax);
    ASSERT_EQ(more.size(), 20u) << "handles 20 to 39";
    EXPECT_EQ(more.front(), 20);
    EXPECT_EQ(more.back(), 39);
    EXPECT_EQ(open("F.DAT", 0).error(), doserr::TOO_MANY_FILES);

    // 46h into a handle of the larger table, and beyond it.
    close(39);
    // 46h makes the handle in CX refer to the file of the one in BX. Handle 39 is the last slot of
    // a 40-handle table and 40 the first beyond it. The success leaves 39 open again, which the
    // refused shrink below depends on.
    pc::Regs force;
    force.ax = 0x4600;
    force.bx = 5;
    force.cx = 39;
    EXPECT_TRUE(call(force).ok());
    force.cx = 40;
    EXPECT_EQ(call(force).error(), doserr::INVALID_HANDLE);

    EXPECT_EQ(set_handle_count(30).error(), doserr::TOO_MANY_FILES) << "handle 39 is open";
    EXPECT_TRUE(open("F.DAT", 0).error() == doserr::TOO_MANY_FILES) << "and the table stayed as it was";
    // A table of 30 has handles 0 to 29, so everything from 30 up must be closed before the shrink
    // is accepted.
    for (uint16_t h = 30; h < 40; ++h) close(h);
    EXPECT_TRUE(set_handle_count(30).ok());
    EXPECT_EQ(set_handle_count(256).error(), doserr::INSUFFICIENT_MEMORY) << "DOS 3.3's table has 255 at most";
    EXPECT_TRUE(set_handle_count(255).ok());
}

TEST_F(ManyFiles, ALargerTableTakesTheProgramsMemory) {
    pc::Regs ask;
    // 48h for FFFFh paragraphs cannot succeed; it fails and reports the largest free block in BX.
    // The registers go to call by value, so ask keeps its FFFFh and can be used again.
    ask.ax = 0x4800;
    ask.bx = 0xFFFF;
    uint16_t largest = call(ask).r.bx;
    ASSERT_TRUE(set_handle_count(255).ok());
    // 255 bytes round up to 16 paragraphs of 16 bytes, and the largest block shrinks by just that.
    EXPECT_EQ(call(ask).r.bx, largest - 16) << "255 bytes of table";
    ASSERT_TRUE(set_handle_count(20).ok());
    EXPECT_EQ(call(ask).r.bx, largest) << "and given back in the PSP's 20";

    // Takes the largest block, so that a table of 100 finds no room while one of 20 still fits in
    // the PSP.
    ask.bx = largest;
    ASSERT_TRUE(call(ask).ok());  // all of it
    EXPECT_EQ(set_handle_count(100).error(), doserr::INSUFFICIENT_MEMORY);
    EXPECT_TRUE(set_handle_count(20).ok()) << "the PSP's table needs no memory";
}

}  // namespace
}  // namespace dos_test
