/*
 * Runs mtools and dosfstools on image files from the host side, and drives a booted machine
 * through int 21h from the DOS side, so that a test can write by one path and check by the other.
 * The host helpers all go through one tool runner, which finds the program and gives back its
 * status and output. On the DOS side a test makes the image first, then boots, then calls the file
 * helpers.
 */
#include "tests/fat/image_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

namespace fat_test {

using testing_support::run_host;

// The tools live in /usr/bin (mtools) and /usr/sbin (dosfstools), which a user's PATH may lack.
RunResult tool(const std::vector<std::string>& argv) {
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    std::vector<std::string> resolved = argv;
    const char* path = getenv("PATH");
    std::string dirs = std::string(path ? path : "") + ":/usr/sbin:/sbin:/usr/bin:/bin";
    // The last part has no colon, so end becomes dirs.size() and start passes it, which ends the
    // loop. Empty parts are skipped; with no match argv[0] stays a bare name.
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
    argv.insert(argv.end(), {image, std::to_string(kib)});
    RunResult r = tool(argv);
    // ASSERT_EQ leaves only this function, so the calling test runs on after the failure is
    // recorded.
    ASSERT_EQ(r.status, 0) << r.out << r.err;
}

void put(const std::string& image, const std::string& dos, const std::string& bytes, int64_t host_time) {
    std::string host = image + ".put";
    testing_support::write_file(host, bytes);
    // Zero leaves the file the time it was just written.
    if (host_time) {
        timespec times[2] = {{time_t(host_time), 0}, {time_t(host_time), 0}};
        utimensat(AT_FDCWD, host.c_str(), times, 0);
    }
    RunResult r = tool({"mcopy", "-m", "-o", "-i", image, host, "::" + dos});
    unlink(host.c_str());
    ASSERT_EQ(r.status, 0) << dos << ": " << r.out << r.err;
}

std::optional<std::string> take(const std::string& image, const std::string& dos) {
    std::string host = image + ".take";
    // A file left from an earlier take must not pass for this one's result.
    unlink(host.c_str());
    RunResult r = tool({"mcopy", "-n", "-i", image, "::" + dos, host});
    if (r.status != 0) return std::nullopt;
    std::string bytes = testing_support::read_file(host);
    unlink(host.c_str());
    return bytes;
}

Verdict fsck(const std::string& image) {
    RunResult r = tool({"fsck.fat", "-n", image});
    return {r.status, r.out + r.err};
}

std::string random_bytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    // The standard fixes mt19937's sequence, so a seed gives the same bytes on every host; each
    // draw keeps its low eight bits.
    for (char& c : s) c = char(gen());
    return s;
}

::testing::AssertionResult same_bytes(const std::optional<std::string>& got, const std::string& want) {
    if (!got) return ::testing::AssertionFailure() << "nothing could be read (" << want.size() << " bytes wanted)";
    if (*got == want) return ::testing::AssertionSuccess();
    // If one string is the start of the other, this stops at the shorter length.
    size_t at = 0;
    while (at < got->size() && at < want.size() && (*got)[at] == want[at]) ++at;
    return ::testing::AssertionFailure() << got->size() << " bytes where " << want.size() << " were wanted, the first difference at "
                                         << at;
}

ImageTest::ImageTest()
    : m(testing_support::config_with("type = \"1.2M\"\n# disk = \"diskettes/kit\"", "type = \"1.44M\"\ndisk = \"a.img\"")) {
    // Set here because image is declared before m, and so is initialised before it.
    image = m.path("a.img");
}

ImageTest::~ImageTest() = default;

void ImageTest::boot() {
    m.boot_here();
    critical.install();
}

constexpr uint16_t BLOCK = 15360;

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
        // A short block marks the end: 30720 bytes take two full reads and a third of none.
        if (block.size() < BLOCK) break;
    }
    close(o.r.ax);
    return all;
}

void ImageTest::write_dos(const std::string& name, const std::string& bytes) {
    Result c = create(name);
    ASSERT_TRUE(c.ok()) << name << ": error " << c.error();
    // 40000 bytes go as 15360, 15360 and 9280; an empty string makes no write and leaves an empty
    // file.
    for (size_t at = 0; at < bytes.size(); at += BLOCK) {
        std::string part = bytes.substr(at, BLOCK);
        Result w = write(c.r.ax, part);
        ASSERT_TRUE(w.ok()) << name << ": error " << w.error();
        // DOS reports a full disk as success with a smaller count in AX.
        ASSERT_EQ(w.r.ax, part.size()) << name;
    }
    ASSERT_TRUE(close(c.r.ax).ok());
}

std::vector<ImageTest::Found> ImageTest::find_all(const std::string& pattern, uint16_t mask) {
    std::vector<Found> all;
    for (Result r = find_first(pattern, mask); r.ok(); r = find_next()) all.push_back(found());
    return all;
}

}  // namespace fat_test
