// TWO23: the data conversion from release 2 to release 3 (a stand-in). It runs in the data
// directory, after UNARC.BAT has renamed the release-2 data files from .DAT to .OLD.
//
//   1. Writes BAD.BAD saying that the conversion has not finished, so that a run that breaks
//      off half-way is never taken for a good one, and CONVERT.TMP ("converted before"): from
//      here on the directory's data is no longer in release-2 form.
//   2. For every NAME.OLD of the current directory writes NAME.DAT, the release-3 file: the
//      line "ORVAN3 NAME.OLD" (CR LF) followed by the release-2 bytes unchanged. The .OLD files
//      are kept; the re-index batch file deletes them once the indexes are rebuilt.
//   3. Removes BAD.BAD: the conversion succeeded.
//
// It fails, leaving BAD.BAD with the reason (one line) and ending with error level 1, when the
// directory holds no .OLD file, when a file cannot be read or written (a .DAT that could not be
// written whole is removed), or when the directory holds a file FAIL.TWO: the switch by which
// a test or a demonstration makes the conversion fail.
#include <string>

#include "outside/dosio.h"

namespace {

using namespace outside;

// The release-3 form of a release-2 file.
std::string release3(const std::string& old_name, const std::string& old_bytes) {
    return "ORVAN3 " + old_name + "\r\n" + old_bytes;
}

constexpr const char* BAD = "BAD.BAD";

int fail(const std::string& reason) {
    println("TWO23: conversion failed: " + reason);
    // On a full disk the reason may not fit; an empty BAD.BAD still tells the failure.
    if (write_file(BAD, "TWO23: " + reason + "\r\n")) write_file(BAD, "");
    return 1;
}

int convert() {
    if (uint16_t e = write_file(BAD, "TWO23: the conversion has not finished\r\n"))
        return fail("cannot write BAD.BAD: " + error_text(e) + "; nothing converted");
    if (uint16_t e = write_file("CONVERT.TMP", "Converted from release 2 to release 3 by TWO23\r\n"))
        return fail("cannot write CONVERT.TMP: " + error_text(e));
    if (exists("FAIL.TWO")) return fail("FAIL.TWO asks for a failed conversion");

    std::vector<std::string> olds = find_files("*.OLD");
    if (olds.empty()) return fail("no release-2 data files (*.OLD) in " + current_directory());
    for (const std::string& old_name : olds) {
        std::string bytes;
        if (uint16_t e = read_file(old_name, bytes)) return fail("cannot read " + old_name + ": " + error_text(e));
        std::string new_name = old_name.substr(0, old_name.rfind('.')) + ".DAT";
        if (uint16_t e = write_file(new_name, release3(old_name, bytes)))
            return fail("cannot write " + new_name + ": " + error_text(e));
        println("  " + old_name + " -> " + new_name);
    }
    if (uint16_t e = remove_file(BAD)) return fail("cannot remove BAD.BAD: " + error_text(e));
    println("TWO23: " + std::to_string(olds.size()) + " files converted");
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return pc::run_program(argc, argv, convert); }
