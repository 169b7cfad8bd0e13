// The NetWare utilities against the PC's NetWare server, end to end: the volume list, drive
// mappings, the effective rights in a directory of a mapped drive and a volume's free directory
// entries; requests beyond the limits come back with the server's completion code. On plain DOS
// they come back empty or negative.
#include <filesystem>
#include <string>
#include <vector>

#include "common/startup.h"
#include "disklib/diskvars.h"
#include "disklib/fileserv.h"
#include "disklib/fileutil.h"
#include "pc/program.h"
#include "tests/disklib/disklib_fixture.h"

using namespace orvan;
using disklib_test::DiskTest;
using disklib_test::NetwareDisk;

namespace {

// Tests here fill the shared variables, call a NET_ routine and check both the variables and the
// event log, which shows what the server was asked for. The helpers map and rights put 12345 into
// the result variable first, so an old result cannot pass for a new one. Rights and volume
// information are found through a drive letter, so a test maps the drive before it asks. The last
// test puts a routine of its own in front of interrupt 21h and compares the raw request and reply
// buffers byte by byte.
constexpr int16_t INVALID_PATH = 156;

// disk.NET_HANDLE is left as it stands: it is the base for a path without a volume, so a test that
// maps such a path sets it first.
int16_t map(const std::string& drive, const std::string& path) {
    disk.MAP_DRIVE = drive;
    disk.MAP_PATH = path;
    lib.RC = 12345;
    NET_MAP();
    return lib.RC;
}

// The answer comes back in disk.SCRATCH, not in RC. NET_RIGHTS also leaves the drive's handle in
// disk.NET_HANDLE, 0 for a local disk.
int16_t rights(const std::string& path) {
    lib.TEXT = path;
    disk.SCRATCH = 12345;
    NET_RIGHTS();
    return disk.SCRATCH;
}

using PlainDos = DiskTest;

// A server of 21 volumes, V0 to V20: every number the shell has.
class TwentyOneVolumes : public NetwareDisk {
protected:
    void write_server() override {
        std::string toml;
        for (int n = 0; n < NET_VOLUMES_MAX; ++n) {
            std::string name = "V" + std::to_string(n);
            // Volume n gets 100 + n blocks, so a count shows which volume it belongs to: V20 has
            // 120.
            toml += "[[volume]]\nname = \"" + name + "\"\nblocks = " + std::to_string(100 + n) +
                    "\nfree_directory_entries = 10\n\n";
            std::filesystem::create_directories(m.path("server/" + name));
        }
        testing_support::write_file(m.path("server/server.toml"), toml);
    }
};

}  // namespace

TEST_F(NetwareDisk, TheVolumeListEndsAtTheFirstNumberWithoutAVolume) {
    // A name left over beyond the real list must not be counted.
    disk.VOL_NAME[5] = "OLD:";
    NET_VOLUMES();
    EXPECT_EQ(disk.VOL_COUNT, 2);
    EXPECT_EQ(disk.VOL_NAME[0], "SYS:");
    EXPECT_EQ(disk.VOL_NAME[1], "DATA:");
    // 40000 does not fit a signed 16-bit word and reads as 40000 - 65536 = -25536, so a large
    // volume shows a negative count.
    EXPECT_EQ(disk.VOL_BLOCKS[0], int16_t(40000)) << "the 16-bit word as it came";
    EXPECT_EQ(disk.VOL_BLOCKS[1], 3000);
    // The list ends at the first refusal, so a volume numbered after a gap would not be found.
    EXPECT_TRUE(has_event("netware volume 2")) << "the first number without a volume";
    EXPECT_FALSE(has_event("netware volume 3")) << "and none after it";
}

TEST_F(TwentyOneVolumes, TheVolumeListAsksForNoNumberAbove20) {
    NET_VOLUMES();
    EXPECT_EQ(disk.VOL_COUNT, 21);
    EXPECT_EQ(disk.VOL_NAME[20], "V20:");
    EXPECT_EQ(disk.VOL_BLOCKS[20], 120);
    EXPECT_TRUE(has_event("netware volume 20 V20"));
    // With all 21 numbers in use no refusal ends the list; the routine has to stop at its own
    // limit.
    EXPECT_FALSE(has_event("netware volume-failed 21 152"));
}

TEST_F(NetwareDisk, MappedDrivesReachTheirDirectories) {
    EXPECT_EQ(map("K", "SYS:\\PUBLIC"), 0);
    EXPECT_TRUE(has_event("netware map K: SYS:\\PUBLIC"));
    std::string batch = std::string("K:ORVAN.BAT") + '\0';
    int16_t result = -1;
    PATH_EXISTS(batch, result);
    EXPECT_EQ(result, 0) << "K: now points at SYS:\\PUBLIC";

    EXPECT_EQ(map("m", "sys:\\orvan"), 0) << "letters in any case";
    std::string menu = std::string("M:ORVMENU$.QX2") + '\0';
    PATH_EXISTS(menu, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(map("[", "SYS:\\ORVAN"), 0) << "a temporary letter after Z";
    // The explicit length 2 keeps the zero byte after N; a plain literal would end before it.
    EXPECT_EQ(map(std::string("N\0", 2), "DATA:\\ORVAN"), 0) << "a temporary handle";
}

TEST_F(NetwareDisk, MappingRefusalsAndRequestsBeyondTheLimits) {
    struct Case {
        const char* what;
        std::string drive, path;
        int16_t rc;
    } cases[] = {
        {"no path", "K", "", -98},
        {"a digit", "5", "SYS:\\PUBLIC", -99},
        {"no letter", "", "SYS:\\PUBLIC", -99},
        {"a local drive", "a", "SYS:\\PUBLIC", 255},
        {"beyond the temporary letters", "{", "SYS:\\PUBLIC", -99},
        {"a missing directory", "K", "SYS:\\NOPE", INVALID_PATH},
        {"a file", "K", "SYS:\\PUBLIC\\ORVAN.BAT", INVALID_PATH},
        {"a missing volume", "K", "NOVOL:\\ORVAN", 152},
        {"a path beyond 64 characters, cut", "K", "SYS:\\" + std::string(100, 'X'), INVALID_PATH},
    };
    // The brace case guards the folding of letters: { is [ plus 32, so folding more than a to z
    // would turn it into the accepted [.
    for (const Case& c : cases) EXPECT_EQ(map(c.drive, c.path), c.rc) << c.what;
    EXPECT_TRUE(has_event("netware map-failed K: SYS:\\" + std::string(59, 'X') + " 156"))
        << "the first 64 characters were asked for";
    disk.NET_HANDLE = 99;  // no such handle, as the base of a path without a volume
    EXPECT_EQ(map("K", "PUBLIC"), 155);
    // The low byte is 0x34, or 52, which is no handle of the server either, hence the same 155.
    disk.NET_HANDLE = int16_t(0x1234);  // only the low byte goes into the request
    EXPECT_EQ(map("K", "PUBLIC"), 155);
}

TEST_F(NetwareDisk, RightsOfADirectoryOfAMappedDrive) {
    ASSERT_EQ(map("M", "SYS:\\ORVAN"), 0);
    EXPECT_EQ(rights("M:\\ORVAN\\"), 255) << "every right passes";
    const int16_t handle_of_m = disk.NET_HANDLE;
    EXPECT_NE(handle_of_m, 0);
    EXPECT_TRUE(has_event("netware rights M:\\ORVAN 255")) << "\\ORVAN\\ read from M:'s volume root";
    // The rights are the bits of one byte: 255 has all eight set, and 254 lacks the lowest.
    EXPECT_EQ(rights("m:\\orvan\\locked\\"), 254) << "one right missing is reported";
    EXPECT_EQ(rights("M:\\ORVAN"), 255) << "without the closing backslash";
    EXPECT_EQ(rights("M:\\NOPE\\"), -3) << "the server cannot tell";
    EXPECT_EQ(rights("M:\\" + std::string(100, 'X')), -3) << "cut at 67 characters";
    EXPECT_EQ(disk.NET_HANDLE, handle_of_m);

    EXPECT_EQ(rights("C:\\ORVAN\\"), -2) << "a local disk";
    EXPECT_EQ(disk.NET_HANDLE, 0);
    // A path needs a letter, a colon, a backslash and something after it. Each of these breaks one
    // of those conditions and gets -1.
    for (const char* bad : {"M:ORVAN\\", "M:", "M:\\", "", "5:\\ORVAN", "{:\\ORVAN"})
        EXPECT_EQ(rights(bad), -1) << bad;
    EXPECT_EQ(rights("Z:\\ORVAN\\"), -2) << "a letter without a mapping";
}

TEST_F(NetwareDisk, VolumeInformationOfANetworkDrive) {
    ASSERT_EQ(map("N", "DATA:\\ORVAN"), 0);
    lib.TEXT = "n:\\ORVAN\\DATA0\\";
    NET_VOLINFO();
    EXPECT_EQ(disk.NET_VOLUME, "DATA:");
    EXPECT_EQ(disk.NET_FREEDIR, 40);
    ASSERT_EQ(map("M", "SYS:\\ORVAN"), 0);
    lib.TEXT = "M";
    NET_VOLINFO();
    EXPECT_EQ(disk.NET_VOLUME, "SYS:");
    EXPECT_EQ(disk.NET_FREEDIR, 5000);

    // The first of these finds SYS: and 5000 from the call before, so the routine has to clear
    // both results.
    for (const char* other : {"C:\\", "", "1", "~", "Q"}) {
        lib.TEXT = other;
        NET_VOLINFO();
        EXPECT_EQ(disk.NET_VOLUME, "") << other;
        EXPECT_EQ(disk.NET_FREEDIR, 0) << other;
    }
}

TEST_F(PlainDos, TheNetwareUtilitiesComeBackEmptyOrNegative) {
    disk.VOL_COUNT = 5;
    NET_VOLUMES();
    EXPECT_EQ(disk.VOL_COUNT, 0);
    EXPECT_EQ(rights("C:\\ORVAN\\"), -2);
    EXPECT_EQ(rights("M:\\ORVAN\\"), -2);
    lib.TEXT = "M:";
    NET_VOLINFO();
    EXPECT_EQ(disk.NET_VOLUME, "");
    EXPECT_EQ(disk.NET_FREEDIR, 0);
}

namespace {

// The shell calls as they reach DOS: a DOS in front of the PC's own that keeps, for each E2h and
// DAh call, AX, DX, the request at DS:SI and the reply buffer at ES:DI as the program prepared
// them, then hands the call on.
struct ShellCall {
    uint16_t ax, dx;
    std::string request, reply;
};
// Global because the interrupt routine is a plain function that gets nothing but the registers; a
// test clears it before recording.
std::vector<ShellCall> shell_calls;
// The interrupt number under which the PC's own DOS stays reachable while 21h leads to the
// recorder.
constexpr uint8_t PC_DOS = 0x60;

// The buffers are copied before the call is handed on, because the reply is written over what the
// program prepared. For DAh the request stays all zeros.
void recording_dos(pc::Regs& r) {
    if (r.ah() == 0xE2 || r.ah() == 0xDA) {
        std::string request(90, '\0'), reply(70, '\0');
        pc::Memory& mem = pc::memory();
        if (r.ah() == 0xE2) mem.read(r.ds, r.si, request.data(), request.size());
        mem.read(r.es, r.di, reply.data(), reply.size());
        shell_calls.push_back({r.ax, r.dx, request, reply});
    }
    pc::intr(PC_DOS, r);
}

// Joins the values as single bytes and the text, then fills with zeros up to size; a longer result
// is not cut. bytes({0x02}, "", 8) gives 02 and seven zeros.
std::string bytes(std::initializer_list<int> values, const std::string& text = "", size_t size = 0) {
    std::string out;
    for (int v : values) out += char(v);
    out += text;
    if (out.size() < size) out.resize(size, '\0');
    return out;
}

}  // namespace

TEST_F(NetwareDisk, TheRequestsAndRepliesAreLaidOutAsTheShellTakesThem) {
    ASSERT_EQ(map("M", "SYS:\\ORVAN"), 0);
    pc::Memory& mem = pc::memory();
    // The old vector has to be saved under PC_DOS before 21h is changed, or the recorder would
    // hand its calls to itself.
    mem.set_vector(PC_DOS, mem.vector(0x21));
    mem.set_vector(0x21, pc::host_address(recording_dos));
    shell_calls.clear();

    disk.NET_HANDLE = 0;
    ASSERT_EQ(map("K", "SYS:\\PUBLIC"), 0);
    ASSERT_EQ(rights("M:\\ORVAN\\"), 255);
    const char m_handle = char(disk.NET_HANDLE);
    lib.TEXT = "M:";
    NET_VOLINFO();
    NET_VOLUMES();
    mem.set_vector(0x21, mem.vector(PC_DOS));

    ASSERT_EQ(shell_calls.size(), 3u + 3u) << "a map, rights, volume information, three volume numbers";
    const ShellCall& mapping = shell_calls[0];
    EXPECT_EQ(mapping.ax, 0xE200);
    // 0x54 is 84, the bytes after the two length bytes, so the request is 86 long; 11 is the
    // length of SYS:\PUBLIC.
    EXPECT_EQ(mapping.request.substr(0, 86), bytes({0x54, 0x00, 0x12, 0x00, 'K', 11}, "SYS:\\PUBLIC", 86));
    EXPECT_EQ(mapping.reply.substr(0, 8), bytes({0x02}, "", 8));

    const ShellCall& asked = shell_calls[1];
    // Here the length follows the text: 10 is three single bytes and the 7 characters of \ORVAN\.
    // The drive is not sent; the handle stands for it.
    EXPECT_EQ(asked.request.substr(0, 80), bytes({10, 0x00, 0x03, m_handle, 7}, "\\ORVAN\\", 80));
    EXPECT_EQ(asked.reply.substr(0, 8), bytes({0x01}, "", 8));

    const ShellCall& info = shell_calls[2];
    EXPECT_EQ(info.request.substr(0, 4), bytes({0x04, 0x00, 0x15, m_handle}));
    EXPECT_EQ(info.reply.substr(0, 66), bytes({0x01, 0x02}, "", 66));

    for (int n = 0; n < 3; ++n) {
        const ShellCall& volume = shell_calls[size_t(3 + n)];
        EXPECT_EQ(volume.ax, 0xDA00);
        EXPECT_EQ(volume.dx & 0xFF, n);
        // The buffer is blank at each call, so nothing of the volume before can be taken for an
        // answer.
        EXPECT_EQ(volume.reply.substr(0, 64), std::string(64, '\0'));
    }
}
