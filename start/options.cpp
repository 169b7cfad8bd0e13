// START's command line: its options, what each writes, and the usage pages.
#include <vector>

#include "common/basic.h"
#include "common/console.h"
#include "common/parmblock.h"
#include "common/runerror.h"
#include "common/startup.h"
#include "start/start.h"

namespace orvan {

// The one copy of START's state. READ_OPTIONS and APPLY_AT_OPTIONS change COMMAND_TEXT in place,
// so their order in START_MAIN matters.
StartVars start;

namespace {

// Padded to 15 characters, the width of a printer slot in the block.
const char* const EPSON = "EPSON FX       ";

const std::vector<std::string> USAGE_PAGE_1 = {
    "Usage:   START  [progname] [parameters]",
    "",
    "   This program is used to chain to an Orvan program without going",
    "   through an Orvan menu.",
    "",
    "   If a program name is not supplied, START prompts for a program to",
    "   chain to.  If the program name is VLXREIDX, then you are prompted",
    "   for a module ID that you are reindexing for (the file idREIDX.CTL",
    "   must exist in the default directory).",
    "",
    "   The following parameters are available.  All others are ignored.",
    "",
    "        /ID=       to set OP.ID$ (MID$(MU.PARM$,2,3))  default is $$$",
    "        /F=        to set form type 1/2/3/4/5  (VLXROPTS)  2=132 all others 80",
    "        /P=        to set program type 1/2/3/4/5/6/7/8/9 (VLXROPTS)",
    "        /SEL=      to set SEL$",
    "        /INST=     to set PBINST, MBINST, etc. (by using 1 or 0)",
    "        /PCV=      to set PROG.COM.VAR$",
    "        /DVC=      to set the device L/0/1/2/3/4/5 (VLXROPTS)  default is L",
    "        /FORM=     to set the form # (VLXROPTS)  default is 1",
    "        /PR=       to set printer name ..default is EPSON FX",
    "        /INT=      to set RESBTREE interrupt (must be 90-254)",
};

const std::vector<std::string> USAGE_PAGE_2 = {
    "        /FF=       to set form feed printer code, default is FF=12",
    "        /CON=      to set condensed print code, default is CON=15",
    "        /COFF=     to set normal print code, default is COFF=18",
    "        /MOD=      to set module ID to reindex",
    "        /MU=       to set multiuser value 0=single, 1=Novell (default=0)",
    "        /SP=       to set display speed 1, 2 or 3",
    "        /DRV=      to set DATADRV$ (default is null)",
    "        /@xxx=\"    to set any part of MU.PARM$",
    "        /STOP      to stop before the chain and display options",
    "",
    "   Example of using /@xxx=\" :",
    "",
    "       START ARDRECV /@76=\"\\MYDATA\\PATH\"",
    "       START /@1=\"^A\"",
    "",
    "   This will place the string in quotes in MU.PARM$ starting at byte 76.",
    "   Use an underscore for spaces (_) inside the quotes.",
    "   (The second example is how to place ASCII characters 0-32.  This",
    "   would place Ctrl-A or CHR$(1) at byte #1.)",
    "",
};

const std::vector<std::string> USAGE_PAGE_3 = {
    "   You must use at least /P= and /F= if you are running a program which",
    "   requires VLXROPTS.  Example:",
    "",
    "        START FMPEMPL /F=1/P=4",
};

void print_page(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) PRINT_LINE(line);
}

// The prompt goes where the next page starts, so that page overwrites it.
void page_break() {
    // Taken before the blank line: after the 22 lines of page 1 this is row 23, the prompt lands
    // on row 24, and the second line of page 2 is long enough to cover it.
    int row = CSRLIN();
    PRINT_LINE();
    PRINT("Press <Space> for more...");
    while (wait_key() != " ") {
    }
    LOCATE(row, 1);
}

// A printer control code from the three characters after the option's "=".
void read_code(const std::string& option, std::string& code) {
    // INSTR counts from 1 and gives 0 when the option is absent, so the code then keeps its
    // default.
    int at = INSTR(start.COMMAND_TEXT, option);
    if (at == 0) return;
    // Three characters may reach into the next option: "/FF=12/CON=15" yields "12/", which VAL
    // reads as 12. A result outside 1 to 255 also leaves the default.
    double n = round_even(VAL(MID(start.COMMAND_TEXT, at + int(option.size()), 3)));
    if (n >= 1 && n <= 255) code = std::string(1, char(int(n)));
}

std::string first_character(const std::string& text) { return text.substr(0, 1); }

// "_" is a space, "^" and a character @-Z the control character, "^" and any other character that
// character.
std::string decode_at_value(const std::string& value) {
    // For example "A_^A" becomes "A", a space and character 1, while "^_" gives a plain
    // underscore. A "^" at the very end adds nothing.
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '_') out.push_back(' ');
        else if (c != '^') out.push_back(c);
        else if (i + 1 < value.size()) {
            // The increment consumes the character after "^", so it is not decoded a second time.
            // "@" (64) gives 0 and "Z" (90) gives 26.
            char next = value[++i];
            out.push_back(next >= 64 && next <= 90 ? char(next - 64) : next);
        }
    }
    return out;
}

}  // namespace

void READ_COMMAND_TEXT(const std::string& command_line) {
    start.COMMAND_TEXT = TRIM(UCASE(command_line));
    // CHN starts as the whole text; when that holds no blank, READ_OPTIONS only cuts it at the
    // first "/".
    start.CHN = start.COMMAND_TEXT;
}

bool ASKS_FOR_USAGE() { return start.COMMAND_TEXT == "?" || start.COMMAND_TEXT.rfind("? ", 0) == 0; }

void SHOW_USAGE_PAGES() {
    CLS();
    print_page(USAGE_PAGE_1);
    page_break();
    print_page(USAGE_PAGE_2);
    page_break();
    print_page(USAGE_PAGE_3);
}

// Must run before READ_OPTIONS, which overwrites only what an option names; the values set here
// stand for the rest.
void START_SETTINGS() {
    std::string& b = shared.MU_PARM;
    shared.FF_CODE = "\x0C";
    shared.CON_CODE = "\x0F";
    shared.COFF_CODE = "\x12";
    for (int slot = 0; slot < 5; ++slot) set_block_text(b, pos::PRINTER_SLOT1 + 15 * slot, EPSON);
    set_block_text(b, pos::PRINTER_NAME, EPSON);
    // Form number and device of the five printer pairs lie two bytes apart. The options /FORM= and
    // /DVC= later change the first pair alone.
    for (int pair = 0; pair < 5; ++pair) {
        set_block_byte(b, pos::FORM + 2 * pair, 1);
        set_block_text(b, pos::DVC + 2 * pair, "L");
    }
}

// The name carries both "/" and "=", so "/P=" does not match inside "/PR=" or "/SP=". The first
// occurrence counts, and "/SEL=" with nothing behind it gives an empty string rather than none.
// Blanks before the next "/" stay in the value.
std::optional<std::string> option_value(const std::string& name) {
    int at = INSTR(start.COMMAND_TEXT, name);
    if (at == 0) return std::nullopt;
    std::string rest = MID(start.COMMAND_TEXT, at + int(name.size()));
    return rest.substr(0, rest.find('/'));
}

void READ_OPTIONS() {
    std::string& text = start.COMMAND_TEXT;
    std::string& b = shared.MU_PARM;
    // the program word: before the first blank, cut at a "/"
    size_t space = text.find(' ');
    // "FMPEMPL /F=1/P=4" gives CHN "FMPEMPL" and leaves "/F=1/P=4" as the text searched below.
    if (space != std::string::npos) {
        start.CHN = text.substr(0, space);
        text = text.substr(space + 1);
    }
    // "FMPEMPL/F=1" has no blank and is cut here. A text that begins with "/" leaves CHN empty,
    // and START_MAIN then asks for a program unless /STOP is given.
    if (start.CHN.find('/') != std::string::npos) start.CHN = RTRIM(start.CHN.substr(0, start.CHN.find('/')));
    // the operator id
    if (int at = INSTR(text, "/ID=")) {
        // At most three characters, fewer when the next option follows at once: "/ID=AB/F=1" takes
        // "AB/" and keeps "AB".
        std::string id = MID(text, at + 4, 3);
        start.OID = id.substr(0, id.find('/'));
        lib.OP_ID = start.OID;
    }
    // the printer control codes
    read_code("/FF=", shared.FF_CODE);
    read_code("/CON=", shared.CON_CODE);
    read_code("/COFF=", shared.COFF_CODE);
    // the display speed
    if (int at = INSTR(text, "/SP=")) {
        std::string speed = MID(text, at + 4, 1);
        double v = VAL(speed);
        // The digit is stored as text, and SHOW_OPTIONS turns it back into a number with VAL.
        if (v == 1 || v == 2 || v == 3) set_block_text(b, pos::SPEED, speed);
    }
    // program type and form type
    if (auto v = option_value("/P=")) start.PTY = first_character(*v);
    if (auto v = option_value("/F=")) start.FTY = first_character(*v);
    if (auto v = option_value("/SEL=")) shared.SEL = *v;
    // the data drive: a letter gets its ":", a folder its "\"
    if (auto v = option_value("/DRV=")) {
        std::string drive = *v;
        // "C" becomes "C:" and "\DATA" becomes "\DATA\", while "C:" and an empty value stay as
        // they are.
        if (drive.size() == 1) drive += ":";
        else if (drive.size() > 1 && drive.back() != ':' && drive.back() != '\\') drive += "\\";
        shared.DATADRV = drive;
    }
    if (auto v = option_value("/MOD=")) start.MOD_ID = *v;
    if (auto v = option_value("/PCV=")) shared.PROG_COM_VAR = *v;
    // the printer: slot 1 and the current printer name
    if (auto v = option_value("/PR=")) {
        // LSET pads or cuts the name to the 15 characters of the slot.
        set_block_text(b, pos::PRINTER_SLOT1, LSET(*v, 15));
        set_block_text(b, pos::PRINTER_NAME, LSET(*v, 15));
    }
    // device and form number of printer pair 1
    if (auto v = option_value("/DVC=")) set_block_text(b, pos::DVC, first_character(*v));
    if (auto v = option_value("/FORM=")) set_block_byte(b, pos::FORM, int(VAL(first_character(*v))));
    // the module installation flags: seven shared variables, then three block positions
    if (auto v = option_value("/INST=")) {
        // The order here is the order of the digits in the option's value.
        int16_t* flags[] = {&shared.PBINST, &shared.MBINST, &shared.INST3, &shared.INST4,
                            &shared.INST5,  &shared.INST6,  &shared.INST7};
        for (size_t i = 0; i < v->size() && i < 10; ++i) {
            // Any character but "1" leaves its flag untouched; it does not clear it.
            if ((*v)[i] != '1') continue;
            if (i < 7) *flags[i] = 1;
            else set_block_text(b, pos::INST8 + 2 * int(i - 7), "1");
        }
    }
    // the multi-user flag
    if (auto v = option_value("/MU=")) {
        double n = round_even(VAL(*v));
        // A value outside 0 to 255 counts as single user. The value 1 makes START_MAIN call
        // NETWORK_SETTINGS before the chain.
        set_block_byte(b, pos::MU, n >= 0 && n <= 255 ? int(n) : 0);
    }
    start.STOP = INSTR(text, "/STOP") > 0;
}

void STORE_TYPES() {
    std::string& b = shared.MU_PARM;
    // A valid digit goes into the block as a number, "3" as byte 3. Anything else clears the
    // variable, so START_MAIN can take two non-empty types as two valid ones when it decides to
    // run VLXROPTS first.
    if (start.FTY.size() == 1 && start.FTY[0] >= '1' && start.FTY[0] <= '5') set_block_byte(b, pos::FORM_TYPE, start.FTY[0] - '0');
    else start.FTY.clear();
    if (start.PTY.size() == 1 && start.PTY[0] >= '1' && start.PTY[0] <= '9')
        set_block_byte(b, pos::PROGRAM_TYPE, start.PTY[0] - '0');
    else start.PTY.clear();
    if (!start.OID.empty()) set_block_text(b, pos::OP_ID, start.OID);
}

// Runs after the other options and STORE_TYPES, so a byte set here replaces what they wrote, the
// multi-user byte included.
void APPLY_AT_OPTIONS() {
    std::string& text = start.COMMAND_TEXT;
    while (int at = INSTR(text, "/@")) {
        double p = round_even(VAL(MID(text, at + 2)));
        // Marks this option as done before either "continue" below; otherwise the loop would find
        // the same "/@" forever. Two characters replace two, so later positions do not shift.
        MID_SET(text, at, "%%");
        int equals = INSTR(text, "=\"", at);
        if (equals == 0) continue;
        int closing = INSTR(text, "\"", equals + 2);
        if (closing == 0 || p < 1 || p > BLOCK_LENGTH) continue;
        // For /@1="^A" at position 1, equals is 4 and closing is 8, so two characters are taken
        // from position 6 and byte 1 receives character 1.
        std::string value = MID(text, equals + 2, closing - equals - 2);
        set_block_text(shared.MU_PARM, int(p), decode_at_value(value));
    }
}

}  // namespace orvan
