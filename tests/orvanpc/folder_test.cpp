// Machine folders: `orvanpc new`, `orvanpc stubs`, and the state that insert, eject and screen
// reach, with or without a run.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "pc/kernel.h"
#include "pc/machine.h"
#include "pc/process/programs.h"
#include "pc/screen_text.h"
#include "tests/support/machine.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Holds a machine's run lock as a run would.
struct HeldLock {
    // The flock belongs to this open file, so the lock lasts exactly as long as the descriptor
    // stays open.
    int fd;
    explicit HeldLock(const std::string& state_dir) {
        fs::create_directories(state_dir);
        // O_CREAT serves a state folder that has no lock file yet. O_CLOEXEC keeps the descriptor
        // out of programs executed while the lock is held, so none of them can keep the lock alive
        // after this object is gone.
        fd = open((state_dir + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        // LOCK_NB makes a lock held elsewhere fail the test at once instead of hanging it. EXPECT
        // is used because gtest's ASSERT macros return from the function, which a constructor does
        // not allow.
        EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    }
    // Closing the descriptor is what releases the lock; there is no separate unlock.
    ~HeldLock() { close(fd); }
};

// Splits at each newline and drops whatever follows the last one: "a\n\nb\n" gives "a", "" and
// "b", while "a\nb" gives only "a". Empty lines are kept, so an index into the result is a screen
// row.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    return out;
}

}  // namespace

TEST(New, MakesTheDefaultMachine) {
    TempDir dir;
    std::string m = dir / "m";
    RunResult r = orvanpc({"new", m});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(m + "/machine.toml"), pc::default_config_text());
    EXPECT_EQ(read_file(m + "/drives/C/COMMAND.COM"), pc::stub_text("COMMAND"));
    // Reading the folder back through the loader shows that the default text also parses, not only
    // that it was copied.
    pc::MachineConfig c = pc::load_config(m);
    ASSERT_EQ(c.drives.size(), 1u);
    EXPECT_EQ(c.drives[0].folder, m + "/drives/C");
    ASSERT_EQ(c.floppies.size(), 1u);
    EXPECT_EQ(c.floppies[0].type, "1.2M");
    // An empty disk means the drive is there with no diskette in it.
    EXPECT_EQ(c.floppies[0].disk, "");
    EXPECT_FALSE(c.mono);

    // a second new keeps what the folder holds
    write_file(m + "/machine.toml", "[pc]\ndisplay = \"mono\"\n");
    // Status 2 stands for a request that is refused as given; the tests below expect 1 where the
    // request is valid but the write or the run fails.
    r = orvanpc({"new", m});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("already holds a machine"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(m + "/machine.toml"), "[pc]\ndisplay = \"mono\"\n");
}

TEST(Stubs, EveryRegisteredProgramOrTheNamedOnes) {
    TestMachine m;
    // With a folder and no program names, stubs writes one for each registered program. The folder
    // is given in lower case and must appear on the host as KIT.
    RunResult r = orvanpc({"stubs", "C:\\kit"}, m.folder());
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(fs::is_directory(m.drive_c() + "/KIT"));
    size_t files = 0;
    for (auto& e : fs::directory_iterator(m.drive_c() + "/KIT")) {
        (void)e;
        ++files;
    }
    // The count catches a program left out as well as one written twice, say as both .COM and
    // .EXE.
    EXPECT_EQ(files, pc::registered_names().size());
    EXPECT_EQ(read_file(m.drive_c() + "/KIT/VERLIFT.EXE"), pc::stub_text("VERLIFT"));
    EXPECT_EQ(read_file(m.drive_c() + "/KIT/COMMAND.COM"), pc::stub_text("COMMAND"));
    // COMMAND gets the .COM extension alone, unlike the other programs checked here, which are
    // .EXE files.
    EXPECT_FALSE(exists(m.drive_c() + "/KIT/COMMAND.EXE"));

    // an existing folder is found in any case; new folders are made in upper case
    fs::create_directories(m.drive_c() + "/tools");
    // TOOLS must resolve to the host's tools, while SUB, which does not exist yet, is created
    // under it. The program names are also taken in any case.
    r = orvanpc({"stubs", "c:\\TOOLS\\sub", "start", "Primer"}, m.folder());
    ASSERT_EQ(r.status, 0) << r.err;
    // On a host file system that tells case apart, a second folder TOOLS would show that the
    // existing one was not matched.
    EXPECT_FALSE(exists(m.drive_c() + "/TOOLS"));
    EXPECT_EQ(read_file(m.drive_c() + "/tools/SUB/START.EXE"), pc::stub_text("START"));
    EXPECT_EQ(read_file(m.drive_c() + "/tools/SUB/PRIMER.EXE"), pc::stub_text("PRIMER"));
    // The counter is shared with the first half of the test, so it has to start again from zero.
    files = 0;
    for (auto& e : fs::directory_iterator(m.drive_c() + "/tools/SUB")) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 2u);
}

TEST(Stubs, RefusalsWriteNothing) {
    TestMachine m;
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"stubs", "C:\\KIT", "START", "NOSUCH"}, "no program is registered as NOSUCH"},
        {{"stubs", "D:\\KIT"}, "D: is no hard disk of this machine"},
        {{"stubs", "KIT"}, "is no DOS folder"},
        {{"stubs", "C:\\TOO.MANY.DOTS"}, "TOO.MANY.DOTS is no DOS folder name"},
        {{"stubs", "C:\\..\\OUT"}, ".. is no DOS folder name"},
        {{"stubs"}, "too few arguments"},
    };
    // In the first case START is a valid name and comes before NOSUCH, so the check on KIT after
    // the loop shows that names are verified before anything is made.
    for (const Case& c : cases) {
        RunResult r = orvanpc(c.args, m.folder());
        EXPECT_EQ(r.status, 2) << c.args[1];
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_FALSE(exists(m.drive_c() + "/KIT"));
    // If ".." reached the host unchecked, C:\..\OUT would land next to the drive's folder, in
    // drives/OUT.
    EXPECT_FALSE(exists(m.folder() + "/drives/OUT"));
}

TEST(Stubs, TheMachineFolderDefaultsToTheEnvironment) {
    TestMachine m;
    setenv("ORVANPC_MACHINE", m.folder().c_str(), 1);
    // No folder is passed here, so the variable is the only thing that tells orvanpc which machine
    // is meant.
    RunResult r = orvanpc({"stubs", "C:\\BIN", "PCTEST"});
    // Removed before the first ASSERT, which returns on failure and would otherwise leave the
    // variable set for later tests in this process.
    unsetenv("ORVANPC_MACHINE");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(m.drive_c() + "/BIN/PCTEST.EXE"), pc::stub_text("PCTEST"));
}

TEST(Screen, ALastStateOfAnOlderLayoutIsRebuilt) {
    TestMachine m;
    // no state at all, then a state file of another size
    for (int round = 0; round < 2; ++round) {
        RunResult r = orvanpc({"screen", "--attrs"}, m.folder());
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> rows = lines(r.out);
        // With --attrs the 25 text rows are followed by 25 attribute rows. An attribute row has
        // two hex digits for each of 80 columns, hence 160 characters.
        ASSERT_EQ(rows.size(), 50u);
        // Trailing blanks are cut from text rows, so a blank screen row prints as an empty line,
        // not as 80 spaces.
        for (int i = 0; i < 25; ++i) EXPECT_EQ(rows[size_t(i)], "");
        for (int i = 25; i < 50; ++i) EXPECT_EQ(rows[size_t(i)].size(), 160u);
        EXPECT_TRUE(pc::state_is_current(m.path("state")));
        // Leaves a 15-byte memory file for the second round, which must replace it with a current
        // state and give the same blank screen.
        write_file(m.path("state/memory"), "an older layout");
    }
}

TEST(Screen, ShowsTheRunningMachine) {
    TestMachine m;
    m.boot_here();
    // The held lock makes orvanpc take the machine as running, so screen has to show the memory
    // this process writes below.
    HeldLock lock(m.path("state"));
    pc::Memory& mem = pc::machine().mem;
    const std::string text = "\xC9\xCD HELLO";
    // A text cell is two bytes, the character at the even offset and its attribute at the odd one.
    // Row 2, column 0 is therefore at (2 * 80 + 0) * 2 = 320, and stepping by two leaves the
    // attributes untouched.
    for (size_t i = 0; i < text.size(); ++i) mem.write8(pc::COLOUR_VIDEO, uint16_t((2 * 80 + i) * 2), uint8_t(text[i]));
    // Offset 1 is the attribute of the top left cell.
    mem.write8(pc::COLOUR_VIDEO, 1, 0x4E);

    RunResult r = orvanpc({"screen", "--attrs"}, m.folder());
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> rows = lines(r.out);
    ASSERT_EQ(rows.size(), 50u);
    // The bytes C9 and CD are CP437 codes and come out as UTF-8 box characters.
    EXPECT_EQ(rows[2], "╔═ HELLO");
    // Row 25 of the output is the attribute row of screen row 0: 4E from the write above, then 07
    // from the untouched second cell.
    EXPECT_EQ(rows[25].substr(0, 4), "4E07");
}

TEST(Diskettes, InsertAndEjectOnTheRunningMachine) {
    TestMachine m;
    // The file .diskette.toml marks a folder as a diskette, and an empty one is enough.
    write_file(m.path("diskettes/kit/.diskette.toml"), "");
    write_file(m.path("diskettes/conv.img"), std::string(1024, '\0'));
    m.boot_here();
    HeldLock lock(m.path("state"));
    // Slot 0 is drive A:. The reference points into the machine's live memory, so it shows what
    // each orvanpc command below changes without mapping the state again.
    pc::DriveSlot& a = pc::machine().kernel->drives[0];
    uint32_t generation = a.generation.load();

    RunResult r = orvanpc({"insert", "A:", m.path("diskettes/kit")}, m.folder());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_STREQ(a.host, m.path("diskettes/kit").c_str());
    // each change moves the generation on and leaves it even: no change half written
    EXPECT_GT(a.generation.load(), generation);
    EXPECT_EQ(a.generation.load() % 2, 0u);
    uint32_t after_insert = a.generation.load();

    // The drive still holds the kit folder: an insert replaces the diskette without an eject
    // before it. The drive letter may be in lower case.
    r = orvanpc({"insert", "a:", m.path("diskettes/conv.img")}, m.folder());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_STREQ(a.host, m.path("diskettes/conv.img").c_str());

    r = orvanpc({"eject", "A:"}, m.folder());
    ASSERT_EQ(r.status, 0) << r.err;
    // An empty host path is how the slot records a drive without a diskette.
    EXPECT_STREQ(a.host, "");
    EXPECT_GT(a.generation.load(), after_insert);
    EXPECT_EQ(a.generation.load() % 2, 0u);
}

TEST(Diskettes, InsertOnTheLastStateAndRefusals) {
    TestMachine m;
    write_file(m.path("diskettes/kit/.diskette.toml"), "");
    write_file(m.path("diskettes/notes.txt"), "no diskette");
    write_file(m.path("diskettes/bad/.diskette.toml"), "label = \"KIT\"\ntype = \"2.88M\"\n");
    // Nothing is booted and no lock is held, so the insert must go into the state kept on disk.
    RunResult r = orvanpc({"insert", "A:", m.path("diskettes/kit")}, m.folder());
    ASSERT_EQ(r.status, 0) << r.err;
    pc::Machine& pcm = pc::map_machine(m.path("state"));
    EXPECT_STREQ(pcm.kernel->drives[0].host, m.path("diskettes/kit").c_str());
    // The state is let go before the refusals run and mapped afresh after them, so the second look
    // reads what they left there.
    pc::detach();

    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"insert", "A:", m.path("diskettes/notes.txt")}, "is neither a diskette folder nor an .img or .ima image"},
        {{"insert", "A:", m.path("diskettes/gone")}, "does not exist"},
        {{"insert", "C:", m.path("diskettes/kit")}, "C: is no floppy drive of this machine"},
        {{"insert", "B:", m.path("diskettes/kit")}, "B: is no floppy drive of this machine"},
        {{"insert", "A", m.path("diskettes/kit")}, "is no drive"},
        {{"eject"}, "too few arguments"},
        {{"insert", "A:", m.path("diskettes/bad")},
         "insert A: " + m.path("diskettes/bad") + " refused: diskettes/bad/.diskette.toml:2: type \"2.88M\" is no diskette type"},
        {{"insert", "A:", m.folder()}, "refused: the folder holds the machine's state folder state/"},
        {{"insert", "A:", m.path("state")}, "refused: the folder is the machine's state folder"},
    };
    for (const Case& c : cases) {
        r = orvanpc(c.args, m.folder());
        EXPECT_EQ(r.status, 2) << c.args[0] << " " << c.args.size();
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    pc::Machine& again = pc::map_machine(m.path("state"));
    // The kit inserted first is still in A:, so no refusal, the eject without a drive included,
    // changed the slot.
    EXPECT_STREQ(again.kernel->drives[0].host, m.path("diskettes/kit").c_str());
    pc::detach();
}

TEST(Stubs, NothingIsWrittenThroughALinkOutOfTheDrive) {
    TestMachine m;
    TempDir outside;
    write_file(outside / "precious.txt", "keep me");
    fs::create_directories(outside / "dir");
    fs::create_directories(m.drive_c() + "/KIT");
    // The link has the very name the stub would get, so a plain open for writing would overwrite
    // the file outside the drive.
    fs::create_symlink(outside / "precious.txt", m.drive_c() + "/KIT/VERLIFT.EXE");
    fs::create_symlink(outside / "dir", m.drive_c() + "/OUT");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"stubs", "C:\\KIT", "VERLIFT"}, "cannot write C:\\KIT\\VERLIFT.EXE: its name is taken on the host by something DOS "
                                          "cannot see, such as a link that leads out of the drive"},
        {{"stubs", "C:\\KIT", "verlift"}, "cannot write C:\\KIT\\VERLIFT.EXE"},
        {{"stubs", "C:\\OUT", "START"}, "cannot make C:\\OUT: its name is taken on the host"},
        {{"stubs", "C:\\OUT\\SUB", "START"}, "cannot make C:\\OUT"},
    };
    for (const Case& c : cases) {
        RunResult r = orvanpc(c.args, m.folder());
        EXPECT_EQ(r.status, 1) << c.args[1];
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(read_file(outside / "precious.txt"), "keep me");
    // Still empty, so neither START.EXE nor the folder SUB was made through the link.
    EXPECT_TRUE(fs::is_empty(outside / "dir"));

    // a link that stays inside the drive is followed, as DOS follows it
    fs::create_directories(m.drive_c() + "/REAL");
    fs::create_symlink(m.drive_c() + "/REAL", m.drive_c() + "/INSIDE");
    RunResult r = orvanpc({"stubs", "C:\\INSIDE", "START"}, m.folder());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(m.drive_c() + "/REAL/START.EXE"), pc::stub_text("START"));
}

TEST(Stubs, AreWrittenAsDosWritesAFile) {
    // a drive of two clusters, one of them taken: no stub fits beside a folder, and none is left half written
    TestMachine m(config_with("size = \"32M\"\ncluster = 2048", "size = 4096\ncluster = 2048"));
    // The drive has 4096 / 2048 = 2 clusters. This file fills one and the folder KIT takes the
    // other, which leaves nothing for a stub.
    write_file(m.drive_c() + "/FULL.DAT", std::string(2048, 'x'));
    fs::create_directories(m.drive_c() + "/KIT");
    RunResult r = orvanpc({"stubs", "C:\\KIT", "START"}, m.folder());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write C:\\KIT\\START.EXE: the drive is full"), std::string::npos) << r.err;
    EXPECT_FALSE(exists(m.drive_c() + "/KIT/START.EXE"));
    // A new folder needs a cluster of its own, so making it already fails, before any stub is
    // written.
    r = orvanpc({"stubs", "C:\\NEW", "START"}, m.folder());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot make C:\\NEW: the drive is full"), std::string::npos) << r.err;

    // a read-only file stays as it is; a file where a folder should be is no folder
    TestMachine n;
    write_file(n.drive_c() + "/KIT/START.EXE", "mine");
    fs::permissions(n.drive_c() + "/KIT/START.EXE", fs::perms::owner_read);
    write_file(n.drive_c() + "/FILE", "x");
    r = orvanpc({"stubs", "C:\\KIT", "START"}, n.folder());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write C:\\KIT\\START.EXE: it is read-only"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(n.drive_c() + "/KIT/START.EXE"), "mine");
    r = orvanpc({"stubs", "C:\\FILE\\SUB", "START"}, n.folder());
    // The path itself is refused here, hence 2, where the read-only file above gave 1 for a failed
    // write.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("C:\\FILE is a file, not a folder"), std::string::npos) << r.err;
}

TEST(New, ALinkOutOfTheDriveInPlaceOfTheInterpreterIsRefused) {
    TempDir dir, outside;
    write_file(outside / "precious.txt", "keep me");
    std::string m = dir / "m";
    // The drive folder exists but machine.toml does not, so new goes ahead as far as writing the
    // interpreter.
    fs::create_directories(m + "/drives/C");
    fs::create_symlink(outside / "precious.txt", m + "/drives/C/COMMAND.COM");
    RunResult r = orvanpc({"new", m});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write C:\\COMMAND.COM: its name is taken on the host"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(outside / "precious.txt"), "keep me");
    EXPECT_FALSE(exists(m + "/machine.toml"));  // no machine was made: new may be tried again

    // nor does a run start an interpreter that DOS cannot see, though it is a stub
    fs::remove(m + "/drives/C/COMMAND.COM");
    // Succeeds although the drive folder is already there: machine.toml is what makes a folder
    // count as a machine.
    ASSERT_EQ(orvanpc({"new", m}).status, 0);
    // The content is a proper stub, so only the link out of the drive can be the reason the run
    // fails.
    write_file(outside / "COMMAND.COM", pc::stub_text("PCTEST"));
    fs::remove(m + "/drives/C/COMMAND.COM");
    fs::create_symlink(outside / "COMMAND.COM", m + "/drives/C/COMMAND.COM");
    r = orvanpc({"run", "--", "ECHO hello"}, m);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("C:\\COMMAND.COM is missing"), std::string::npos) << r.err;
}

TEST(Diskettes, MessagesNameThePathLookedAt) {
    TestMachine m;
    // A relative diskette path is looked up from the current directory, not from the machine
    // folder, and the message must show the full path tried.
    RunResult r = orvanpc({"insert", "A:", "diskettes/gone"}, m.folder());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("diskette diskettes/gone does not exist (looked at " + fs::current_path().string() +
                         "/diskettes/gone)"),
              std::string::npos)
        << r.err;

    // a folder that holds no machine is told so, and is left as it was
    TempDir empty;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"eject", "A:"}, std::vector<std::string>{"screen"}}) {
        r = orvanpc(args, empty.path());
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_EQ(r.err, "orvanpc: " + empty.path() + " holds no machine: " + empty.path() +
                             "/machine.toml does not exist (orvanpc new DIR makes one)\n");
        // Neither command may create a state folder before it has found a machine.
        EXPECT_FALSE(exists(empty / "state"));
    }
    // A folder that does not exist gets its own message. The / of TempDir binds tighter than +, so
    // the last operand carries the closing parenthesis and the newline along with the path.
    r = orvanpc({"eject", "A:"}, empty / "none");
    EXPECT_EQ(r.err, "orvanpc: no machine folder " + empty / "none" + " (looked for " + empty / "none/machine.toml)\n");
}
