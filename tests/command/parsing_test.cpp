// COMMAND's routines that need no machine: reading a line, file names with wildcards, the
// prompt, batch parameters, COPY's arguments and DIR's lines.
#include <gtest/gtest.h>

#include "outside/command/command.h"
#include "outside/command/line.h"
#include "outside/command/names.h"

using namespace command;

namespace {

// One line with a single stage and what must be left of it. An empty input or output means that
// the line does not redirect that side.
struct RedirectCase {
    const char* line;
    const char* text;
    const char* input;
    const char* output;
    bool append;
};

// Only the operator and its file name are cut out, and the blanks around them stay in the text.
// "SORT <IN.TXT >OUT.TXT" therefore keeps both blanks after SORT. The name ends at a blank, so
// "ECHO A>B C" gives "ECHO A C", and when output is redirected twice the last name wins.
TEST(CommandLine, RedirectionsAreTakenOutOfTheLine) {
    const RedirectCase cases[] = {
        {"DEL *.OLD >NUL:", "DEL *.OLD ", "", "NUL:", false},
        {"COPY ORVAN.BAT C:\\  >NUL:", "COPY ORVAN.BAT C:\\  ", "", "NUL:", false},
        {"MARK   >NUL", "MARK   ", "", "NUL", false},
        {"ECHO X > NUL", "ECHO X ", "", "NUL", false},
        {"TYPE A.TXT >>LOG.TXT", "TYPE A.TXT ", "", "LOG.TXT", true},
        {"SORT <IN.TXT >OUT.TXT", "SORT  ", "IN.TXT", "OUT.TXT", false},
        {"ECHO A>B C", "ECHO A C", "", "B", false},
        {"ECHO >ONE >TWO", "ECHO  ", "", "TWO", false},
        {"REN *.DAT *.OLD", "REN *.DAT *.OLD", "", "", false},
    };
    for (const RedirectCase& c : cases) {
        Pipeline p = split_pipeline(c.line);
        ASSERT_FALSE(p.syntax_error) << c.line;
        // Must stop the test on failure, since the checks below index the first stage.
        ASSERT_EQ(p.stages.size(), 1u) << c.line;
        EXPECT_EQ(p.stages[0].text, c.text) << c.line;
        EXPECT_EQ(p.stages[0].input, c.input) << c.line;
        EXPECT_EQ(p.stages[0].output, c.output) << c.line;
        EXPECT_EQ(p.stages[0].append, c.append) << c.line;
    }
}

// The blanks on both sides of a bar stay with their stages. A redirection belongs to the stage it
// stands in, so OUT goes to SORT alone.
TEST(CommandLine, PipesAndBadRedirections) {
    Pipeline p = split_pipeline("DIR /W | SORT >OUT");
    ASSERT_FALSE(p.syntax_error);
    ASSERT_EQ(p.stages.size(), 2u);
    EXPECT_EQ(p.stages[0].text, "DIR /W ");
    EXPECT_EQ(p.stages[1].text, " SORT ");
    EXPECT_EQ(p.stages[1].output, "OUT");
    // These lack either a file name after the operator or a command on one side of a bar. An
    // operator followed by nothing but a blank counts as having no name.
    for (const char* bad : {"ECHO X >", "ECHO X >> ", "SORT <", "DIR |", "| SORT", "DIR || SORT"})
        EXPECT_TRUE(split_pipeline(bad).syntax_error) << bad;
}

// The arguments are compared just for internal commands; for the other rows they are left empty.
struct WordCase {
    const char* line;
    const char* internal;  // "" when the word is no internal command
    const char* arguments;
};

// An internal name may be followed directly by a backslash, a dot or a slash, which then begins
// the arguments. A further letter makes it another word, as in DIRX. The dot rule also makes
// "COPY.COM" the internal COPY with ".COM" as its arguments. Lower case is accepted, and the name
// comes back as the list spells it.
TEST(CommandLine, InternalCommandsAreKnownByTheirNameAlone) {
    const std::vector<std::string> names{"CD", "DIR", "ECHO", "DEL", "REN", "COPY"};
    const WordCase cases[] = {
        {"CD\\KIT", "CD", "\\KIT"},
        {"CD..", "CD", ".."},
        {"ECHO.", "ECHO", "."},
        {"ECHO \xFF", "ECHO", " \xFF"},
        {"  dir/w", "DIR", "/w"},
        {"echo off", "ECHO", " off"},
        {"DIRX", "", ""},
        {"C:\\KIT\\PCTEST TAIL", "", ""},
        {"A:", "", ""},
        {"COPY.COM", "COPY", ".COM"},
    };
    for (const WordCase& c : cases) {
        std::string name, arguments;
        // The command word is split off first and then looked up, so both steps are tested
        // together.
        bool internal = internal_name(split_command(c.line), names, name, arguments);
        EXPECT_EQ(internal, std::string(c.internal) != "") << c.line;
        if (internal) {
            EXPECT_EQ(name, c.internal) << c.line;
            EXPECT_EQ(arguments, c.arguments) << c.line;
        }
    }
}

// The rest begins with the very character that ended the word, be it a blank or a slash. Nothing
// is trimmed, so a program's tail keeps its blanks as typed. A backslash does not end the word,
// which lets a full path through in one piece.
TEST(CommandLine, ProgramWordEndsAtADelimiterOrASwitch) {
    CommandWord cw = split_command("START VLXREIDX  /MOD=C1/SEL=AUTO/INT=");
    EXPECT_EQ(cw.word, "START");
    EXPECT_EQ(cw.rest, " VLXREIDX  /MOD=C1/SEL=AUTO/INT=");
    cw = split_command("C:\\ORVAN\\DATA0\\PKXARC -R C:\\ORVAN\\DATA0\\223.ARC C:\\ORVAN\\DATA0\\");
    EXPECT_EQ(cw.word, "C:\\ORVAN\\DATA0\\PKXARC");
    cw = split_command("PCTEST/X");
    EXPECT_EQ(cw.word, "PCTEST");
    EXPECT_EQ(cw.rest, "/X");
}

// Runs of separators and those at either end give no empty words. A switch glued to a name, as in
// "*.DAT/P", is taken off it and the name stays behind.
TEST(CommandLine, WordsAndSwitches) {
    EXPECT_EQ(words(" A,B;C=D\tE  "), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    Switches s = take_switches(words("/W *.DAT/P"));
    EXPECT_EQ(s.words, std::vector<std::string>{"*.DAT"});
    EXPECT_TRUE(s.has('W'));
    EXPECT_TRUE(s.has('P'));
    EXPECT_FALSE(s.has('A'));
}

struct RenameCase {
    const char* source;
    const char* pattern;
    const char* result;
};

// Source and pattern are compared place by place within the name and the extension, each padded
// with blanks. For "A.B" with "*.?X?" the first '?' takes B, X replaces the second place and the
// last '?' takes a blank, giving "A.BX". The result is in upper case.
TEST(FileNames, TargetNamesTakeTheSourceCharactersAtTheWildcards) {
    const RenameCase cases[] = {
        {"GLMASTER.DAT", "*.OLD", "GLMASTER.OLD"},
        {"ORVAN.OLD", "*.DAT", "ORVAN.DAT"},
        {"ORVANSYS.OLD", "*.DAT", "ORVANSYS.DAT"},
        {"QXPRNTRS.OLD", "*.DAT", "QXPRNTRS.DAT"},
        {"X.DAT", "Y", "Y"},              // no extension in the target: none in the result
        {"LONGNAME.TXT", "*.", "LONGNAME"},
        {"AB.TXT", "?X*.*", "AX.TXT"},    // the blank after the source's B ends the name
        {"A.B", "*.?X?", "A.BX"},
        {"README", "*.BAK", "README.BAK"},
        {"glpa.ctl", "*.LTC", "GLPA.LTC"},
        {"ABCDEFGH.IJK", "A*B.?", "ABCDEFGH.I"},  // '*' fills its field; what follows it is ignored
    };
    for (const RenameCase& c : cases) EXPECT_EQ(target_name(c.source, c.pattern), c.result) << c.source << " " << c.pattern;
}

// The form has 11 places, eight for the name and three for the extension, without the dot. A '*'
// becomes '?' up to the end of its field, so "ORVAN*.OLD" gets three of them. Matching everything
// needs '?' in all 11 places.
TEST(FileNames, FcbFormAndMatchingEverything) {
    EXPECT_EQ(fcb_form("ORVAN*.OLD"), "ORVAN???OLD");
    EXPECT_EQ(fcb_form("??LOG.*"), "??LOG   ???");
    EXPECT_EQ(dotted_form("ORVAN   DAT"), "ORVAN.DAT");
    EXPECT_TRUE(matches_everything("*.*"));
    EXPECT_TRUE(matches_everything("????????.???"));
    EXPECT_FALSE(matches_everything("*"));  // only the names without extension
    EXPECT_FALSE(matches_everything("*.DAT"));
    EXPECT_FALSE(matches_everything("AU*.*"));
}

// The directory part keeps its last backslash or colon, so it can be put before another name as it
// is. Joining adds a backslash just where the directory has neither and is not empty; after "K:"
// one would turn a path relative to the drive into one from its root.
TEST(FileNames, PathsSplitJoinAndFold) {
    SplitPath sp = split_path("C:\\KIT\\*.DAT");
    EXPECT_EQ(sp.directory, "C:\\KIT\\");
    EXPECT_EQ(sp.name, "*.DAT");
    sp = split_path("A:X.TXT");
    EXPECT_EQ(sp.directory, "A:");
    EXPECT_EQ(sp.name, "X.TXT");
    EXPECT_EQ(split_path("X.TXT").directory, "");
    EXPECT_EQ(join_path("C:\\", "ORVAN.BAT"), "C:\\ORVAN.BAT");
    EXPECT_EQ(join_path("K:", "ORVAN.BAT"), "K:ORVAN.BAT");
    EXPECT_EQ(join_path("DATA0", "X"), "DATA0\\X");
    EXPECT_EQ(join_path("", "X"), "X");

    // The second argument is the current directory without drive or leading backslash. Here
    // ORVAN\DATA0\.. folds back to ORVAN before the name is added.
    EXPECT_EQ(fold_path('C', "ORVAN", "DATA0\\..\\x.dat"), "C:\\ORVAN\\X.DAT");
    EXPECT_EQ(fold_path('C', "ORVAN", "\\KIT\\.\\A"), "C:\\KIT\\A");
    // Going up from the root stays at the root, however many ".." there are.
    EXPECT_EQ(fold_path('C', "", "..\\..\\A"), "C:\\A");
    EXPECT_EQ(fold_path('C', "ORVAN", "ORVANTRM.DAT"), "C:\\ORVAN\\ORVANTRM.DAT");
    EXPECT_EQ(fold_path('C', "ORVAN", "D:X"), "D:\\ORVAN\\X");  // the caller gives D:'s directory
    EXPECT_EQ(fold_path('C', "", "C:\\"), "C:\\");
}

// The last part of the path decides, with its colon or extension ignored. A folder called NUL in
// the middle does not make a device of the file X.
TEST(FileNames, DevicesAndFileControlBlocks) {
    for (const char* d : {"NUL", "NUL:", "nul", "C:\\ORVAN\\NUL", "CON", "PRN.TXT", "LPT1"}) EXPECT_TRUE(names_device(d)) << d;
    for (const char* f : {"NULL", "ORVAN.BAT", "C:\\NUL\\X", "K:"}) EXPECT_FALSE(names_device(f)) << f;
    std::string fcb = fcb_block("A:X*.DAT");
    // The substr calls below need the block at its full length. Byte 0 is the drive, 1 for A:, and
    // the next 11 bytes hold the name form.
    ASSERT_EQ(fcb.size(), 37u);
    EXPECT_EQ(fcb[0], 1);
    EXPECT_EQ(fcb.substr(1, 11), "X???????DAT");
    // An argument that begins with a switch gives a blank name.
    EXPECT_EQ(fcb_block("/MOD=C1").substr(1, 11), std::string(11, ' '));
}

// The codes work in either case. The fourth date value is the day of the week, where 4 prints as
// Thu, and the fourth time value is the hundredths.
TEST(Prompt, DollarCodes) {
    PromptFacts f;
    f.drive_and_directory = "C:\\ORVAN";
    f.drive = 'C';
    f.date = {1990, 3, 1, 4};
    f.time = {8, 5, 9, 30};
    EXPECT_EQ(expand_prompt("$p$g", f), "C:\\ORVAN>");
    EXPECT_EQ(expand_prompt("$N$G", f), "C>");
    EXPECT_EQ(expand_prompt("$$ $q$b$l", f), "$ =|<");
    EXPECT_EQ(expand_prompt("A$_B", f), "A\r\nB");
    EXPECT_EQ(expand_prompt("$d", f), "Thu 03-01-1990");
    // The hour is padded with a blank, the minutes and seconds with zeros.
    EXPECT_EQ(expand_prompt("$t", f), " 8:05:09.30");
    EXPECT_EQ(expand_prompt("$v", f), "MS-DOS Version 3.30");
    // Backspace, blank, backspace: the character before is wiped and the cursor ends in its place.
    EXPECT_EQ(expand_prompt("X$h", f), "X\b \b");
    EXPECT_EQ(expand_prompt("$e[1m", f), "\x1B[1m");
    EXPECT_EQ(expand_prompt("$x$p$", f), "C:\\ORVAN");  // unknown codes and a last lone $ give nothing
}

// Knows PATH in upper case only, so the "%path%" case below passes only if the name is folded
// before the lookup.
std::string test_env(const std::string& name) { return name == "PATH" ? "C:\\KIT" : ""; }

// Element 0 is the batch file's own name and answers %0. A parameter that was not given becomes
// nothing, while the blanks around it stay: "RB4 %1 >NUL" keeps two.
TEST(BatchParameters, Substitution) {
    const std::vector<std::string> none{"CONVERT3"};
    const std::vector<std::string> some{"C:\\ORVAN\\DATA0\\UNARC.BAT", "124", "X"};
    EXPECT_EQ(substitute("RB4 %1 >NUL", none, test_env), "RB4  >NUL");
    EXPECT_EQ(substitute("START VLXREIDX  /MOD=C1/SEL=AUTO/INT=%1", some, test_env),
              "START VLXREIDX  /MOD=C1/SEL=AUTO/INT=124");
    EXPECT_EQ(substitute("%0 %2 %9", some, test_env), "C:\\ORVAN\\DATA0\\UNARC.BAT X ");
    EXPECT_EQ(substitute("100%% done", none, test_env), "100% done");
    // A doubled percent sign becomes a single one, which leaves FOR its variable %F.
    EXPECT_EQ(substitute("FOR %%F IN (*.DAT) DO DEL %%F", none, test_env), "FOR %F IN (*.DAT) DO DEL %F");
    EXPECT_EQ(substitute("SET PATH=%path%;C:\\DOS", none, test_env), "SET PATH=C:\\KIT;C:\\DOS");
    EXPECT_EQ(substitute("%NOTSET%X", none, test_env), "X");
    EXPECT_EQ(substitute("ONLY 50% LEFT", none, test_env), "ONLY 50 LEFT");  // a lone % is dropped
}

// The last name is the target unless there are too many names.
TEST(CopyArguments, SourcesTargetAndSwitches) {
    CopyRequest rq = parse_copy(" C:\\ORVAN\\ORVANTRM.DAT C:\\ORVAN\\DATA0\\ORVANTRM.DAT ");
    ASSERT_EQ(rq.sources.size(), 1u);
    EXPECT_EQ(rq.sources[0].name, "C:\\ORVAN\\ORVANTRM.DAT");
    EXPECT_EQ(rq.target.name, "C:\\ORVAN\\DATA0\\ORVANTRM.DAT");
    EXPECT_FALSE(rq.joined);

    rq = parse_copy(" ORVAN.BAT C:\\  ");
    EXPECT_EQ(rq.target.name, "C:\\");

    // Blanks around a plus sign do not matter. The first name after a blank without a plus is the
    // target.
    rq = parse_copy(" A.TXT+B.TXT + C.TXT ALL.TXT");
    ASSERT_EQ(rq.sources.size(), 3u);
    EXPECT_TRUE(rq.joined);
    EXPECT_EQ(rq.sources[2].name, "C.TXT");
    EXPECT_EQ(rq.target.name, "ALL.TXT");

    // A mode also carries on to the names that follow, so B.TXT gets the A given after A.BIN. C is
    // a third name without a plus, hence too many.
    rq = parse_copy(" /B A.BIN/A B.TXT C /V");
    ASSERT_EQ(rq.sources.size(), 1u);
    EXPECT_EQ(rq.sources[0].mode, 'A');  // the switch after a name holds for it
    EXPECT_EQ(rq.target.name, "B.TXT");
    EXPECT_EQ(rq.target.mode, 'A');
    EXPECT_TRUE(rq.too_many);

    // /V is no mode and leaves X.DAT at 0. The /B after the target does not reach back to the
    // source.
    rq = parse_copy(" X.DAT/V Y.DAT/B");
    EXPECT_EQ(rq.sources[0].mode, 0);
    EXPECT_EQ(rq.target.mode, 'B');
    EXPECT_FALSE(rq.too_many);
}

// The file count fills nine columns and the free bytes ten, so 55296 gets five blanks before it.
TEST(Messages, CountsAreRightAligned) {
    EXPECT_EQ(copied_message(1), "        1 File(s) copied");
    EXPECT_EQ(copied_message(0), "        0 File(s) copied");
    EXPECT_EQ(copied_message(12345), "    12345 File(s) copied");
    EXPECT_EQ(dir_footer(4, 31234048), "        4 File(s)  31234048 bytes free");
    EXPECT_EQ(dir_footer(14, 55296), "       14 File(s)     55296 bytes free");
}

// DOS packs the years since 1980 from bit 9, the month from bit 5 and the day below. 1990-03-01
// gives 10 * 512 + 3 * 32 + 1 = 5217.
uint16_t dos_date(int y, int m, int d) { return uint16_t((y - 1980) << 9 | m << 5 | d); }
// The hour starts at bit 11 and the minute at bit 5. The seconds stay zero, as DIR's line does not
// show them.
uint16_t dos_time(int h, int m) { return uint16_t(h << 11 | m << 5); }

// Hour 0 prints as 12 with "a" and hour 12 as 12 with "p". Attribute 0x10 puts <DIR> in place of
// the size, and ".." is not split at its dots.
TEST(Messages, DirectoryLines) {
    dos::Found f{"GLMASTER.DAT", 0x20, dos_time(8, 0), dos_date(1990, 3, 1), 1234};
    EXPECT_EQ(dir_line(f), "GLMASTER DAT     1234   3-01-90   8:00a");
    f = {"COMMAND.COM", 0x20, dos_time(12, 0), dos_date(1987, 3, 17), 25307};
    EXPECT_EQ(dir_line(f), "COMMAND  COM    25307   3-17-87  12:00p");
    f = {"DATA0", 0x10, dos_time(0, 8), dos_date(1989, 12, 31), 0};
    EXPECT_EQ(dir_line(f), "DATA0        <DIR>     12-31-89  12:08a");
    f = {"..", 0x10, dos_time(23, 59), dos_date(2001, 1, 2), 0};
    EXPECT_EQ(dir_line(f), "..           <DIR>      1-02-01  11:59p");
    f = {"README", 0, dos_time(13, 1), dos_date(1990, 3, 1), 7};
    EXPECT_EQ(dir_line(f), "README              7   3-01-90   1:01p");
}

}  // namespace

namespace {

// Source and rest are the same string here, so the word must be taken before the text is
// overwritten. The blank that ended the word stays at the front of the rest.
TEST(CommandLine, FirstWordMayPutTheRestIntoItsOwnText) {
    std::string text = " EXIST GLPA.CTL REN GLPA.CTL GLPA.LTC";
    EXPECT_EQ(first_word(text, &text), "EXIST");
    EXPECT_EQ(first_word(text, &text), "GLPA.CTL");
    EXPECT_EQ(text, " REN GLPA.CTL GLPA.LTC");
}

}  // namespace
