// MAKEBAT: writes the package's start batch file ORVAN.BAT into the current directory, the
// program directory (a stand-in).
//
//   MAKEBAT PROGRAMS DATA MODE
//
// MODE is P on a single PC, where PROGRAMS and DATA are drives ("C:"), or N on a NetWare file
// server, where they are volumes ("SYS:"). ORVAN.BAT (an earlier one is replaced) then reads,
// each line ended by CR LF, with the current drive and directory of MAKEBAT's run:
//
//   ECHO OFF
//   REM Orvan 3 start batch file written by MAKEBAT
//   REM Programs on C:, data on D:, single PC          ("NetWare file server" for N)
//   C:
//   CD \ORVAN
//   ORVMENU$
//
// Error levels: 0 written; 1 bad command line (nothing written, so no text of it ever becomes a
// command of the batch file); 2 ORVAN.BAT cannot be written.
#include <string>
#include <vector>

#include "outside/dosio.h"

namespace {

using namespace outside;

// "C:": one letter and a colon.
bool drive_text(const std::string& s) { return s.size() == 2 && s[0] >= 'A' && s[0] <= 'Z' && s[1] == ':'; }

// "SYS:", "VOL1:": a NetWare volume name (2-15 letters, digits, "_" and "-") and a colon.
bool volume_text(const std::string& s) {
    if (s.size() < 3 || s.size() > 16 || s.back() != ':') return false;
    return s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") == s.size() - 1;
}

int make() {
    std::vector<std::string> w = words(upper(pc::command_tail()));
    bool ok = w.size() == 3 && (w[2] == "P" || w[2] == "N");
    if (ok && w[2] == "P") ok = drive_text(w[0]) && drive_text(w[1]);
    if (ok && w[2] == "N") ok = volume_text(w[0]) && volume_text(w[1]);
    if (!ok) {
        println("Usage: MAKEBAT programs data P   (drives, for example C: D: P)");
        println("       MAKEBAT programs data N   (NetWare volumes, for example SYS: VOL1: N)");
        return 1;
    }
    std::string here = current_directory();  // "C:\ORVAN"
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
    if (uint16_t e = write_file("ORVAN.BAT", text)) {
        println("MAKEBAT: cannot write ORVAN.BAT: " + error_text(e));
        return 2;
    }
    println("ORVAN.BAT written in " + here);
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return pc::run_program(argc, argv, make); }
