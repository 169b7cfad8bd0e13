// Diskette images and their outside judges: images made and read with the tools everyone uses
// (mkfs.fat, mcopy, mdir, mattrib, mlabel and fsck.fat of dosfstools and mtools), and a machine
// whose drive A: holds one, called through int 21h in this process as a DOS program calls it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "tests/support/dos_calls.h"
#include "tests/support/harness.h"
#include "tests/support/machine.h"

namespace fat_test {

using dos_calls::Result;
using testing_support::RunResult;

// ---- The outside tools ------------------------------------------------------------------------

// Runs a tool of mtools or dosfstools (mtools' geometry check off, so that any FAT12 image does).
RunResult tool(const std::vector<std::string>& argv);
// A fresh image of kib KiB by mkfs.fat (-F 12), with extra options ("-r", "16") and a label.
void mkfs(const std::string& image, int kib, const std::string& label = "", const std::vector<std::string>& extra = {});
// mcopy of host bytes onto the image at dos ("SUB/BIG.BIN"), the host file's time kept (-m).
void put(const std::string& image, const std::string& dos, const std::string& bytes, int64_t host_time = 0);
// mcopy of a file off the image: its bytes, or nothing when mcopy fails.
std::optional<std::string> take(const std::string& image, const std::string& dos);

// What fsck.fat -n says of an image: clean, or its complaints.
struct Verdict {
    int status = 0;
    std::string output;
    bool clean() const { return status == 0; }
};
Verdict fsck(const std::string& image);

// Random bytes of a given length, the same for the same seed.
std::string random_bytes(size_t n, unsigned seed);
// Whether got holds exactly want; a failure tells the sizes and the first byte that differs,
// not the bytes themselves.
::testing::AssertionResult same_bytes(const std::optional<std::string>& got, const std::string& want);

// ---- The PC ------------------------------------------------------------------------------------

// A machine with a 1.44M drive A: holding m.path("a.img") (the test makes the image before it
// boots), and the int 21h calls a DOS program makes, with a recording int 24h handler.
class ImageTest : public ::testing::Test, protected dos_calls::Calls {
protected:
    ImageTest();
    ~ImageTest() override;

    std::string image;
    testing_support::TestMachine m;

    // Boots the machine, attaches this process and installs the int 24h handler.
    void boot();

    // A whole file through DOS in blocks of 15360 bytes; nullopt when a call failed.
    std::optional<std::string> read_dos(const std::string& name);
    // A file of these bytes through DOS (create, writes of 15360 bytes, close).
    void write_dos(const std::string& name, const std::string& bytes);

    using Found = dos_calls::Found;
    // Every entry a find of pattern with the attribute mask gives, in order.
    std::vector<Found> find_all(const std::string& pattern, uint16_t mask);

    // The device error codes given to int 24h, and its answer (3, fail).
    dos_calls::CriticalRecorder critical;
};

// DOS's packed date and time.
constexpr uint16_t dos_date(int year, int month, int day) { return uint16_t((year - 1980) << 9 | month << 5 | day); }
constexpr uint16_t dos_time(int hour, int minute, int second) { return uint16_t(hour << 11 | minute << 5 | second / 2); }

}  // namespace fat_test
