// Drive mappings (E2h 12h and 13h) and a drive's directory handle (E9h): a mapped drive is a
// network drive like any other, with its root at the volume's root and its current directory at
// the mapped directory; a mapping that cannot be made changes nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "pc/dos/paths.h"
#include "tests/netware/netware_fixture.h"

using namespace netware_test;
using testing_support::exists;
using testing_support::read_file;
using testing_support::write_file;

namespace {

// The current directory of a drive (47h), "\"-prefixed.
std::string current_dir(char letter) {
    // DOS counts drives from 1 here (A: is 1, M: is 13), as 0 means the default drive. It returns
    // the path without its leading backslash, so one is put in front and a drive at its root reads
    // as "\". With carry set AX is an error code, and the result is then "error N".
    pc::Regs r;
    r.ax = 0x4700;
    r.dx = uint16_t(letter - 'A' + 1);
    r.ds = pc::DATA_SEGMENT;
    r.si = 0x5000;
    pc::intr(0x21, r);
    if (r.carry()) return "error " + std::to_string(r.ax);
    return "\\" + pc::machine().mem.read_asciiz(pc::DATA_SEGMENT, 0x5000, 64);
}

}  // namespace

using Mapping = NetwareTest;

// A mapping sets two things on the drive: the root, which is the volume's, and the current
// directory, which is the mapped path. That is why M:\PUBLIC can be reached although only
// SYS:\ORVAN was mapped.
TEST_F(Mapping, AMappedDriveHasItsRootAtTheVolumeAndItsDirectoryAtThePath) {
    Answer a = map('M', "SYS:\\ORVAN");
    ASSERT_EQ(a.code, 0);
    EXPECT_EQ(a.reply[0], 1) << "the first handle";
    EXPECT_EQ(a.reply[1], 255) << "the rights in the mapped directory";
    EXPECT_EQ(current_dir('M'), "\\ORVAN");
    // relative to the mapped directory and absolute from the volume's root alike
    EXPECT_EQ(dos_type("M:ORVMENU$.QX2"), "old menu");
    EXPECT_EQ(dos_type("M:\\ORVAN\\ORVMENU$.QX2"), "old menu");
    EXPECT_EQ(dos_type("M:\\PUBLIC\\ORVAN.BAT"), "public batch");

    // The directory handle call counts drives from 0, unlike the DOS calls that take a drive
    // number: M: is 12 here and 13 there.
    pc::Regs h = directory_handle('M' - 'A');
    EXPECT_EQ(h.al(), 1);
    EXPECT_EQ(h.ah(), 0x01) << "permanent";
    // The list is exact, so it also shows that the DOS calls made in between log no netware event.
    EXPECT_EQ(netware_events(), (std::vector<std::string>{"netware map M: SYS:\\ORVAN", "netware directory-handle M: 1"}));
}

TEST_F(Mapping, EveryDosServiceWorksOnAMappedDrive) {
    ASSERT_EQ(map('N', "SYS:\\ORVAN\\DATA0").code, 0);
    // Without a backslash after the colon the name is taken from the drive's current directory, so
    // the file must appear in DATA0 on the host and not at the volume's root.
    ASSERT_EQ(dos_write("N:NEW.DAT", "written"), 0);
    EXPECT_EQ(read_file(server("SYS/ORVAN/DATA0/NEW.DAT")), "written");

    // Calls a DOS service that takes a name at DS:DX. The name is put at offset 0 and DX is not
    // set, so this relies on a new Regs having DX at 0.
    auto named = [&](uint16_t ax, const std::string& name, uint16_t cx = 0) {
        pc::machine().mem.write_asciiz(pc::DATA_SEGMENT, 0, name);
        pc::Regs r;
        r.ax = ax;
        r.cx = cx;
        r.ds = pc::DATA_SEGMENT;
        return call(r);
    };
    EXPECT_FALSE(named(0x3900, "N:\\ORVAN\\NEWDIR").carry()) << "make directory";
    EXPECT_TRUE(std::filesystem::is_directory(server("SYS/ORVAN/NEWDIR")));
    // 0x81 is 0x80, NetWare's shareable bit, with 0x01, DOS's read-only bit. Reading it back must
    // give both, so the bit that DOS itself has no use for is kept too.
    EXPECT_FALSE(named(0x4301, "N:NEW.DAT", 0x81).carry()) << "shareable and read-only";
    EXPECT_EQ(named(0x4300, "N:NEW.DAT").cx, 0x81);
    // Attribute 0x16 lets the search return hidden (02h), system (04h) and directory (10h) entries
    // beside ordinary files.
    EXPECT_FALSE(named(0x4E00, "N:*.DAT", 0x16).carry()) << "find first";
    EXPECT_FALSE(named(0x3B00, "N:\\ORVAN").carry()) << "change directory";
    EXPECT_EQ(current_dir('N'), "\\ORVAN");
    // Found only if the change of directory took effect: from DATA0, where the mapping left the
    // drive, DATA0\ORVAN.DAT would not be there.
    EXPECT_EQ(dos_type("N:DATA0\\ORVAN.DAT"), "data 0");

    pc::Regs ioctl;
    ioctl.ax = 0x4409;
    // The drive number is 1-based, so N: is 14. Bit 12 of the DX that comes back marks a remote
    // drive.
    ioctl.bx = 'N' - 'A' + 1;
    EXPECT_EQ(call(ioctl).dx & 0x1000, 0x1000) << "a remote drive";
}

TEST_F(Mapping, PathsAreReadAsNetWareReadsThem) {
    ASSERT_EQ(map('M', "SYS:\\ORVAN").code, 0);
    // M: is never remapped in this test, so the relative paths below all start from SYS:\ORVAN,
    // whatever the case before did to K:.
    uint8_t base = handle_of('M');
    struct Case {
        std::string path;
        uint8_t base;
        std::string mapped;  // the directory of the event record
    } cases[] = {
        {"SYS:ORVAN", 0, "SYS:\\ORVAN"},
        {"sys:/orvan/data0/", 0, "SYS:\\ORVAN\\DATA0"},
        {"SYS:\\ORVAN\\.\\DATA0\\..", 0, "SYS:\\ORVAN"},
        {"VOL1:", 0, "VOL1:\\"},
        {"DATA0", base, "SYS:\\ORVAN\\DATA0"},       // from the base handle's directory
        {"\\PUBLIC", base, "SYS:\\PUBLIC"},          // from its volume's root
        {"..\\PUBLIC", base, "SYS:\\PUBLIC"},
        {"VOL1:\\ORVAN\\DATA1", 77, "VOL1:\\ORVAN\\DATA1"},  // a volume needs no base
    };
    // Every case maps K: again over the mapping of the case before. The event must give the path
    // in full: volume, upper case, and no "." or ".." or closing slash.
    for (const Case& c : cases) {
        console->events.clear();
        EXPECT_EQ(map('K', c.path, c.base).code, 0) << c.path;
        EXPECT_EQ(netware_events(), std::vector<std::string>{"netware map K: " + c.mapped}) << c.path;
    }
}

TEST_F(Mapping, AMappingThatCannotBeMadeGetsTheCompletionCodeAndChangesNothing) {
    ASSERT_EQ(map('N', "SYS:\\PUBLIC").code, 0);
    // Makes SYS:\OUT a directory that exists on the host but lies outside the volume, so a check
    // for existence alone would accept it.
    ASSERT_EQ(symlink(m.drive_c().c_str(), server("SYS/OUT").c_str()), 0);
    write_file(m.drive_c() + "/SECRET.TXT", "local");
    // DIR0 to DIR9 add 5 characters each with their backslash and DIR10 to DIR13 add 6, so the
    // path is 50 + 24 = 74 characters long. The directories are really made and each name is a
    // valid one, which leaves the length as the only ground for refusing it.
    std::string deep = "SYS:", deep_host = server("SYS");
    for (int i = 0; i < 14; ++i) {
        deep += "\\DIR" + std::to_string(i);
        deep_host += "/DIR" + std::to_string(i);
    }
    std::filesystem::create_directories(deep_host);

    struct Case {
        char letter;
        std::string path;
        uint8_t base;
        uint8_t code;
    } cases[] = {
        {'M', "SYS:\\NOPE", 0, 0x9C},                  // no such directory
        {'M', "SYS:\\ORVAN\\ORVMENU$.QX2", 0, 0x9C},   // a file
        {'M', "SYS:\\..\\ORVAN", 0, 0x9C},             // above the volume's root
        {'M', "SYS:\\OUT", 0, 0x9C},                   // a link out of the volume
        {'M', "SYS:\\BAD NAME", 0, 0x9C},
        {'M', "SYS:\\LONGDIRECTORYNAME\\X", 0, 0x9C},
        {'M', "DATA:\\ORVAN", 0, 0x98},                // no such volume
        {'M', "ORVAN", 0, 0x9B},                       // relative, without a base
        {'M', "ORVAN", 77, 0x9B},                      // relative to no handle
        {'M', "", 0, 0x9B},
        {'C', "SYS:\\ORVAN", 0, 0xFF},                 // a local drive stays
        {'A', "SYS:\\ORVAN", 0, 0xFF},
        {'[', "SYS:\\ORVAN", 0, 0xFF},                 // beyond Z only as a temporary handle
        {'5', "SYS:\\ORVAN", 0, 0xFF},
        {'m', "SYS:\\ORVAN", 0, 0xFF},
        {'N', "SYS:\\NOPE", 0, 0x9C},                  // N: stays on SYS:\PUBLIC
    };
    // The reply bytes must stay zero on failure, so no handle or rights are handed out. The event
    // gives the code in decimal: 0x9C is logged as 156, 0x98 as 152, 0x9B as 155 and 0xFF as 255.
    for (const Case& c : cases) {
        console->events.clear();
        Answer a = map(c.letter, c.path, c.base);
        EXPECT_EQ(a.code, c.code) << c.letter << " " << c.path;
        EXPECT_EQ(a.reply, std::vector<uint8_t>(6, 0)) << c.path;
        EXPECT_EQ(netware_events(), std::vector<std::string>{std::string("netware map-failed ") + c.letter + ": " +
                                                             c.path + " " + std::to_string(c.code)});
    }
    EXPECT_EQ(map('M', deep).code, 0x9C) << "deeper than a drive's 64 characters";
    // Handle 0 means that the drive has none; the first handle given out is 1.
    EXPECT_EQ(handle_of('M'), 0) << "nothing mapped";
    EXPECT_EQ(dos_type("M:\\ORVAN\\ORVMENU$.QX2"), "error 3") << "M: is no drive";
    EXPECT_EQ(dos_type("C:SECRET.TXT"), "local") << "C: is still the local disk";
    // The last case failed to remap N:, so its first mapping must still be whole, with both its
    // directory and its files.
    EXPECT_EQ(current_dir('N'), "\\PUBLIC");
    EXPECT_EQ(dos_type("N:ORVAN.BAT"), "public batch");
}

TEST_F(Mapping, NothingOutsideAVolumeIsReachableThroughItsDrive) {
    write_file(m.drive_c() + "/SECRET.TXT", "local");
    ASSERT_EQ(symlink(m.drive_c().c_str(), server("SYS/ORVAN/OUT").c_str()), 0);
    ASSERT_EQ(map('M', "SYS:\\ORVAN").code, 0);
    // Each name either follows the link or climbs above the root. The last one would lead back to
    // a file that exists if ".." stepped out of the SYS folder on the host, so its error must come
    // from the climb itself. The rfind at position 0 tests for the prefix and leaves the DOS error
    // number open.
    for (const char* name : {"M:OUT\\SECRET.TXT", "M:\\..\\VOL1\\ORVAN\\DATA1\\ORVAN.DAT", "M:..\\..\\SYS\\ORVAN\\ORVMENU$.QX2",
                             "M:\\..\\SYS\\ORVAN\\ORVMENU$.QX2"})
        EXPECT_EQ(dos_type(name).rfind("error ", 0), 0u) << name;
    EXPECT_EQ(rights(handle_of('M'), "OUT").code, 0x9C);
    EXPECT_EQ(rights(handle_of('M'), "\\..").code, 0x9C);
}

// The handle belongs to the drive and not to the directory: M: keeps handle 1 while its root,
// directory and rights change to those of VOL1:\ORVAN\DATA1.
TEST_F(Mapping, RemappingADriveKeepsItsHandleAndMovesIt) {
    ASSERT_EQ(map('M', "SYS:\\ORVAN").code, 0);
    ASSERT_EQ(map('N', "SYS:\\PUBLIC").code, 0);
    Answer again = map('M', "VOL1:\\ORVAN\\DATA1");
    ASSERT_EQ(again.code, 0);
    EXPECT_EQ(again.reply[0], 1);
    EXPECT_EQ(again.reply[1], 254);
    EXPECT_EQ(handle_of('N'), 2);
    EXPECT_EQ(dos_type("M:ORVAN.DAT"), "data 1");
    EXPECT_EQ(dos_type("M:\\PUBLIC\\ORVAN.BAT"), "error 3") << "M: is on VOL1 now";
}

// The six characters after Z, from [ to `, have the indexes 26 to 31. The letter a would be index
// 32 and is refused. Only subfunction 13h takes these letters.
TEST_F(Mapping, TemporaryHandlesTakeTheLettersAfterZAsWell) {
    Answer a = map('[', "SYS:\\ORVAN", 0, 0x13);
    ASSERT_EQ(a.code, 0);
    pc::Regs h = directory_handle(26);
    EXPECT_EQ(h.al(), a.reply[0]);
    EXPECT_EQ(h.ah(), 0x02) << "temporary";
    // LOCKED is relative, so the answer 31 shows that the handle stands for SYS:\ORVAN.
    EXPECT_EQ(rights(h.al(), "LOCKED").reply[0], 31) << "the handle serves requests";
    ASSERT_EQ(map('`', "SYS:\\PUBLIC", 0, 0x13).code, 0) << "the sixth letter after Z";
    EXPECT_EQ(map('a', "SYS:\\PUBLIC", 0, 0x13).code, 0xFF) << "the seventh is none";

    ASSERT_EQ(map('K', "SYS:\\PUBLIC", 0, 0x13).code, 0);
    EXPECT_EQ(dos_type("K:ORVAN.BAT"), "public batch") << "a temporary handle on a letter is a drive too";
    // The events are not cleared in this test, so the first one is still that of the first
    // mapping.
    EXPECT_EQ(netware_events().front(), "netware map [: SYS:\\ORVAN");
}

// A status of 80h marks a local drive and 0 a letter with nothing mapped; the handle is 0 in both
// cases. The index 0x0102 has 2, the number of C:, in its low byte. Its status of 0 instead of 80h
// shows that the whole word is taken as the index.
TEST_F(Mapping, TheDirectoryHandleOfDrivesWithoutOne) {
    struct Case {
        uint16_t index;
        uint8_t status;
        std::string event;
    } cases[] = {
        {2, 0x80, "netware directory-handle C: 0"},   // the local hard disk
        {0, 0x80, "netware directory-handle A: 0"},   // the floppy drive
        {12, 0x00, "netware directory-handle M: 0"},  // a letter nothing is mapped to
        {31, 0x00, "netware directory-handle `: 0"},
        {32, 0x00, "netware directory-handle 32 0"},  // beyond the shell's drives
        {0x0102, 0x00, "netware directory-handle 258 0"},
    };
    for (const Case& c : cases) {
        console->events.clear();
        pc::Regs h = directory_handle(c.index);
        EXPECT_EQ(h.al(), 0) << c.index;
        EXPECT_EQ(h.ah(), c.status) << c.index;
        EXPECT_EQ(netware_events(), std::vector<std::string>{c.event});
    }
}

TEST_F(Mapping, EveryLetterOfTheAlphabetIsADriveLetterWithAShell) {
    pc::Regs r;
    r.ax = 0x0E00;
    // Selects C:, which is 2 when counted from 0. The call answers with the number of drive
    // letters in AL.
    r.dx = 2;
    EXPECT_EQ(call(r).al(), 26);
    ASSERT_EQ(map('Z', "SYS:\\PUBLIC").code, 0);
    EXPECT_EQ(dos_type("Z:ORVAN.BAT"), "public batch");
}

class OverANetworkDrive : public NetwareTest {
protected:
    // The base class has made the machine folder by now and SetUp has not yet booted the machine,
    // so the file is in place when N: is first used.
    OverANetworkDrive() : NetwareTest("[drive.N]\nfolder = \"drives/N\"\nnetwork = true\n") {
        write_file(m.path("drives/N/OLD.TXT"), "the drive of machine.toml");
    }
};

TEST_F(OverANetworkDrive, ANetworkDriveOfTheMachineMayBeMappedAnew) {
    EXPECT_EQ(handle_of('N'), 0) << "a network drive the server did not map has no handle";
    EXPECT_EQ(dos_type("N:\\OLD.TXT"), "the drive of machine.toml");
    ASSERT_EQ(map('N', "SYS:\\PUBLIC").code, 0);
    EXPECT_EQ(dos_type("N:ORVAN.BAT"), "public batch");
    // Error 2 is a missing file: the root is there, but it is now that of SYS, which holds no
    // OLD.TXT. The folder from machine.toml is hidden by the mapping.
    EXPECT_EQ(dos_type("N:\\OLD.TXT"), "error 2");
}
