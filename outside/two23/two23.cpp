/*
 * Writes a .DAT file for each .OLD file of the current directory, with BAD.BAD as the sign of an
 * unfinished run. That file is written before anything else and removed after the last conversion,
 * so a run that breaks off leaves it behind. Failures go through fail(), which puts the reason
 * into BAD.BAD and gives the exit code 1.
 */
#include "outside/two23/two23.h"

#include <string>

#include "outside/dos.h"
#include "pc/program.h"

namespace outside {

namespace {

// The release-3 form of a release-2 file.
std::string release3(const std::string& old_name, const std::string& old_bytes) {
    return "ORVAN3 " + old_name + "\r\n" + old_bytes;
}

constexpr const char* BAD = "BAD.BAD";

int fail(const std::string& reason) {
    dos::println("TWO23: conversion failed: " + reason);
    // On a full disk the reason may not fit; an empty BAD.BAD still tells the failure.
    if (dos::write_file(BAD, "TWO23: " + reason + "\r\n")) dos::write_file(BAD, "");
    return 1;
}

}  // namespace

int two23_main() {
    if (uint16_t e = dos::write_file(BAD, "TWO23: the conversion has not finished\r\n"))
        return fail("cannot write BAD.BAD: " + dos::error_text(e) + "; nothing converted");
    if (uint16_t e = dos::write_file("CONVERT.TMP", "Converted from release 2 to release 3 by TWO23\r\n"))
        return fail("cannot write CONVERT.TMP: " + dos::error_text(e));
    // Tested after both files are written, so a failure asked for leaves the same BAD.BAD and
    // CONVERT.TMP as one in the loop below.
    if (dos::exists("FAIL.TWO")) return fail("FAIL.TWO asks for a failed conversion");

    std::vector<std::string> olds = dos::find_files("*.OLD");
    if (olds.empty()) return fail("no release-2 data files (*.OLD) in " + dos::current_directory());
    for (const std::string& old_name : olds) {
        std::string bytes;
        if (uint16_t e = dos::read_file(old_name, bytes)) return fail("cannot read " + old_name + ": " + dos::error_text(e));
        // Cut at the last dot: "GL.OLD" gives "GL.DAT".
        std::string new_name = old_name.substr(0, old_name.rfind('.')) + ".DAT";
        if (uint16_t e = dos::write_file(new_name, release3(old_name, bytes)))
            return fail("cannot write " + new_name + ": " + dos::error_text(e));
        dos::println("  " + old_name + " -> " + new_name);
    }
    // If BAD.BAD cannot be removed the run counts as failed, although the .DAT files are all
    // written, because its presence means failure.
    if (uint16_t e = dos::remove(BAD)) return fail("cannot remove BAD.BAD: " + dos::error_text(e));
    dos::println("TWO23: " + std::to_string(olds.size()) + " files converted");
    return 0;
}

}  // namespace outside
