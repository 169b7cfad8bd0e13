/*
 * Prepares the machine the tests run on. The constructor edits the configuration text for a kit
 * diskette in A: and an empty 1.44M drive B:, then writes the files of the diskette and of drive
 * C: on the host; SetUp boots afterwards, and console is null until then.
 */
#include "tests/fileserv/fileserv_fixture.h"

#include "disklib/fileserv.h"

namespace fileserv_test {

namespace {

std::string toml(const std::string& more) {
    std::string t = testing_support::config_with("# disk = \"diskettes/kit\"", "disk = \"diskettes/kit\"",
                                                 "\n[floppy.B]\ntype = \"1.44M\"\n" + more);
    // 17 is the length of the text replaced. Were it absent, replace would throw std::out_of_range
    // instead of leaving a machine with one drive.
    t.replace(t.find("floppy_drives = 1"), 17, "floppy_drives = 2");
    return t;
}

}  // namespace

FileservTest::FileservTest(const std::string& more) : m(toml(more)) {
    testing_support::write_file(m.path("diskettes/kit/.diskette.toml"),
                                "type = \"360K\"\nwrite_protected = true\ndamaged = [\"BAD.DAT\"]\n");
    testing_support::write_file(m.path("diskettes/kit/GOOD.DAT"), "good");
    testing_support::write_file(m.path("diskettes/kit/BAD.DAT"), "bad bytes");
    testing_support::write_file(m.path("drives/C/THERE.DAT"), "there");
}

void FileservTest::SetUp() { console = &m.boot_here(); }

pc::FarPtr critical_vector() { return pc::machine().mem.vector(0x24); }

std::string screen() {
    std::string out;
    for (const std::string& row : testing_support::screen_rows()) out += row + "\n";
    return out;
}

}  // namespace fileserv_test
