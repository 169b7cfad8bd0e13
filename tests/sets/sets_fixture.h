// What the sets tests share: `orvanpc sets` run into a temporary folder, and the sets it wrote
// read back as the PC reads diskette folders and as mtools reads images, and put together again
// the way the diskette-set load puts split files together.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace sets_test {

using testing_support::RunResult;
using testing_support::TempDir;

constexpr const char* STAMP = "03-01-1990 08:00:00";
const std::vector<std::string> TYPES = {"360K", "720K", "1.2M", "1.44M"};

// `orvanpc sets` with these options and the folder last.
RunResult make_sets(const std::string& dir, const std::vector<std::string>& options);

// QPPLUS.ID read as the diskette identification reads it.
struct Identity {
    std::string stamp;      // bytes 1-19
    bool last = false;      // byte 20 is FFh
    std::string continued;  // from byte 21 to the zero byte
};
Identity identity_of(const std::string& bytes);

// One diskette of a set.
struct DisketteContents {
    std::string name;  // DISK1, DISK2.IMG, ...
    std::string label, type;
    bool write_protected = false;
    std::vector<std::string> damaged;
    std::map<std::string, std::string> files;  // by DOS path: "QPPLUS.ID", "PGMS\GLPOST.EXE"

    const std::string* file(const std::string& dos_path) const;
};

// A set's diskette folders DISK1, DISK2, ... in their order, their settings as the PC reads
// them. Anything else in the set's folder, or a gap in the numbers, is a test failure.
std::vector<DisketteContents> read_folders(const std::string& set_folder);
// A set's images DISK1.IMG, ..., read with mtools (their label and every file).
std::vector<DisketteContents> read_images(const std::string& set_folder);

// The set's files by DOS path as the load leaves them: a file that a diskette's QPPLUS.ID
// continues gets the next diskette's part appended. Whatever breaks that rule (a file on two
// diskettes that no identity file continues, a continued file the next diskette lacks) goes
// into problems.
std::map<std::string, std::string> loaded_files(const std::vector<DisketteContents>& diskettes,
                                                 std::vector<std::string>& problems);

// The names whose bytes differ between two sets of files, or that only one of them has: what a
// failed comparison shows in place of megabytes of bytes.
std::vector<std::string> differing(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b);

// "" when a file's padding is in order: from its first padding line on, 64-byte lines that name
// the file and the byte they begin at ("Orvan 3 padding of NAME at byte 00012345"), the last one
// cut where the file ends; else where and how it is not.
std::string padding_problem(const std::string& name, const std::string& bytes);

// The name of a DOS path without its directory.
std::string file_name(const std::string& dos_path);

}  // namespace sets_test
