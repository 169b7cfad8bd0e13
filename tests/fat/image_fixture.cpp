/*
 * Works on a diskette image from two sides: outside FAT tools run as host programs on the image
 * file, and a booted machine reaches the same file through INT 21h calls. The tool helpers need no
 * machine, but the ImageTest calls need boot() first. Those calls pass names and data through
 * fixed places in the data segment, so each call overwrites what an earlier one left there.
 * Whole-file helpers and the directory search are built from the single calls, and critical errors
 * met on the way are collected for the test to look at.
 */
#include "tests/fat/image_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "pc/dos/services.h"

namespace fat_test {

using testing_support::run_host;

// The tools live in /usr/bin (mtools) and /usr/sbin (dosfstools), which a user's PATH may lack.
RunResult tool(const std::vector<std::string>& argv) {
    // Set in this process so that the tools started from it inherit it; mtools then skips most of
    // its checks of an image's geometry.
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    std::vector<std::string> resolved = argv;
    const char* path = getenv("PATH");
    // The usual directories come after the user's own, so a tool found through PATH wins. An unset
    // PATH leaves an empty first entry, which the loop passes over.
    std::string dirs = std::string(path ? path : "") + ":/usr/sbin:/sbin:/usr/bin:/bin";
    // Running up to and including the size handles the last entry, which has no colon behind it:
    // its end becomes the size, and the next start lies one past it. If nothing is found, the bare
    // name is run as given.
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + argv[0];
        if (end > start && access(candidate.c_str(), X_OK) == 0) {
            resolved[0] = candidate;
            break;
        }
        start = end + 1;
    }
    return run_host(resolved);
}

void mkfs(const std::string& image, int kib, const std::string& label, const std::vector<std::string>& extra) {
    std::vector<std::string> argv{"mkfs.fat", "-C", "-F", "12"};
    if (!label.empty()) argv.insert(argv.end(), {"-n", label});
    argv.insert(argv.end(), extra.begin(), extra.end());
    // With -C, mkfs.fat makes the file itself and takes its size in KiB, so 1440 gives 1474560
    // bytes. Image and size must come last, behind the options in extra.
    argv.insert(argv.end(), {image, std::to_string(kib)});
    RunResult r = tool(argv);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
}

void put(const std::string& image, const std::string& dos, const std::string& bytes, int64_t host_time) {
    std::string host = image + ".put";
    testing_support::write_file(host, bytes);
    // A time of 0 means none was given, and the file keeps the time of its writing. The -m of
    // mcopy carries the host time into the image.
    if (host_time) {
        timespec times[2] = {{time_t(host_time), 0}, {time_t(host_time), 0}};
        utimensat(AT_FDCWD, host.c_str(), times, 0);
    }
    RunResult r = tool({"mcopy", "-m", "-o", "-i", image, host, "::" + dos});
    // Removed before the assertion, which would leave the function and the file behind it.
    unlink(host.c_str());
    ASSERT_EQ(r.status, 0) << dos << ": " << r.out << r.err;
}

std::optional<std::string> take(const std::string& image, const std::string& dos) {
    std::string host = image + ".take";
    // Clears any earlier copy, so the bytes returned can only come from this run.
    unlink(host.c_str());
    RunResult r = tool({"mcopy", "-n", "-i", image, "::" + dos, host});
    // A file that cannot be copied gives no value, which keeps it apart from an empty file.
    if (r.status != 0) return std::nullopt;
    std::string bytes = testing_support::read_file(host);
    unlink(host.c_str());
    return bytes;
}

Verdict fsck(const std::string& image) {
    // With -n the check only reports and never repairs, so the image stays as the test left it.
    RunResult r = tool({"fsck.fat", "-n", image});
    return {r.status, r.out + r.err};
}

std::string random_bytes(size_t n, unsigned seed) {
    // The standard fixes this generator's sequence, so the same size and seed give the same bytes
    // again. A test can name them twice instead of keeping them.
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = char(gen());
    return s;
}

::testing::AssertionResult same_bytes(const std::optional<std::string>& got, const std::string& want) {
    if (!got) return ::testing::AssertionFailure() << "nothing could be read (" << want.size() << " bytes wanted)";
    if (*got == want) return ::testing::AssertionSuccess();
    // If one string is the start of the other, the count stops at the shorter one's length: "abc"
    // against "abcd" reports 3.
    size_t at = 0;
    while (at < got->size() && at < want.size() && (*got)[at] == want[at]) ++at;
    return ::testing::AssertionFailure() << got->size() << " bytes where " << want.size() << " were wanted, the first difference at "
                                         << at;
}

// Points the drive at a.img in the machine's directory but does not make the file; that is left to
// the test.
ImageTest::ImageTest()
    : m(testing_support::config_with("type = \"1.2M\"\n# disk = \"diskettes/kit\"", "type = \"1.44M\"\ndisk = \"a.img\"")) {
    image = m.path("a.img");
}

ImageTest::~ImageTest() = default;

void ImageTest::boot() {
    m.boot_here();
    pc::Machine& mach = pc::machine();
    // Takes the place of the critical error handler, INT 24h. It notes the error code from the low
    // half of DI and returns the test's chosen answer in AL. It is set after booting, as the
    // vector lies in the booted machine's memory.
    mach.mem.set_vector(0x24, pc::host_address([this](pc::Regs& r) {
        critical.push_back(r.di & 0xFF);
        r.set_al(answer);
    }));
}

// Offsets in the data segment, spaced so that two names, the search record and a block can stand
// there together. A block of 15360 bytes ends at 0x4C00.
constexpr uint16_t NAME_AT = 0x0000, NAME2_AT = 0x0100, DTA_AT = 0x0200, BUFFER_AT = 0x1000;
constexpr uint16_t BLOCK = 15360;

ImageTest::Result ImageTest::call(pc::Regs r) {
    pc::intr(0x21, r);
    return {r};
}

ImageTest::Result ImageTest::named(uint16_t ax, const std::string& name, uint16_t cx) {
    pc::machine().mem.write_asciiz(pc::DATA_SEGMENT, NAME_AT, name);
    pc::Regs r;
    r.ax = ax;
    r.cx = cx;
    r.ds = pc::DATA_SEGMENT;
    r.dx = NAME_AT;
    return call(r);
}

ImageTest::Result ImageTest::close(uint16_t h) {
    pc::Regs r;
    r.ax = 0x3E00;
    r.bx = h;
    return call(r);
}

ImageTest::Result ImageTest::write(uint16_t h, const std::string& bytes) {
    pc::machine().mem.write(pc::DATA_SEGMENT, BUFFER_AT, bytes.data(), bytes.size());
    pc::Regs r;
    r.ax = 0x4000;
    r.bx = h;
    r.cx = uint16_t(bytes.size());
    r.ds = pc::DATA_SEGMENT;
    r.dx = BUFFER_AT;
    return call(r);
}

ImageTest::Result ImageTest::read(uint16_t h, uint16_t n, std::string* into) {
    pc::Regs r;
    r.ax = 0x3F00;
    r.bx = h;
    r.cx = n;
    r.ds = pc::DATA_SEGMENT;
    r.dx = BUFFER_AT;
    Result res = call(r);
    // After a failed call AX holds an error code, not a count, so the string is left alone.
    if (into && res.ok()) {
        into->assign(res.r.ax, '\0');
        pc::machine().mem.read(pc::DATA_SEGMENT, BUFFER_AT, into->data(), res.r.ax);
    }
    return res;
}

ImageTest::Result ImageTest::seek(uint16_t h, uint8_t origin, int32_t offset) {
    pc::Regs r;
    r.ax = uint16_t(0x4200 | origin);
    r.bx = h;
    // The signed offset is split over CX and DX: -1 goes as FFFF in both.
    r.cx = uint16_t(uint32_t(offset) >> 16);
    r.dx = uint16_t(offset);
    return call(r);
}

ImageTest::Result ImageTest::rename(const std::string& from, const std::string& to) {
    // Both names must be in memory for the one call, so the new name has a place of its own.
    pc::machine().mem.write_asciiz(pc::DATA_SEGMENT, NAME2_AT, to);
    pc::machine().mem.write_asciiz(pc::DATA_SEGMENT, NAME_AT, from);
    pc::Regs r;
    r.ax = 0x5600;
    r.ds = pc::DATA_SEGMENT;
    r.dx = NAME_AT;
    r.es = pc::DATA_SEGMENT;
    r.di = NAME2_AT;
    return call(r);
}

ImageTest::Result ImageTest::set_time(uint16_t h, uint16_t time, uint16_t date) {
    pc::Regs r;
    r.ax = 0x5701;
    r.bx = h;
    r.cx = time;
    r.dx = date;
    return call(r);
}

std::optional<std::string> ImageTest::read_dos(const std::string& name) {
    Result o = open(name, 0);
    if (!o.ok()) return std::nullopt;
    std::string all, block;
    for (;;) {
        Result r = read(o.r.ax, BLOCK, &block);
        if (!r.ok()) {
            close(o.r.ax);
            return std::nullopt;
        }
        all += block;
        // A short block marks the end. A file of exactly 15360 bytes takes a second read, which
        // brings nothing and ends the loop.
        if (block.size() < BLOCK) break;
    }
    close(o.r.ax);
    return all;
}

void ImageTest::write_dos(const std::string& name, const std::string& bytes) {
    Result c = create(name);
    ASSERT_TRUE(c.ok()) << name << ": error " << c.error();
    // 40000 bytes go out as 15360, 15360 and 9280. Empty contents skip the loop, leaving a file
    // that was only created and closed.
    for (size_t at = 0; at < bytes.size(); at += BLOCK) {
        std::string part = bytes.substr(at, BLOCK);
        Result w = write(c.r.ax, part);
        ASSERT_TRUE(w.ok()) << name << ": error " << w.error();
        // A full disk can show as a successful call with a smaller count, so the count is checked
        // too.
        ASSERT_EQ(w.r.ax, part.size()) << name;
    }
    ASSERT_TRUE(close(c.r.ax).ok());
}

std::vector<ImageTest::Found> ImageTest::find_all(const std::string& pattern, uint16_t mask) {
    pc::Regs dta;
    // The record's address is set first, because find first writes its result there and find next
    // carries on from what it holds.
    dta.ax = 0x1A00;
    dta.ds = pc::DATA_SEGMENT;
    dta.dx = DTA_AT;
    call(dta);
    std::vector<Found> all;
    // Any error ends the search, no more files being the usual one, so a pattern without a match
    // gives an empty list.
    for (Result r = named(0x4E00, pattern, mask); r.ok(); r = call([] {
             pc::Regs n;
             n.ax = 0x4F00;
             return n;
         }())) {
        uint8_t rec[43];
        pc::machine().mem.read(pc::DATA_SEGMENT, DTA_AT, rec, sizeof rec);
        Found f;
        f.attr = rec[21];
        f.time = uint16_t(rec[22] | rec[23] << 8);
        f.date = uint16_t(rec[24] | rec[25] << 8);
        // The top byte is widened to unsigned before its shift; as an int, a value of 0x80 or more
        // would run into the sign bit.
        f.size = uint32_t(rec[26] | rec[27] << 8 | rec[28] << 16 | uint32_t(rec[29]) << 24);
        for (int i = 30; i < 43 && rec[i]; ++i) f.name.push_back(char(rec[i]));
        all.push_back(f);
    }
    return all;
}

}  // namespace fat_test
