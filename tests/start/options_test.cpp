// START's option reading, routine by routine: what each option writes into the block and the
// shared variables, for the command lines the operators and the batch files give it.
#include <gtest/gtest.h>

#include "common/parmblock.h"
#include "common/startup.h"
#include "start/start.h"

using namespace orvan;

namespace {

// The block START starts from: the default block's spaces and zeros.
std::string plain_block() {
    // Positions count from 1, so offset 59 is position 60. The zeros cover positions 60 to 285;
    // the blanks for 76 to 105 lie inside that range and must be put in after them.
    std::string b(BLOCK_LENGTH, ' ');
    b.replace(59, 226, std::string(226, '\0'));
    b.replace(75, 30, std::string(30, ' '));
    return b;
}

// START's flow on a command line up to the /@xxx= options, without the checks before it, the
// usage pages and the prompts.
void read_line(const std::string& line) {
    // These are globals, so each line starts from fresh values and no option of an earlier case
    // shows through. The block has to be in place before START_SETTINGS and the option routines
    // write into it.
    shared = SharedVars{};
    lib = Library{};
    start = StartVars{};
    shared.MU_PARM = plain_block();
    READ_COMMAND_TEXT(line);
    START_SETTINGS();
    READ_OPTIONS();
    FIND_BASE_NAME();
    STORE_TYPES();
    APPLY_AT_OPTIONS();
}

// Takes a position counted from 1: at(2, 3) reads offsets 1 to 3.
std::string at(int position, int length) { return shared.MU_PARM.substr(size_t(position - 1), size_t(length)); }
int byte(int position) { return block_byte(shared.MU_PARM, position); }

}  // namespace

// The program word ends at a blank or at the first slash, and comes out in upper case.
TEST(StartOptions, TheProgramWord) {
    struct Case {
        const char* line;
        const char* chn;
        const char* oid;
    } cases[] = {
        {"ardrecv /ID=AB", "ARDRECV", "AB"},
        {"PROG/ID=AB", "PROG", "AB"},          // no space: the options stay readable
        {"/ID=AB /F=1", "", ""},               // a first word of options names nothing and is not read
        {"  PROG  ", "PROG", ""},
        {"", "", ""},
        {"C:\\PGMS\\VLXREIDX /MOD=GL", "C:\\PGMS\\VLXREIDX", ""},
    };
    for (const Case& c : cases) {
        read_line(c.line);
        EXPECT_EQ(start.CHN, c.chn) << c.line;
        EXPECT_EQ(start.OID, c.oid) << c.line;
    }
    // Skipping the first word does not skip the rest: /ID is lost but /F, in the second word, is
    // read.
    read_line("/ID=AB /F=1");
    EXPECT_EQ(start.FTY, "1");
}

// The question mark must be followed by a blank or the end of the text. READ_COMMAND_TEXT alone is
// enough preparation, as the question is asked before the options are read.
TEST(StartOptions, UsagePagesOnlyForAQuestionMarkAlone) {
    for (auto [line, asks] : std::vector<std::pair<const char*, bool>>{{"?", true}, {" ? ", true}, {"?  X", true},
                                                                      {"?X", false}, {"PROG ?", false}}) {
        READ_COMMAND_TEXT(line);
        EXPECT_EQ(ASKS_FOR_USAGE(), asks) << line;
    }
}

TEST(StartOptions, SettingsBeforeTheOptions) {
    read_line("PROG");
    // Five printer names of 15 characters, at 302, 317, 332, 347 and 362.
    for (int slot = 302; slot <= 362; slot += 15) EXPECT_EQ(at(slot, 15), "EPSON FX       ") << slot;
    EXPECT_EQ(at(185, 15), "EPSON FX       ");
    // Five pairs of a form byte and a device letter: the first form is at 108, the first device at
    // 109, where /FORM and /DVC write.
    EXPECT_EQ(at(108, 10), "\x01L\x01L\x01L\x01L\x01L");
    EXPECT_EQ(shared.FF_CODE, "\x0C");
    EXPECT_EQ(shared.CON_CODE, "\x0F");
    EXPECT_EQ(shared.COFF_CODE, "\x12");
    EXPECT_EQ(shared.MU_PARM.size(), size_t(BLOCK_LENGTH));
}

// The blank before the next slash belongs to the value, so "/SEL=AUTO /INT" gives "AUTO " with its
// blank. Only a slash or the end of the line stops a value.
TEST(StartOptions, AValueRunsToTheNextSlash) {
    read_line("PROG /SEL=AUTO /INT=5");
    EXPECT_EQ(shared.SEL, "AUTO ");
    read_line("PROG /PCV=one two/SEL=X");
    EXPECT_EQ(shared.PROG_COM_VAR, "ONE TWO");
    EXPECT_EQ(shared.SEL, "X");
    read_line("PROG /SEL=");
    EXPECT_EQ(shared.SEL, "");
}

// A single letter gets a colon, and a value that ends in a colon or a backslash stays as it is.
// Others get a backslash: in the last case the value is "E " with its blank, two characters, and
// becomes "E \".
TEST(StartOptions, DataDriveIsCompleted) {
    for (auto [line, drive] : std::vector<std::pair<const char*, const char*>>{
             {"P /DRV=C", "C:"}, {"P /DRV=D:\\DATA", "D:\\DATA\\"}, {"P /DRV=D:", "D:"}, {"P /DRV=D:\\DATA\\", "D:\\DATA\\"},
             {"P /DRV=", ""}, {"P", ""}, {"P /DRV=E /STOP", "E \\"}}) {
        read_line(line);
        EXPECT_EQ(shared.DATADRV, drive) << line;
    }
}

// Zero, numbers above 255 and text keep the defaults 12, 15 and 18. A fraction is rounded, 7.5 to
// 8, and no more than three characters are read, so 1234 counts as 123.
TEST(StartOptions, PrinterCodes) {
    struct Case {
        const char* line;
        int ff, con, coff;
    } cases[] = {
        {"P /FF=27", 27, 15, 18},   {"P /FF=0", 12, 15, 18},     {"P /FF=300", 12, 15, 18},
        {"P /FF=ABC", 12, 15, 18},  {"P /CON=1/COFF=255", 12, 1, 255}, {"P /COFF=7.5", 12, 15, 8},
        {"P /FF=1234", 123, 15, 18},
    };
    for (const Case& c : cases) {
        read_line(c.line);
        // char may be signed, and 255 would then compare as -1.
        EXPECT_EQ(static_cast<unsigned char>(shared.FF_CODE[0]), c.ff) << c.line;
        EXPECT_EQ(static_cast<unsigned char>(shared.CON_CODE[0]), c.con) << c.line;
        EXPECT_EQ(static_cast<unsigned char>(shared.COFF_CODE[0]), c.coff) << c.line;
    }
}

TEST(StartOptions, OperatorIdIsThreeCharactersAtMost) {
    read_line("PROG /ID=ABCDE");
    EXPECT_EQ(start.OID, "ABC");
    EXPECT_EQ(lib.OP_ID, "ABC");
    EXPECT_EQ(at(2, 3), "ABC");
    read_line("PROG /ID=Z/F=1");
    EXPECT_EQ(start.OID, "Z");
    EXPECT_EQ(at(2, 3), "Z  ");  // written from position 2 on; the rest stays as it was
}

// A type is one character: /F=12 is read as 1. Form 7 is refused where program type 9 is accepted,
// and 0 or a letter leaves the type empty.
TEST(StartOptions, FormAndProgramTypes) {
    read_line("PROG /F=7/P=4");
    EXPECT_EQ(start.FTY, "");
    EXPECT_EQ(start.PTY, "4");
    // A refused type is not written, so the blank of the plain block stays. An accepted one is
    // stored as a number, not as a digit.
    EXPECT_EQ(at(300, 1), " ");
    EXPECT_EQ(byte(301), 4);
    read_line("PROG /F=2/P=9");
    EXPECT_EQ(byte(300), 2);
    EXPECT_EQ(byte(301), 9);
    read_line("PROG /F=0/P=X");
    EXPECT_EQ(start.FTY, "");
    EXPECT_EQ(start.PTY, "");
    read_line("PROG /F=12/P=");
    EXPECT_EQ(start.FTY, "1");
    EXPECT_EQ(start.PTY, "");
}

// The name goes to both 185 and the first printer slot at 302, cut or padded to 15 characters. The
// second slot at 317 keeps the default.
TEST(StartOptions, PrinterNameIsFifteenCharacters) {
    read_line("PROG /PR=LASERJET III SI PLUS");
    EXPECT_EQ(at(302, 15), "LASERJET III SI");
    EXPECT_EQ(at(185, 15), "LASERJET III SI");
    EXPECT_EQ(at(317, 15), "EPSON FX       ");
    read_line("PROG /PR=HP");
    EXPECT_EQ(at(302, 15), "HP             ");
}

// The device and the speed are stored as characters, the form and the multi-user flag as byte
// values.
TEST(StartOptions, DeviceFormSpeedAndMultiUser) {
    read_line("PROG /DVC=3/FORM=5/SP=2/MU=1");
    EXPECT_EQ(at(109, 1), "3");
    EXPECT_EQ(byte(108), 5);
    EXPECT_EQ(at(181, 1), "2");
    EXPECT_EQ(byte(1), 1);
    // An empty device keeps the "L", while a form that is no number replaces the default 1 with 0.
    // Speed 4 is not taken, so position 181 keeps its zero; 300 does not fit a byte and gives 0.
    read_line("PROG /DVC=/FORM=A/SP=4/MU=300");
    EXPECT_EQ(at(109, 1), "L");
    EXPECT_EQ(byte(108), 0);
    EXPECT_EQ(byte(181), 0);
    EXPECT_EQ(byte(1), 0);
    read_line("PROG /MU=1.6");
    EXPECT_EQ(byte(1), 2);
    read_line("PROG /MU=-1");
    EXPECT_EQ(byte(1), 0);
}

// Flags 1 to 5 go to variables of their own. Flags 8, 9 and 10 go into the block as two-byte words
// at 161, 163 and 165, low byte first.
TEST(StartOptions, InstallationFlags) {
    read_line("PROG /INST=1011");
    EXPECT_EQ(shared.PBINST, 1);
    EXPECT_EQ(shared.MBINST, 0);
    EXPECT_EQ(shared.INST3, 1);
    EXPECT_EQ(shared.INST4, 1);
    EXPECT_EQ(shared.INST5, 0);
    read_line("PROG /INST=00000001X11");
    EXPECT_EQ(shared.PBINST, 0);
    // The literal is split because "\01" would be read as a single character. The length is given
    // because a plain string would end at the first zero.
    EXPECT_EQ(at(161, 5), std::string("1\0\0\0" "1", 5));  // position 9 is no "1"; 11 lies beyond the flags
    read_line("PROG /INST=0000000111");
    EXPECT_EQ(at(161, 5), std::string("1\0" "1\0" "1", 5));
}

TEST(StartOptions, StopAnywhere) {
    read_line("PROG /F=1 /STOP");
    EXPECT_TRUE(start.STOP);
    read_line("/STOP");
    EXPECT_TRUE(start.STOP);
    EXPECT_EQ(start.CHN, "");
    read_line("/STOP /ID=X");  // the first word is no option text
    EXPECT_FALSE(start.STOP);
}

TEST(StartOptions, PositionsWrittenWithAt) {
    read_line("PROG /@1=\"^A\"");
    EXPECT_EQ(byte(1), 1);
    read_line("PROG /@76=\"\\MYDATA\\PATH\"");
    // The value fills 76 to 87, and the blank at 88 shows that nothing was written past its end.
    EXPECT_EQ(at(76, 13), "\\MYDATA\\PATH ");
    read_line("PROG /@383=\"ABC\"");
    // Position 384 is the last of the block, so the "C" is dropped and the block does not grow.
    EXPECT_EQ(at(383, 2), "AB");
    EXPECT_EQ(shared.MU_PARM.size(), size_t(BLOCK_LENGTH));
    read_line("PROG /@10=\"AB\" /@11=\"X\"");  // both, in order
    EXPECT_EQ(at(10, 2), "AX");
    read_line("PROG /@20=\"a_b^a^[^^\"");       // upper-cased with the rest of the line
    // An underscore stands for a blank, "^A" for code 1 and "^^" for a single "^".
    EXPECT_EQ(at(20, 6), "A B\x01[^");  // "[" lies beyond "Z": it stands for itself
    read_line("PROG /@30=\"X^\"");              // a "^" with nothing after it is dropped
    EXPECT_EQ(at(30, 2), "X ");
}

// Positions outside 1 to 384, a number too large to hold, and values without an equals sign or
// both quotes are passed over without an error.
TEST(StartOptions, AtOptionsThatWriteNothing) {
    read_line("PROG");
    std::string settled = shared.MU_PARM;  // START's own settings only
    for (const char* line : {"PROG /@0=\"X\"", "PROG /@385=\"X\"", "PROG /@99999999999=\"X\"", "PROG /@-1=\"X\"",
                             "PROG /@40=\"X", "PROG /@40=X", "PROG /@40"}) {
        read_line(line);
        EXPECT_EQ(shared.MU_PARM, settled) << line;
    }
}

TEST(StartOptions, AnOptionInsideAQuotedValueCounts) {
    read_line("PROG /@76=\"/ID=XY\"");
    // Quotes do not hide an option. The value runs on to the end of the line and takes the closing
    // quote as its third character, so two characters are compared.
    EXPECT_EQ(start.OID.substr(0, 2), "XY");
}

// The base name is what follows the last backslash or colon. An extension stays part of it, so
// VLXREIDX.EXE does not match VLXREIDX.
TEST(StartOptions, TheReindexProgramIsKnownByItsBaseName) {
    for (auto [line, base] : std::vector<std::pair<const char*, const char*>>{
             {"VLXREIDX", "VLXREIDX"}, {"C:\\PGMS\\VLXREIDX", "VLXREIDX"}, {"D:VLXREIDX", "VLXREIDX"},
             {"VLXREIDX.EXE", "VLXREIDX.EXE"}, {"\\A\\B\\C", "C"}}) {
        read_line(line);
        EXPECT_EQ(start.BASE_NAME, base) << line;
    }
    read_line("VLXREIDX /MOD=GL");
    EXPECT_EQ(start.MOD_ID, "GL");
}
