/*
 * Turns three command-line words into a start batch file in the current directory. The words are
 * upper-cased and checked first, and the batch text is put together only when they pass, so what
 * gets into its REM line is a drive or volume name and nothing else. The return value tells the
 * outcome: 0, 1 for a bad command line, 2 for a failed write.
 */
#include "outside/makebat/makebat.h"

#include <string>
#include <vector>

#include "outside/dos.h"
#include "pc/program.h"
#include "pc/text.h"

namespace outside {

namespace {

// "C:": one letter and a colon.
bool drive_text(const std::string& s) { return s.size() == 2 && s[0] >= 'A' && s[0] <= 'Z' && s[1] == ':'; }

// "SYS:", "VOL1:": a NetWare volume name (2-15 letters, digits, "_" and "-") and a colon.
bool volume_text(const std::string& s) {
    // The sizes include the colon: "SYS:" is 4, while "C:" with 2 is refused, so a drive never
    // passes as a volume.
    if (s.size() < 3 || s.size() > 16 || s.back() != ':') return false;
    // The first character outside the set must be the last one: in "VOL1:" it is at 4 of size 5,
    // while "A:B:" stops at 1 and fails.
    return s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") == s.size() - 1;
}

}  // namespace

int makebat_main() {
    std::vector<std::string> w = pc::words(pc::upper(pc::command_tail()));
    bool ok = w.size() == 3 && (w[2] == "P" || w[2] == "N");
    if (ok && w[2] == "P") ok = drive_text(w[0]) && drive_text(w[1]);
    if (ok && w[2] == "N") ok = volume_text(w[0]) && volume_text(w[1]);
    if (!ok) {
        dos::println("Usage: MAKEBAT programs data P   (drives, for example C: D: P)");
        dos::println("       MAKEBAT programs data N   (NetWare volumes, for example SYS: VOL1: N)");
        return 1;
    }
    std::string here = dos::current_directory();  // "C:\ORVAN"
    // The directory is split at position 2, "C:\ORVAN" into "C:" and "CD \ORVAN", because CD alone
    // does not change the current drive.
    std::string lines[] = {
        "ECHO OFF",
        "REM Orvan 3 start batch file written by MAKEBAT",
        "REM Programs on " + w[0] + ", data on " + w[1] + ", " + (w[2] == "P" ? "single PC" : "NetWare file server"),
        here.substr(0, 2),
        "CD " + here.substr(2),
        "ORVMENU$",
    };
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    if (uint16_t e = dos::write_file("ORVAN.BAT", text)) {
        dos::println("MAKEBAT: cannot write ORVAN.BAT: " + dos::error_text(e));
        return 2;
    }
    // done without a word: the caller's screen is where it runs
    return 0;
}

}  // namespace outside
