/*
 * Shows the print options from the shared parameter block, then chains to the program named in
 * shared.NXT. STARTUP comes first, since the flow goes by lib.RECORD and the shared variables
 * after it. Without a taken record or a next program it ends with 1, as it does on Esc; another
 * key leads to the chain.
 */
#include "outside/vlxropts/vlxropts.h"

#include "common/basic.h"
#include "common/console.h"
#include "common/errortrap.h"
#include "common/parmblock.h"
#include "common/process.h"
#include "common/runerror.h"
#include "common/screen.h"
#include "common/startup.h"

namespace orvan {

namespace {

std::string type_text(int code) {
    // the form and program types are stored as numbers 1-9; a blank means none was chosen
    return code >= 1 && code <= 9 ? std::to_string(code) : "none";
}

void show_print_options() {
    const std::string& b = shared.MU_PARM;
    int form_type = block_byte(b, pos::FORM_TYPE);
    screen_colours();
    CLS();
    PRINT_LINE("VLXROPTS  print options");
    PRINT_LINE();
    // A width is shown for form types 1-5 only: 2 gives "(132 columns)", the other four "(80
    // columns)". Types 6-9 show the bare number, and 0 shows "none".
    PRINT_LINE("Form type     " + type_text(form_type) +
               (form_type >= 1 && form_type <= 5 ? (form_type == 2 ? "  (132 columns)" : "  (80 columns)") : ""));
    PRINT_LINE("Program type  " + type_text(block_byte(b, pos::PROGRAM_TYPE)));
    PRINT_LINE("Device        " + block_text(b, pos::DVC, 1));
    PRINT_LINE("Form          " + std::to_string(block_byte(b, pos::FORM)));
    PRINT_LINE("Printer       " + RTRIM(block_text(b, pos::PRINTER_SLOT1, 15)));
    PRINT_LINE("Next program  " + shared.NXT);
    PRINT_LINE();
}

void vlxropts_flow() {
    STARTUP();
    // An empty NXT is refused here, before anything is shown, because the CHAIN at the end needs a
    // name.
    if (lib.RECORD != RecordState::taken || shared.NXT.empty()) {
        PRINT_LINE("VLXROPTS: no program named to go on to.");
        END(1);
    }
    show_print_options();
    PRINT("Press any key to go on to " + shared.NXT + ", Esc to stop.");
    wait_any_key();
    PRINT_LINE();
    if (lib.KEY == lib.ESC) END(1);
    CHAIN(shared.NXT);
}

}  // namespace

int vlxropts_main() { return run_trapped(vlxropts_flow, end_after_error); }

}  // namespace orvan
