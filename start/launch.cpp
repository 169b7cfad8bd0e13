// START's main flow: whether it may run, which program to chain to, the /STOP display and the
// chain.
#include "common/basic.h"
#include "common/console.h"
#include "common/errortrap.h"
#include "common/parmblock.h"
#include "common/process.h"
#include "common/runerror.h"
#include "common/startup.h"
#include "start/start.h"

namespace orvan {

namespace {

int byte_at(int position) { return block_byte(shared.MU_PARM, position); }

int code_of(const std::string& one_character) {
    return one_character.empty() ? 0 : static_cast<unsigned char>(one_character[0]);
}

// Label, value and closing quote are three items of one PRINT: a value that does not fit after
// its label starts on the next row, as the console prints it.
void show_quoted(const std::string& label, const std::string& value) {
    PRINT(label);
    PRINT(value);
    PRINT_LINE("'");
}

}  // namespace

void FIND_BASE_NAME() {
    std::string name = start.CHN;
    size_t colon = name.find(':');
    if (colon != std::string::npos) name = name.substr(colon + 1);
    size_t slash = name.find_last_of('\\');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    start.BASE_NAME = name;
}

void SHOW_OPTIONS() {
    show_quoted("SEL$ = '", shared.SEL);
    show_quoted("PCV$ = '", shared.PROG_COM_VAR);
    show_quoted("CHN$ = '", start.CHN);
    show_quoted("OID$ = '", start.OID);
    show_quoted("NXT$ = '", shared.NXT);
    PRINT("MU   = '");
    PRINT_NUMBER(byte_at(pos::MU));
    PRINT_LINE("'");
    PRINT("FTY$ = '" + start.FTY + "'  ");
    PRINT_NUMBER(byte_at(pos::FORM_TYPE));
    PRINT_LINE();
    PRINT("PTY$ = '" + start.PTY + "'  ");
    PRINT_NUMBER(byte_at(pos::PROGRAM_TYPE));
    PRINT_LINE();
    show_quoted("DVC$ = '", block_text(shared.MU_PARM, pos::DVC, 1));
    show_quoted("PRT$ = '", block_text(shared.MU_PARM, pos::PRINTER_SLOT1, 15));
    PRINT("FORM = ");
    PRINT_NUMBER(byte_at(pos::FORM));
    PRINT_LINE();
    show_quoted("DRV  = '", shared.DATADRV);
    PRINT("SPEED= ");
    PRINT_NUMBER(long(VAL(block_text(shared.MU_PARM, pos::SPEED, 1))));
    PRINT_LINE();
    PRINT("Module installation flags :");
    for (int16_t flag : {shared.PBINST, shared.MBINST, shared.INST3, shared.INST4, shared.INST5, shared.INST6,
                         shared.INST7})
        PRINT_NUMBER(flag);
    for (int position = pos::INST8; position <= pos::INST8 + 4; position += 2)
        PRINT_NUMBER(block_text(shared.MU_PARM, position, 1) == "1" ? 1 : 0);
    PRINT("Printer control code values for  FF  CON  COFF  :");
    PRINT_NUMBER(code_of(shared.FF_CODE));
    PRINT_NUMBER(code_of(shared.CON_CODE));
    PRINT_NUMBER(code_of(shared.COFF_CODE));
    PRINT_LINE();
    PRINT_LINE();
}

void START_MAIN() {
    // a program START chained to has chained back: the chain ends here
    if (shared.NXT == "START" || shared.RET_PROG == "START") END();
    // without RB4 nothing may run, not even the usage pages
    if (lib.RB4_MISSING != 0) {
        COLOR(14, 0);
        PRINT_LINE();
        PRINT("RESBTREE (RB4) NOT LOADED.");
        PRINT_NUMBER(shared.RB4_SEG);
        PRINT_NUMBER(lib.RB4_WORD);
        PRINT_LINE();
        PRINT_LINE();
        BEEP();
        END(NOT_CHAINED);
    }
    // what the started program finds when the options say nothing else
    shared.SEL = "DATA ENTRY BY DEFAULT";
    shared.PROG_NAME = "START";
    shared.RET_PROG = "START";
    shared.NXT = shared.PROG_NAME;
    // the command text, and the usage pages when it asks for them
    READ_COMMAND_TEXT(COMMAND_LINE());
    if (ASKS_FOR_USAGE()) {
        SHOW_USAGE_PAGES();
        END();
    }
    START_SETTINGS();
    READ_OPTIONS();
    // no program named: ask for one; none given ends START
    if (start.CHN.empty() && !start.STOP) {
        PRINT_LINE();
        start.CHN = UCASE(LINE_INPUT("Enter program to start: "));
        PRINT_LINE();
        if (start.CHN.empty()) END();
    }
    FIND_BASE_NAME();
    // the reindex program: the control file of the module to reindex
    if (start.BASE_NAME == "VLXREIDX" && !start.STOP) {
        if (start.MOD_ID.empty()) {
            PRINT_LINE();
            start.MOD_ID = LINE_INPUT("Enter module ID to reindex: ");
        }
        shared.REIDX_FILE = start.MOD_ID + "REIDX.CTL";
        PRINT_LINE();
    }
    STORE_TYPES();
    // the print-options program runs first, then the program NXT$ names
    if (!start.FTY.empty() && !start.PTY.empty()) {
        shared.NXT = start.CHN;
        start.CHN = "VLXROPTS";
        shared.SEL = "1";
    }
    APPLY_AT_OPTIONS();
    // /STOP: what START would hand over, and no chain
    if (start.STOP) {
        SHOW_OPTIONS();
        END();
    }
    if (byte_at(pos::MU) == 1) NETWORK_SETTINGS();
    // the chain, handing over the block and the shared variables
    PRINT_LINE();
    PRINT("Chaining ");
    PRINT(start.CHN);
    PRINT_LINE(" ...");
    PRINT_LINE();
    CHAIN(start.CHN);
}

int start_main() {
    return run_trapped(
        [] {
            STARTUP();
            START_MAIN();
        },
        end_after_error);
}

}  // namespace orvan
