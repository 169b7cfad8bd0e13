/*
 * Writes a one-line .IDX file for each data file of a module. control_file() settles the module
 * first; RB4 and FAIL.VLX can then still stop the run before the list is read and the first index
 * is written. The loop leaves at the first read or write error, and the operator file comes last
 * in it, so its index is not reached by a run that fails on another file.
 */
#include "outside/vlxreidx/vlxreidx.h"

#include <string>
#include <vector>

#include "common/parmblock.h"
#include "outside/dos.h"
#include "outside/resident.h"
#include "pc/program.h"
#include "pc/text.h"

namespace outside {

namespace {

const std::string CONTROL_SUFFIX = "REIDX.CTL";
const std::string OPERATOR_FILE = "ORVANOPR.DAT";

// One hit at any of the 165 interrupts from 90 to 254 is enough; which one it was is not passed
// on.
bool rb4_loaded() {
    for (int n = RB4_FIRST_INTERRUPT; n <= RB4_LAST_INTERRUPT; ++n)
        if (rb4_loaded_at(n)) return true;
    return false;
}

// The control file: from the hand-over record, else from "/MOD=" on the command line; "" when
// neither names one. Only letters and digits of a module id go into the file name.
std::string control_file(std::string& problem) {
    std::string module;
    // A record settles the source: when there is one the command line is not looked at, even if
    // the record names no module.
    if (auto record = pc::take_chain_record()) {
        orvan::SharedVars vars;
        if (!orvan::decode_record(*record, vars)) {
            problem = "the hand-over record is damaged";
            return "";
        }
        std::string name = pc::upper(vars.REIDX_FILE);
        // The name must be longer than the suffix, so a bare "REIDX.CTL" gives no module.
        // "C1REIDX.CTL" has 11 characters, 9 of them the suffix, which leaves "C1".
        if (name.size() > CONTROL_SUFFIX.size() && name.ends_with(CONTROL_SUFFIX))
            module = name.substr(0, name.size() - CONTROL_SUFFIX.size());
    } else {
        std::string tail = pc::upper(pc::command_tail());
        size_t at = tail.find("/MOD=");
        // The id ends at a blank or the next slash: "/MOD=C1/SEL=AUTO" gives "C1". When neither
        // follows, the length worked out from npos is still far beyond the text, and substr stops
        // at its end.
        if (at != std::string::npos) module = tail.substr(at + 5, tail.find_first_of(" /", at + 5) - at - 5);
    }
    // Catches an empty module from either source. With no dot, colon or backslash let through, the
    // control file is one of the current directory.
    if (module.empty() || module.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") != std::string::npos) {
        problem = "no module to re-index (START VLXREIDX /MOD=id)";
        return "";
    }
    return module + CONTROL_SUFFIX;
}

// The data files a control file names.
std::vector<std::string> listed_files(const std::string& control) {
    std::vector<std::string> files;
    size_t at = 0;
    while (at < control.size()) {
        // CR and LF each end a line, so a CR LF pair leaves an empty line between them, which has
        // no words and is passed over. A last line without an ending still counts.
        size_t end = control.find_first_of("\r\n", at);
        if (end == std::string::npos) end = control.size();
        std::vector<std::string> w = pc::words(control.substr(at, end - at));
        // Only the first word is taken, so the rest of a line can hold a remark.
        if (!w.empty() && w[0][0] != ';') files.push_back(pc::upper(w[0]));
        at = end + 1;
    }
    return files;
}

int fail(const std::string& reason) {
    dos::println("VLXREIDX: " + reason + "; re-indexing failed");
    return 1;
}

}  // namespace

int vlxreidx_main() {
    std::string problem;
    std::string control = control_file(problem);
    if (control.empty()) return fail(problem);
    if (!rb4_loaded()) return fail("RESBTREE (RB4) NOT LOADED");
    if (dos::exists("FAIL.VLX")) return fail("FAIL.VLX asks for a failed re-indexing");
    std::string module = control.substr(0, control.size() - CONTROL_SUFFIX.size());

    std::vector<std::string> files;
    if (dos::exists(control)) {
        std::string text;
        if (uint16_t e = dos::read_file(control, text)) return fail("cannot read " + control + ": " + dos::error_text(e));
        files = listed_files(text);
    }
    // The operator file's index comes last, so that it is there only when the others are done.
    std::erase(files, OPERATOR_FILE);
    // Mentions in the control file have just been erased, so the operator file is done once even
    // if it was listed.
    files.push_back(OPERATOR_FILE);

    dos::println("Re-indexing module " + module);
    for (const std::string& data : files) {
        // This also ensures that the rfind below finds a dot and that the index lands in this
        // directory.
        if (data.find_first_of("\\:") != std::string::npos || !data.ends_with(".DAT")) {
            dos::println("  " + data + " is no data file of this directory, skipped");
            continue;
        }
        std::string bytes;
        uint16_t e = dos::read_file(data, bytes);
        // A missing operator file is not skipped: bytes stays empty and its index says "0 BYTES".
        // The next test lets it through for the same reason.
        if (e == dos::FILE_NOT_FOUND && data != OPERATOR_FILE) {
            dos::println("  " + data + " not found, skipped");
            continue;
        }
        if (e && e != dos::FILE_NOT_FOUND) return fail("cannot read " + data + ": " + dos::error_text(e));
        std::string index = data.substr(0, data.rfind('.')) + ".IDX";
        std::string text = "ORVAN3 INDEX OF " + data + ", " + std::to_string(bytes.size()) + " BYTES\r\n";
        // e is set anew here, so a FILE_NOT_FOUND left from reading the operator file does not
        // count as a failed write.
        if ((e = dos::write_file(index, text))) return fail("cannot write " + index + ": " + dos::error_text(e));
        dos::println("  " + index);
    }
    return 0;
}

}  // namespace outside
