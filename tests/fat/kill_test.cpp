// A program killed while it copies onto an image, between any two of its writes: fsck.fat -n finds
// nothing worse than clusters that no file's recorded size takes, and every file holds the start
// of what was copied into it. The program kills itself before its Nth write to the image (the
// kill point "image-write"), so that each run stops at a known place, however busy the host.
#include <filesystem>
#include <sstream>

#include "tests/fat/image_fixture.h"

namespace fat_test {
namespace {

namespace fs = std::filesystem;
using testing_support::orvanpc;

// What fsck.fat may say of an image that a kill left, beyond its own banner and summary: clusters
// that belong to no file, lost or at the end of the file that was growing beyond the size its
// entry had yet; and a second FAT that was a write behind the first.
std::vector<std::string> worse_than_lost_clusters(const std::string& output) {
    std::vector<std::string> lines, worse;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        auto starts = [&](const std::string& s, const char* p) { return s.rfind(p, 0) == 0; };
        bool allowed = l.empty() || starts(l, "fsck.fat ") || starts(l, "Leaving filesystem unchanged") ||
                       l.find(" clusters") != std::string::npos || starts(l, "Reclaimed ") ||
                       starts(l, "FATs differ but appear to be intact") || starts(l, "  Using first FAT");
        // "/BIG.DAT", "  File size is 98304 bytes, cluster chain length is > 98304 bytes.",
        // "  Truncating file to 98304 bytes.": clusters beyond the recorded size, no data lost.
        if (!allowed && starts(l, "/") && i + 2 < lines.size() &&
            lines[i + 1].find("cluster chain length is > ") != std::string::npos &&
            starts(lines[i + 2], "  Truncating file to ")) {
            i += 2;
            allowed = true;
        }
        if (!allowed) worse.push_back(l);
    }
    return worse;
}

TEST(KilledCopy, LeavesAtMostLostClusters) {
    testing_support::TestMachine m(
        testing_support::config_with("type = \"1.2M\"\n# disk = \"diskettes/kit\"", "type = \"1.44M\"\ndisk = \"a.img\""));
    std::string image = m.path("a.img"), empty = m.path("empty.img");
    mkfs(empty, 1440);
    fs::copy_file(empty, image);
    ASSERT_EQ(orvanpc({"stubs", "C:\\", "COMMAND"}, m.folder()).status, 0);
    // Files created, written over, grown, deleted and renamed, round and round: killed before
    // each write of two short rounds, where every step of a round is cut once; and before every
    // 61st write of twelve rounds of long files (no divisor of a round's writes, so that the
    // kills fall at other steps of each round), which fill the diskette and its FAT further.
    struct Case {
        size_t bytes;
        int rounds;
        long stride;
    } cases[] = {{70000, 2, 1}, {500000, 12, 61}};
    for (const Case& c : cases) {
        const std::string data = random_bytes(c.bytes, 41);
        testing_support::write_file(m.drive_c() + "/DATA.BIN", data);
        std::string batch;
        for (int i = 0; i < c.rounds; ++i)
            batch += "COPY C:\\DATA.BIN A:\\ONE.DAT\r\nCOPY C:\\DATA.BIN A:\\TWO.DAT\r\nDEL A:\\ONE.DAT\r\n"
                     "REN A:\\TWO.DAT ONE.DAT\r\nCOPY A:\\ONE.DAT A:\\TWO.DAT\r\nDEL A:\\ONE.DAT\r\n";
        testing_support::write_file(m.drive_c() + "/LOOP.BAT", batch);
        int kills = 0;
        for (long n = 1;; n += c.stride) {
            fs::copy_file(empty, image, fs::copy_options::overwrite_existing);
            std::string at = std::to_string(c.bytes) + " bytes, write " + std::to_string(n);
            RunResult r =
                testing_support::orvanpc_killed_at("image-write:" + std::to_string(n), {"run", "--", "C:\\LOOP.BAT"}, m.folder());
            if (r.status == 0) {  // not killed: the run got to its end
                EXPECT_TRUE(fsck(image).clean()) << at << ":\n" << fsck(image).output;
                EXPECT_TRUE(same_bytes(take(image, "TWO.DAT"), data)) << at;
                EXPECT_FALSE(take(image, "ONE.DAT")) << at;
                break;
            }
            ASSERT_NE(r.err.find("ended by signal 9"), std::string::npos) << at << ": " << r.err;
            ++kills;
            Verdict v = fsck(image);
            EXPECT_EQ(worse_than_lost_clusters(v.output), std::vector<std::string>{}) << at << ":\n" << v.output;
            for (const char* name : {"ONE.DAT", "TWO.DAT"}) {
                std::optional<std::string> held = take(image, name);
                if (!held) continue;
                EXPECT_LE(held->size(), data.size()) << at << ": " << name;
                EXPECT_TRUE(same_bytes(held, data.substr(0, held->size()))) << at << ": " << name << " holds what was copied";
            }
        }
        // every round was cut short at least once
        EXPECT_GE(kills, c.rounds) << c.bytes;
    }
}

}  // namespace
}  // namespace fat_test
