// Headless runs as an operator's scripts drive them: keys, expectations, diskette changes, the
// screen and event records and the exit statuses. The command interpreter of these machines is
// KEYECHO, which echoes keys until Esc and ends with the number of keys it read.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/machine.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// A machine whose command interpreter is KEYECHO.
class EchoMachine : public TestMachine {
public:
    // KEYECHO takes the interpreter's place on drive C, so the words given to `run` reach it as
    // its own command line: a run of "hello" opens with "KEYECHO hello" on row 1, and the echoed
    // keys start on row 2.
    EchoMachine() { stub("C:\\COMMAND.COM", "KEYECHO"); }
};

// One screen record: its header and 25 rows (the rows not given are blank).
std::string screen(int n, const std::string& when, const std::vector<std::string>& rows) {
    std::string s = "--- screen " + std::to_string(n) + ": " + when + " ---\n";
    // A blank row still gives its newline, so one given row makes a header, that row and 24 empty
    // lines. Rows past the 25th would be dropped without a word.
    for (size_t i = 0; i < 25; ++i) s += (i < rows.size() ? rows[i] : "") + "\n";
    return s;
}

// The 25 rows alone, as a run that stops early prints them. The cut is the length of the header
// that screen() makes from 0 and an empty `when`, with two spaces after the colon, so a change to
// the header there has to be made here too.
std::string rows_text(const std::vector<std::string>& rows) { return screen(0, "", rows).substr(std::string("--- screen 0:  ---\n").size()); }

}  // namespace

TEST(Run, RecordsEveryScreenAndEventOfARun) {
    EchoMachine m;
    // Five keys give five "before" screens and the end gives the sixth; the expectation adds no
    // record. KEYECHO does not count the Esc that ends it, so h, é, ENTER and F2 make errorlevel
    // 4. F2 has no character and shows as [3C00], its scan code 3C over a zero character byte.
    Outcome r = m.run("hello", "\"hé\" ENTER {expect 2 \"hé\"} F2 ESC");
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_NE(r.err.find("errorlevel 4"), std::string::npos) << r.err;
    EXPECT_EQ(r.screen_record, screen(1, "before \"h\"", {"KEYECHO hello"}) +
                               screen(2, "before \"é\"", {"KEYECHO hello", "h"}) +
                               screen(3, "before ENTER", {"KEYECHO hello", "hé"}) +
                               screen(4, "before F2", {"KEYECHO hello", "hé"}) +
                               screen(5, "before ESC", {"KEYECHO hello", "hé", "[3C00]"}) +
                               screen(6, "at the end", {"KEYECHO hello", "hé", "[3C00]"}));
    EXPECT_EQ(r.event_record, "key \"h\"\nkey \"é\"\nkey ENTER\nkey F2\nkey ESC\nexit 4\n");
}

TEST(Run, TheInteractivePromptHasNoCommandLine) {
    EchoMachine m;
    // session() gives no line to run, so row 1 is the bare name without a trailing word. The
    // expectation stands after ESC and is therefore checked against the screen the program left
    // behind.
    Outcome r = m.session("ESC {expect 1 \"KEYECHO\"}");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("errorlevel 0"), std::string::npos);
    EXPECT_EQ(r.screen_record, screen(1, "before ESC", {"KEYECHO"}) + screen(2, "at the end", {"KEYECHO"}));
}

TEST(Run, OutOfKeysPrintsTheScreenAndStops) {
    EchoMachine m;
    // Without an ESC in the script KEYECHO still waits after "b". Status 3 is kept for this case,
    // all 25 rows go to stdout, and the event record has no exit line because the program never
    // ended by itself.
    Outcome r = m.run("hello", "\"ab\"");
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.out, rows_text({"KEYECHO hello", "ab"}));
    EXPECT_NE(r.err.find("ran out"), std::string::npos) << r.err;
    EXPECT_EQ(r.event_record, "key \"a\"\nkey \"b\"\n");
    // the program was ended with the run: the machine runs again at once
    r = m.run("hello", "ESC");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(Run, AFailedExpectationStopsTheRun) {
    // The number in each message is the line of the script on which the expectation stands: the
    // first case has a newline before its {expect}, hence keys.txt:2. An expectation with a number
    // looks at that row only, counted from 1, so "KEYECHO" on row 1 does not satisfy {expect 2}.
    struct Case {
        std::string keys;
        std::string message;
        std::vector<std::string> screen;
    } cases[] = {
        // before a key, while the program waits
        {"\"x\"\n{expect \"y\"} ESC", "keys.txt:2: expected \"y\" on the screen", {"KEYECHO hello", "x"}},
        {"{expect 1 \"hello\"} {expect 2 \"KEYECHO\"} ESC", "keys.txt:1: expected \"KEYECHO\" on row 2", {"KEYECHO hello"}},
        // after the program's end, against its last screen; keys left over do not matter
        {"\"z\" ESC {expect \"z\"} \"more\" {expect 3 \"z\"}", "keys.txt:1: expected \"z\" on row 3", {"KEYECHO hello", "z"}},
        // the script ran out, but its expectations are checked first
        {"\"q\" {expect \"nope\"}", "keys.txt:1: expected \"nope\" on the screen", {"KEYECHO hello", "q"}},
    };
    for (const Case& c : cases) {
        EchoMachine m;
        Outcome r = m.run("hello", c.keys);
        // Status 4 tells a failed expectation from a script that ran out, which is 3. The last
        // case would be both, and the expectation wins.
        EXPECT_EQ(r.status, 4) << c.keys << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.keys << " gave " << r.err;
        EXPECT_EQ(r.out, rows_text(c.screen)) << c.keys;
    }
}

TEST(Run, TypeaheadIsInTheBufferBeforeTheProgramAsks) {
    EchoMachine m;
    // The "0" is echoed before KEYECHO first has to wait, so screen 1 already shows it. Then "a"
    // is delivered at that wait, and "b" and ESC are in the buffer when KEYECHO asks again, so no
    // further wait and no further screen comes before the end. 0, a and b count, which gives
    // errorlevel 3.
    Outcome r = m.run("hello", "{typeahead \"0\"} \"a\" {typeahead \"b\" ESC}");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("errorlevel 3"), std::string::npos) << r.err;
    // only the key delivered at a wait has a screen before it
    EXPECT_EQ(r.screen_record, screen(1, "before \"a\"", {"KEYECHO hello", "0"}) +
                               screen(2, "at the end", {"KEYECHO hello", "0ab"}));
    EXPECT_EQ(r.event_record, "key \"0\"\nkey \"a\"\nkey \"b\"\nkey ESC\nexit 3\n");
}

TEST(Run, DisketteChangesFromTheScript) {
    EchoMachine m;
    m.diskette("diskettes/kit", {.label = "KIT", .files = {{"DISK.TXT", "the kit diskette\r\n"}}});
    // On F1 KEYECHO shows DISK.TXT from A:, which makes the drive's contents visible at that
    // moment: the text of the kit after the insert, an error after the eject. F1 counts as a key
    // like the others, hence exit 2.
    Outcome r = m.run("hello", "{insert A: diskettes/kit} F1 {eject A:} F1 ESC");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.event_record, "insert A: diskettes/kit\nkey F1\neject A:\nkey F1\nkey ESC\nexit 2\n");
    EXPECT_TRUE(r.last().contains("KEYECHO hello\nthe kit diskette\nA: error ")) << r.last();
}

TEST(Run, ADisketteThatMayNotGoInIsRefusedAndTheRunGoesOn) {
    EchoMachine m;
    m.diskette("diskettes/kit", {.label = "KIT", .files = {{"DISK.TXT", "the kit diskette\r\n"}}});
    write_file(m.path("diskettes/bad/.diskette.toml"), "label = 5\n");
    // Each F1 reads the drive after one insert: the first goes in, the second has a label that is
    // a number, and the third is the machine folder itself, which holds state/. Neither refusal
    // ends the run or empties the drive, so the kit's text must show three times and the exit is
    // 3.
    Outcome r = m.run("hello", "{insert A: diskettes/kit} F1\n{insert A: diskettes/bad} F1\n{insert A: .} F1 ESC");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.event_record,
              "insert A: diskettes/kit\nkey F1\n"
              "insert-refused A: diskettes/bad: diskettes/bad/.diskette.toml:1: label must be a text in double quotes\n"
              "key F1\ninsert-refused A: .: the folder holds the machine's state folder state/\nkey F1\nkey ESC\nexit 3\n");
    EXPECT_NE(r.err.find("orvanpc: " + m.beside("keys.txt") +
                         ":2: insert A: diskettes/bad refused: diskettes/bad/.diskette.toml:1: label must be a text"),
              std::string::npos)
        << r.err;
    // the kit diskette stayed in the drive
    EXPECT_TRUE(r.last().contains("the kit diskette\nthe kit diskette\nthe kit diskette")) << r.last();
}

TEST(Run, ABadDisketteOfMachineTomlStopsTheBoot) {
    EchoMachine m;
    write_file(m.path("diskettes/bad/.diskette.toml"), "\nwrite_protected = \"yes\"\n");
    m.write_toml(config_with("type = \"1.2M\"", "type = \"1.2M\"\ndisk = \"diskettes/bad\""));
    Outcome r = m.run("hello", "ESC");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(m.path("diskettes/bad/.diskette.toml") + ":2: write_protected must be true or false"), std::string::npos)
        << r.err;
    // a drive on the machine folder itself never boots
    m.write_toml(config_with("", "", "\n[drive.D]\nfolder = \".\"\n"));
    r = m.run("hello", "ESC");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("folder \".\" holds the machine's state folder state/"), std::string::npos) << r.err;
}

TEST(Run, BadScriptsAndFoldersAreBadUsage) {
    EchoMachine m;
    struct Case {
        std::string keys;
        std::string message;
    } cases[] = {
        {"ENTER\nFOO", "keys.txt:2: unknown key FOO"},
        {"{insert A: diskettes/none}", "keys.txt:1: diskette diskettes/none does not exist"},
        {"\n{insert B: drives/C}", "keys.txt:2: B: is no floppy drive of this machine"},
        {"{eject C:}", "keys.txt:1: C: is no floppy drive of this machine"},
    };
    for (const Case& c : cases) {
        Outcome r = m.run("hello", c.keys);
        EXPECT_EQ(r.status, 2) << c.keys;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    RunResult r = m.orvanpc({"run", "--keys", m.beside("none.txt")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot read key script"), std::string::npos) << r.err;

    m.write_toml("[pc]\ndisplay = \"colour\"\nfloppies = 1\n");
    Outcome bad = m.run("hello", "ESC");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, m.folder() + "/machine.toml:3: unknown key \"floppies\" in [pc]\n");

    // machine.toml is still the broken one, so this also holds that a wrong option is reported
    // even when the machine could not be loaded.
    r = m.orvanpc({"run", "--colour"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("unknown option --colour"), std::string::npos);
}

TEST(Run, AMissingInterpreterCannotRun) {
    EchoMachine m;
    // The file begins with MZ like a DOS program but is no stub. Both this and a missing
    // interpreter are failures of the machine, status 1, not bad usage, which is 2.
    m.write("C:\\COMMAND.COM", "MZ not a stub");
    Outcome r = m.run("hello", "ESC");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("C:\\COMMAND.COM is no program stub"), std::string::npos) << r.err;
    fs::remove(m.host("C:\\COMMAND.COM"));
    r = m.run("hello", "ESC");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("C:\\COMMAND.COM is missing"), std::string::npos) << r.err;
}

TEST(Run, OneRunOfAMachineAtATime) {
    EchoMachine m;
    std::string state = m.path("state");
    fs::create_directories(state);
    // An flock lock belongs to the open file, so the run's own open of state/lock meets it as a
    // stranger's. O_CLOEXEC keeps the descriptor out of programs started from here; a copy held by
    // one of them would keep the lock alive after the close below.
    int fd = open((state + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    Outcome r = m.run("hello", "ESC");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is running already"), std::string::npos) << r.err;
    close(fd);

    // a run that crashed holding the lock does not block the next
    pid_t crashed = fork();
    // The child opens the file anew and kills itself with SIGKILL, so no cleanup of its own can
    // run. The lock file stays on disk, but the kernel drops the lock when the process dies: what
    // counts is the lock, not the file's existence.
    if (crashed == 0) {
        int lock = open((state + "/lock").c_str(), O_RDWR);
        flock(lock, LOCK_EX);
        raise(SIGKILL);
    }
    int st;
    // Waiting first makes sure that the child has taken the lock and died before the next run
    // tries it. WIFSIGNALED then proves that the child was killed and did not simply exit.
    waitpid(crashed, &st, 0);
    ASSERT_TRUE(WIFSIGNALED(st));
    r = m.run("hello", "ESC");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(Run, EachRunBootsAfresh) {
    EchoMachine m;
    ASSERT_EQ(m.run("hello", "\"first\" ESC").status, 0);
    // the last screen stays for `orvanpc screen`
    RunResult shown = m.orvanpc({"screen"});
    EXPECT_EQ(shown.out, rows_text({"KEYECHO hello", "first"}));
    Outcome r = m.run("hello", "ESC");
    ASSERT_EQ(r.status, 0);
    // Row 2 is empty again and the numbering starts at 1, so neither the screen nor the count of
    // the first run carries over, though the stored screen was there to be printed until now.
    EXPECT_EQ(r.screen_record, screen(1, "before ESC", {"KEYECHO hello"}) + screen(2, "at the end", {"KEYECHO hello"}));
}

TEST(Run, ALineRunsThroughTheCommandInterpreter) {
    TempDir dir;
    std::string m = dir / "m";
    ASSERT_EQ(orvanpc({"new", m}).status, 0);
    ASSERT_EQ(orvanpc({"stubs", "C:\\KIT", "PCTEST"}, m).status, 0);
    // No KEYECHO here: the machine keeps the interpreter that `new` gave it. The words after --
    // become one line joined by spaces, and the event shows the program as it was found, with its
    // .EXE, which was not typed.
    RunResult r = orvanpc({"run", "--events", dir / "events.txt", "--screens", dir / "screens.txt", "--",
                           "C:\\KIT\\PCTEST", "ECHO", "hello"},
                          m);
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_NE(r.err.find("errorlevel 0"), std::string::npos) << r.err;
    std::string events = read_file(dir / "events.txt");
    EXPECT_EQ(events.substr(0, events.find('\n')), "exec C:\\KIT\\PCTEST.EXE ECHO hello");
    // The search starts one before the final newline, so it finds the newline in front of the last
    // line. In "a\nexit 0\n", 9 bytes long, it starts at 7, finds 1 and leaves "exit 0\n". With a
    // single line npos + 1 wraps to 0 and the whole text is compared.
    EXPECT_EQ(events.substr(events.rfind('\n', events.size() - 2) + 1), "exit 0\n");
    std::string screens = read_file(dir / "screens.txt");
    EXPECT_EQ(screens.substr(0, screens.find('\n')), "--- screen 1: at the end ---");
    EXPECT_NE(screens.find("\nhello\n"), std::string::npos) << screens;

    r = orvanpc({"run", "--", "C:\\KIT\\PCTEST", "EXIT", "7"}, m);
    // A program's errorlevel is not the status of `orvanpc run`: the program ended with 7, and the
    // run as such succeeded with 0.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("errorlevel 7"), std::string::npos) << r.err;
}

TEST(Run, TheCommandLineReachesThePcInItsCodePage) {
    TempDir dir;
    std::string m = dir / "m";
    ASSERT_EQ(orvanpc({"new", m}).status, 0);
    ASSERT_EQ(orvanpc({"stubs", "C:\\KIT", "PCTEST"}, m).status, 0);
    // The text arrives as UTF-8, is turned into CP437 for the PC and back into UTF-8 by `screen`.
    // ü, ß, ½ and ░ all have a CP437 code. 日本 below has none and is refused as bad usage instead
    // of being replaced by some other character.
    RunResult r = orvanpc({"run", "--", "C:\\KIT\\PCTEST ECHO Grüße ½ ░"}, m);
    ASSERT_EQ(r.status, 0) << r.err;
    // the program wrote CP437 bytes; the screen shows them as the glyphs typed
    EXPECT_NE(orvanpc({"screen"}, m).out.find("Grüße ½ ░"), std::string::npos);
    r = orvanpc({"run", "--", "C:\\KIT\\PCTEST ECHO 日本"}, m);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("no code for"), std::string::npos) << r.err;
}

TEST(Run, AHeadlessRunThatEndsPrintsItsLastScreen) {
    EchoMachine m;
    // the rows as shown, without the blank ones below them; the errorlevel on stderr
    Outcome shown = m.run("hello", "\"ab\" ENTER \"c\" ESC");
    ASSERT_EQ(shown.status, 0) << shown.err;
    // Only a run that succeeds leaves out the blank rows at the bottom; the runs that stop with 3
    // or 4 print all 25.
    EXPECT_EQ(shown.out, "KEYECHO hello\nab\nc\n");
    EXPECT_EQ(shown.err, "errorlevel 4\n");
    RunResult r;

    write_file(m.beside("keys.txt"), "\"ab\" ESC");
    // Quiet holds back the screen only. The errorlevel still comes on stderr, so a script can read
    // it there.
    for (const char* quiet : {"--quiet", "-q"}) {
        r = orvanpc({"run", quiet, "--keys", m.beside("keys.txt"), "--", "hello"}, m.folder());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "") << quiet;
        EXPECT_EQ(r.err, "errorlevel 2\n");
    }
    // a blank last screen prints nothing at all
    TempDir dir;
    // KEYECHO always leaves its name on row 1, so a blank last screen needs another machine, with
    // PCTEST told to do nothing but exit.
    std::string blank = dir / "m";
    ASSERT_EQ(orvanpc({"new", blank}).status, 0);
    ASSERT_EQ(orvanpc({"stubs", "C:\\KIT", "PCTEST"}, blank).status, 0);
    r = orvanpc({"run", "--", "C:\\KIT\\PCTEST EXIT 0"}, blank);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(Run, EveryWordAfterTheFirstBelongsToTheLine) {
    TempDir dir;
    std::string m = dir / "m";
    ASSERT_EQ(orvanpc({"new", m}).status, 0);
    ASSERT_EQ(orvanpc({"stubs", "C:\\KIT", "PCTEST"}, m).status, 0);
    // Taken as options of `run`, -q would hold back the screen and --keys would ask for a file.
    // Both must reach PCTEST as plain words, with the -- and without it, since the first word that
    // is no option begins the line.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"run", "--", "C:\\KIT\\PCTEST", "ECHO", "-q", "--keys"},
          std::vector<std::string>{"run", "C:\\KIT\\PCTEST", "ECHO", "-q", "--keys"}}) {
        RunResult r = orvanpc(args, m);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("-q --keys"), std::string::npos) << r.out;
    }
}

TEST(Run, KeyScriptsAreRegularFilesOfASaneSize) {
    EchoMachine m;
    fs::create_directories(m.beside("folder"));
    // One byte over the limit: 1 << 20 is 1048576 bytes, or 1024 KiB. The script of the limit
    // itself, further down, is 1048573 spaces and the three letters of ESC.
    write_file(m.beside("large.txt"), std::string((1 << 20) + 1, ' '));
    struct Case {
        std::string keys;
        std::string message;
    } cases[] = {
        {m.beside("folder"), "the key script " + m.beside("folder") + " is a folder, not a file"},
        {"/dev/zero", "the key script /dev/zero is no regular file"},
        {m.beside("large.txt"), "the key script " + m.beside("large.txt") + " is larger than 1024 KiB"},
        {m.beside("none.txt"), "cannot read key script " + m.beside("none.txt") + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        RunResult r = orvanpc({"run", "--keys", c.keys, "--", "hello"}, m.folder());
        EXPECT_EQ(r.status, 2) << c.keys;
        // The messages are compared whole. Only the one about the size has a second half, which is
        // added here for the case whose text says "larger".
        EXPECT_EQ(r.err, "orvanpc: " + c.message + (c.message.find("larger") != std::string::npos ? ", more than a key script may be" : "") + "\n");
        EXPECT_EQ(r.out, "");
    }
    // a script of just the limit is read, and so is one from a pipe
    write_file(m.beside("large.txt"), std::string((1 << 20) - 3, ' ') + "ESC");
    RunResult r = orvanpc({"run", "--keys", m.beside("large.txt"), "--", "hello"}, m.folder());
    EXPECT_EQ(r.status, 0) << r.err;
    std::string fifo = m.beside("keys.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing blocks until someone opens it for reading, so the script has to
    // come from a second process while the run reads. Written from here before the run, it would
    // hang the test.
    pid_t writer = fork();
    if (writer == 0) {
        int fd = open(fifo.c_str(), O_WRONLY);
        (void)!write(fd, "\"p\" ESC", 7);
        // _exit leaves at once, so the child runs neither the destructors of the test's objects
        // nor the remaining tests. The parent still needs the machine's folder.
        _exit(0);
    }
    r = orvanpc({"run", "--keys", fifo, "--", "hello"}, m.folder());
    waitpid(writer, nullptr, 0);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "KEYECHO hello\np\n");
}

TEST(Run, MessagesShowControlCharactersEscaped) {
    EchoMachine m;
    struct Case {
        std::vector<std::string> args;
        std::string shown;
    } cases[] = {
        {{"run", "--keys", m.beside("\x1b[2Jkeys\n.txt")}, "\\e[2Jkeys\\n.txt"},
        {{"insert", "A:", "\x1b]0;title\x07"}, "diskette \\e]0;title\\x07 does not exist"},
        {{"run", "--", "\x1b[31m日"}, "no code for: \\e[31m日"},
        {{"stubs", "C:\\\x9b" "1m"}, "C:\\\\x9B1m"},  // a byte that is no UTF-8
        {{"stubs", "C:\\\xc2\x9b" "1m"}, "C:\\\\xC2\\x9B1m"},  // a C1 control in UTF-8
    };
    // The cases put escape sequences in paths, diskette names and lines. Two of their literals are
    // split before "1m" because \x takes every hex digit that follows, and the 1 would become part
    // of the number.
    for (const Case& c : cases) {
        RunResult r = orvanpc(c.args, m.folder());
        EXPECT_NE(r.status, 0) << c.shown;
        EXPECT_NE(r.err.find(c.shown), std::string::npos) << r.err;
        for (size_t i = 0; i + 1 < r.err.size(); ++i) {
            unsigned char ch = static_cast<unsigned char>(r.err[i]);
            EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch != 0x7F)) << "raw byte " << int(ch) << " in " << r.err;
            // The controls U+0080 to U+009F are C2 80 to C2 9F in UTF-8, so C2 is looked at
            // together with the byte after it. From C2 A0 on the characters are printable, as ½,
            // C2 BD, is.
            EXPECT_FALSE(ch == 0xC2 && static_cast<unsigned char>(r.err[i + 1]) < 0xA0) << r.err;
        }
    }
    // UTF-8 text stays readable
    RunResult r = orvanpc({"insert", "A:", "Grüße"}, m.folder());
    EXPECT_NE(r.err.find("diskette Grüße does not exist"), std::string::npos) << r.err;
}

TEST(Run, ADisketteChangedWhileTheMachineIsOffIsThereAtItsNextRun) {
    EchoMachine m;
    write_file(m.folder() + "/diskettes/kit/DISK.TXT", "the kit diskette\r\n");
    write_file(m.folder() + "/diskettes/other/DISK.TXT", "the other diskette\r\n");
    Outcome o;
    // With no run to take the diskette, the change is kept for the next one, and the message says
    // so with status 0.
    RunResult r = orvanpc({"insert", "A:", m.folder() + "/diskettes/kit"}, m.folder());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "orvanpc: the machine " + m.folder() + " is not running; A: holds " + m.folder() +
                         "/diskettes/kit when it next runs\n");
    o = m.run("hello", "F1 ESC");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("KEYECHO hello\nthe kit diskette\n"), std::string::npos) << o.out;
    // that run took it: the one after boots from machine.toml again, with A: empty
    o = m.run("hello", "F1 ESC");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("KEYECHO hello\nA: error "), std::string::npos) << o.out;

    // the last change of a drive counts; an eject empties a drive machine.toml fills
    std::string toml = read_file(m.folder() + "/machine.toml");
    // A new machine.toml has this line as a comment, and the test turns it into a real setting. If
    // the line were ever worded otherwise, find would give npos and replace would throw.
    toml.replace(toml.find("# disk = \"diskettes/kit\""), std::string("# disk = \"diskettes/kit\"").size(),
                 "disk = \"diskettes/other\"");
    write_file(m.folder() + "/machine.toml", toml);
    // Two changes of one drive before a run: the eject comes later and replaces the insert. The
    // next run finds A: empty although machine.toml names the other diskette; the run after it has
    // no change waiting and gets that diskette.
    ASSERT_EQ(orvanpc({"insert", "A:", m.folder() + "/diskettes/kit"}, m.folder()).status, 0);
    r = orvanpc({"eject", "A:"}, m.folder());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "orvanpc: the machine " + m.folder() + " is not running; A: is empty when it next runs\n");
    o = m.run("hello", "F1 ESC");
    EXPECT_NE(o.out.find("KEYECHO hello\nA: error "), std::string::npos) << o.out;
    o = m.run("hello", "F1 ESC");
    EXPECT_NE(o.out.find("KEYECHO hello\nthe other diskette\n"), std::string::npos) << o.out;
}
