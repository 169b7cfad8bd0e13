// `orvanpc run` on a real terminal, as an operator sees and types it: tmux gives orvanpc a
// terminal of its own, send-keys types, capture-pane reads the picture and its colours. The
// command interpreter of these machines is KEYECHO (tests/programs/keyecho.cpp), so the line
// of `orvanpc run -- LINE` reaches it as its switches and text.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "pc/machine.h"
#include "pc/process/programs.h"
#include "tests/orvanpc/terminal_fixture.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// A machine for the terminal: `orvanpc new` with KEYECHO as its command interpreter and the
// PC's programs in C:\KIT; floppy is the [floppy.A] table and what follows it in machine.toml.
class TerminalMachine {
public:
    explicit TerminalMachine(const std::string& floppies = "[floppy.A]\ntype = \"1.2M\"\n", const std::string& display = "colour",
                             int floppy_drives = 1) {
        EXPECT_EQ(orvanpc({"new", folder()}).status, 0);
        EXPECT_EQ(orvanpc({"stubs", "C:\\KIT"}, folder()).status, 0);
        write_file(folder() + "/drives/C/COMMAND.COM", pc::stub_text("KEYECHO"));
        std::string toml = read_file(folder() + "/machine.toml");
        toml.replace(toml.find("display = \"colour\""), 18, "display = \"" + display + "\"");
        toml.replace(toml.find("floppy_drives = 1"), 17, "floppy_drives = " + std::to_string(floppy_drives));
        toml.replace(toml.find("[floppy.A]"), toml.find("# [rb4]") - toml.find("[floppy.A]"), floppies + "\n");
        write_file(folder() + "/machine.toml", toml);
    }
    std::string folder() const { return dir_ / "m"; }
    std::string file(const std::string& name) const { return dir_ / name; }

    // The pane's script: orvanpc run with args, then its exit status and the terminal's modes.
    std::string script(const std::string& args) const {
        return "cd " + dir_.path() + "\n" + bin_dir() + "/orvanpc run -m " + folder() + " " + args +
               "\necho \"orvanpc exit $?\"\nstty -a > " + file("stty.txt") + "\n";
    }
    std::string run_line(const std::string& line, const std::string& options = "") const {
        return script(options + " -- " + quoted(line));
    }

    // The terminal was given back: the script ended, its line discipline is cooked again.
    void expect_terminal_given_back(const TmuxTerminal& t, const std::string& exit_line) const {
        ASSERT_TRUE(t.wait_dead()) << t.capture().row(0);
        Pane p = t.capture();
        EXPECT_TRUE(p.contains(exit_line)) << exit_line;
        std::istringstream modes(read_file(file("stty.txt")));
        std::set<std::string> words{std::istream_iterator<std::string>(modes), std::istream_iterator<std::string>()};
        for (const char* mode : {"icanon", "echo", "isig", "icrnl", "opost"}) EXPECT_TRUE(words.count(mode)) << mode;
        // off the alternate screen, the cursor and keypad keys in their normal mode
        EXPECT_EQ(t.format("#{alternate_on} #{keypad_cursor_flag} #{keypad_flag}"), "0 0 0");
    }

private:
    TempDir dir_;
};

// The terminal's colour number of a CGA colour on a terminal of 16 colours.
int terminal_colour(int cga) {
    static const int base[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return base[cga & 7] + (cga & 8);
}

// The cell that KEYECHO /PAINT draws the first digit of attribute a in.
const PaneCell& chart_cell(const Pane& p, int a) { return p.at(2 + a / 16, (a % 16) * 5 + 1); }

// Row 19 of KEYECHO /PAINT: box drawing, shades, blocks, the byte 255 (a no-break space) and the
// control-code glyphs.
const std::string GLYPH_ROW = "╔═╗║╚╝░▒▓█▄▀\u00A0☺♥ß";

// The picture of KEYECHO /PAINT once it is whole: the glyphs it draws last, and the cursor it
// puts below them.
Pane painted(const TmuxTerminal& t) {
    return t.wait_for([&](const Pane& p) { return p.row(19) == GLYPH_ROW && t.format("#{cursor_x},#{cursor_y}") == "0,21"; });
}

std::string pid_of_program(const std::string& machine) {
    pc::Machine& m = pc::map_machine(machine + "/state");
    std::string pid = std::to_string(m.kernel->processes[0].host_pid);
    pc::detach();
    return pid;
}

// A process that has not ended.
bool running(const std::string& pid) {
    std::string stat = read_file("/proc/" + pid + "/stat");
    return !stat.empty() && stat.substr(stat.rfind(')') + 2, 1) != "Z";
}

// The parent of a process: the orvanpc that runs the machine's outermost program.
std::string parent_of(const std::string& pid) {
    std::string stat = read_file("/proc/" + pid + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string state, parent;
    fields >> state >> parent;
    return parent;
}

}  // namespace

TEST(Terminal, DrawsTheScreenWithItsColoursGlyphsAndCursor) {
    TerminalMachine m;
    TmuxTerminal t(m.run_line("/PAINT hi"));
    Pane p = painted(t);
    EXPECT_EQ(p.row(0), "KEYECHO hi");
    EXPECT_EQ(p.row(19), GLYPH_ROW);
    struct Case {
        int attr;
        bool blink;
    } cases[] = {{0x07, false}, {0x1E, false}, {0x4F, false}, {0x70, false}, {0x0C, false}, {0x8C, true}, {0xF9, true}};
    for (const Case& c : cases) {
        const PaneCell& cell = chart_cell(p, c.attr);
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", c.attr);
        EXPECT_EQ(cell.text, std::string(1, hex[0])) << hex;
        EXPECT_EQ(cell.fg, terminal_colour(c.attr & 15)) << hex;
        EXPECT_EQ(cell.bg, terminal_colour((c.attr >> 4) & 7)) << hex;
        EXPECT_EQ(cell.blink, c.blink) << hex;
    }
    // a glyph in its background's colour does not show
    EXPECT_EQ(chart_cell(p, 0x11).text, " ");
    EXPECT_EQ(chart_cell(p, 0x00).text, " ");
    // the status line below the PC's screen
    EXPECT_NE(p.row(25).find("A: empty"), std::string::npos) << p.row(25);
    EXPECT_NE(p.row(25).find("C-F10 quit"), std::string::npos) << p.row(25);
    // the cursor where the program left it, shaped as the BIOS says (6-7: an underline)
    EXPECT_EQ(t.format("#{cursor_x},#{cursor_y},#{cursor_flag}"), "0,21,1");
    EXPECT_TRUE(t.wait_for_sent("\x1b[4 q"));
}

TEST(Terminal, EightColourTerminalsShowBrightColoursInBold) {
    TerminalMachine m;
    TmuxTerminal t(m.run_line("/PAINT hi"), 80, 26, "screen");
    Pane p = painted(t);
    const PaneCell& yellow_on_blue = chart_cell(p, 0x1E);
    EXPECT_EQ(yellow_on_blue.fg, 3);
    EXPECT_EQ(yellow_on_blue.bg, 4);
    EXPECT_TRUE(yellow_on_blue.bold);
    const PaneCell& brown_on_blue = chart_cell(p, 0x16);
    EXPECT_EQ(brown_on_blue.fg, 3);
    EXPECT_FALSE(brown_on_blue.bold);
}

TEST(Terminal, TheMonochromeAdapterUnderlinesAndReverses) {
    TerminalMachine m("[floppy.A]\ntype = \"1.2M\"\n", "mono");
    TmuxTerminal t(m.run_line("/PAINT hi"));
    Pane p = painted(t);
    EXPECT_EQ(p.row(0), "KEYECHO hi");
    EXPECT_TRUE(chart_cell(p, 0x01).underline);
    EXPECT_FALSE(chart_cell(p, 0x07).underline);
    EXPECT_EQ(chart_cell(p, 0x70).fg, 0);
    EXPECT_EQ(chart_cell(p, 0x70).bg, 7);
    EXPECT_EQ(chart_cell(p, 0x0F).fg, 15);
    EXPECT_EQ(chart_cell(p, 0x1E).bg, 0);  // no colours on this adapter
    // the mono cursor of lines 11-12 is an underline too
    EXPECT_EQ(t.format("#{cursor_flag}"), "1");
    EXPECT_TRUE(t.wait_for_sent("\x1b[4 q"));
}

TEST(Terminal, TheCursorTakesItsShapeFromTheBios) {
    struct Case {
        const char* type;
        const char* visible;
        const char* shape;  // the DECSCUSR sent, "" for none
    } cases[] = {{"0007", "1", "\x1b[2 q"}, {"0106", "1", "\x1b[2 q"}, {"0B0D", "1", "\x1b[4 q"}, {"2000", "0", ""}};
    for (const Case& c : cases) {
        TerminalMachine m;
        TmuxTerminal t(m.run_line(std::string("/CURSOR ") + c.type + " hi"));
        t.wait_for_text("KEYECHO hi");
        t.wait_for([&](const Pane&) { return t.format("#{cursor_flag}") == c.visible; });
        EXPECT_EQ(t.format("#{cursor_flag}"), c.visible) << c.type;
        if (!*c.shape) continue;
        // the shape sent last (the boot's underline comes first)
        auto last_shape = [](const std::string& out) {
            size_t last = out.rfind(" q");
            return last == std::string::npos || last < 3 ? std::string() : out.substr(last - 3, 5);
        };
        std::string out = t.wait_for_output([&](const std::string& o) { return last_shape(o) == c.shape; });
        EXPECT_EQ(last_shape(out), c.shape) << c.type;
    }
}

TEST(Terminal, KeysReachTheBiosBufferAsThePcGivesThem) {
    TerminalMachine m;
    TmuxTerminal t(m.run_line("keys"));
    t.wait_for_text("KEYECHO keys");
    t.type("aZé");
    t.keys({"Tab", "BSpace", "F2", "F10", "Up", "Down", "Left", "Right", "Enter"});
    t.keys({"Home", "End", "PPage", "NPage", "IC", "DC", "C-a", "C-z", "M-x", "M-2", "Escape"});
    ASSERT_TRUE(t.wait_dead());
    Pane p = t.capture();
    // after the run, the last screen stays on the terminal
    EXPECT_EQ(p.row(0), "KEYECHO keys");
    EXPECT_EQ(p.row(1), "aZé[0F09][0E08][3C00][4400][4800][5000][4B00][4D00]");
    // Alt-X and Alt-2 come from the terminal as Esc and the key
    EXPECT_EQ(p.row(2), "[4700][4F00][4900][5100][5200][5300][1E01][2C1A][2D00][7900]");
    EXPECT_TRUE(p.contains("errorlevel 22"));
    EXPECT_TRUE(p.contains("orvanpc exit 0"));
}

TEST(Terminal, KeysTheTerminalsEntryDoesNotTellAreStillKeys) {
    // screen's entry has no modified function keys, neither entry the keypad's application keys
    for (const char* term : {"screen", "tmux-256color"}) {
        TerminalMachine m;
        TmuxTerminal t(m.run_line("keys"), 80, 26, term);
        t.wait_for_text("KEYECHO keys");
        t.keys({"KP1", "KP0", "KP.", "KP+", "KPEnter", "S-F1", "C-F2", "M-F3"});
        // keys the PC does not have are no Esc and some text
        t.keys({"C-Left", "S-Up", "C-PPage"});
        EXPECT_EQ(t.wait_for_text("[6A00]").row(2), "[5400][5F00][6A00]") << term;
        EXPECT_EQ(t.capture().row(1), "10.+") << term;
        t.keys({"C-F10"});
        m.expect_terminal_given_back(t, "orvanpc exit 0");
        EXPECT_TRUE(t.capture().contains("the operator quit")) << term;
    }
}

TEST(Terminal, OutputAppearsWhileTheProgramWorksAndKeysWaitInTheBuffer) {
    TerminalMachine m;
    TmuxTerminal t(m.run_line("/PROGRESS 3 work"));
    std::string next = m.folder() + "/drives/C/NEXT";
    EXPECT_TRUE(t.wait_for_text("[...] 0/3").contains("[...] 0/3"));
    write_file(next, "");
    EXPECT_TRUE(t.wait_for_text("[#..] 1/3").contains("[#..] 1/3"));
    // typed while the program reads no keys: into the BIOS buffer at once, which holds 15; the
    // rest follow as the program takes them, none lost
    t.type("abcdefghijklmnopqrst");
    write_file(next, "");
    ASSERT_TRUE(wait_gone(next));
    write_file(next, "");
    // the bar's last step and every key echoed: one picture, painted in one go or in several
    Pane p = t.wait_for([](const Pane& p) { return p.row(23) == "[###] 3/3" && p.row(1) == "abcdefghijklmnopqrst"; });
    EXPECT_EQ(p.row(23), "[###] 3/3");
    EXPECT_EQ(p.row(1), "abcdefghijklmnopqrst");
    t.keys({"Escape"});
    m.expect_terminal_given_back(t, "orvanpc exit 0");
    EXPECT_TRUE(t.capture().contains("errorlevel 20"));
    // no key was too many for the BIOS buffer (the whole output is in the log once the run is over)
    std::string out = t.output();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 0);
}

TEST(Terminal, BeepsRingTheTerminalBell) {
    TerminalMachine m;
    write_file(m.folder() + "/drives/C/COMMAND.COM", pc::stub_text("COMMAND"));
    TmuxTerminal beeping(m.run_line("C:\\KIT\\PCTEST BEEP"));
    ASSERT_TRUE(beeping.wait_dead());
    std::string out = beeping.output();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 1);
    EXPECT_TRUE(beeping.capture().contains("orvanpc exit 0"));

    // a tone rings once however long it lasts
    TmuxTerminal toning(m.run_line("C:\\KIT\\PCTEST TONE 800 18"));
    ASSERT_TRUE(toning.wait_dead());
    out = toning.output();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 1);
}

TEST(Terminal, DiskettesSwapWithHotkeysTheMenuAndOrvanpcInsert) {
    std::string floppies =
        "[floppy.A]\ntype = \"1.2M\"\nstack = [\"diskettes/d1\", \"diskettes/d2\", \"diskettes/d3\"]\n"
        "[floppy.B]\ntype = \"1.44M\"\n";
    TerminalMachine m(floppies, "colour", 2);
    const char* names[] = {"one", "two", "three"};
    const char* labels[] = {"DISK1", "DISK2", "PROGRAMS-03"};  // a label of 11, as long as DOS has them
    for (int i = 0; i < 3; ++i) {
        std::string d = m.folder() + "/diskettes/d" + std::to_string(i + 1);
        write_file(d + "/DISK.TXT", std::string("disk ") + names[i] + "\r\n");
        write_file(d + "/.diskette.toml", std::string("label = \"") + labels[i] + "\"\n");
    }
    write_file(m.folder() + "/diskettes/spare.img", std::string(1024, '\0'));
    for (const char* n : {"set/disk10", "set/disk9"}) write_file(m.folder() + "/diskettes/" + n + "/.diskette.toml", "");
    TmuxTerminal t(m.run_line("disks", "--events " + m.file("events.txt")));
    auto status = [&](const std::string& text) {
        return t.wait_for([&](const Pane& p) { return p.row(25).find(text) != std::string::npos; }).row(25);
    };
    EXPECT_EQ(status("A: empty  B: empty"), " A: empty  B: empty         F11 next S-F11 prev F12 eject S-F12 menu C-F10 quit");

    t.keys({"F11"});
    EXPECT_NE(status("A: DISK1 (1/3)").find("DISK1 (1/3)"), std::string::npos);
    t.keys({"F1"});
    t.wait_for_text("disk one");
    t.keys({"F11"});
    EXPECT_NE(status("A: DISK2 (2/3)").find("DISK2 (2/3)"), std::string::npos);
    t.keys({"F1"});
    t.wait_for_text("disk two");
    t.keys({"S-F11"});
    EXPECT_NE(status("A: DISK1 (1/3)").find("DISK1 (1/3)"), std::string::npos);
    t.keys({"F12"});
    EXPECT_NE(status("A: empty").find("A: empty"), std::string::npos);
    t.keys({"F1"});
    EXPECT_TRUE(t.wait_for_text("A: error").contains("A: error"));
    // after an eject, the next diskette follows the last one the drive held
    t.keys({"F11"});
    EXPECT_NE(status("A: DISK2 (2/3)").find("DISK2"), std::string::npos);

    // the menu lists every diskette of the machine with its label and origin
    t.keys({"S-F12"});
    Pane menu = t.wait_for_text("Diskettes of the machine");
    EXPECT_TRUE(menu.contains("(no diskette: eject)"));
    EXPECT_TRUE(menu.contains("A:  DISK2        stack A: 2/3   diskettes/d2"));
    EXPECT_TRUE(menu.contains("PROGRAMS-03  stack A: 3/3   diskettes/d3"));
    EXPECT_TRUE(menu.contains("diskettes/     diskettes/spare.img"));
    // a numbered set in the order of its numbers
    EXPECT_NE(menu.row(7).find("diskettes/set/disk9"), std::string::npos) << menu.row(7);
    EXPECT_NE(menu.row(8).find("diskettes/set/disk10"), std::string::npos) << menu.row(8);
    t.keys({"Down", "Down", "Down"});
    t.type("b");
    // longer names: the hotkeys in fewer words, still apart from them
    EXPECT_EQ(status("B: PROGRAMS-03"), " A: DISK2 (2/3)  B: PROGRAMS-03             F11 S-F11 F12 S-F12 menu C-F10 quit");
    EXPECT_FALSE(t.capture().contains("Diskettes of the machine"));
    // the menu's first entry ejects
    t.keys({"S-F12"});
    t.wait_for_text("Diskettes of the machine");
    t.keys({"Enter"});
    EXPECT_NE(status("A: empty").find("A: empty  B: PROGRAMS-03"), std::string::npos);

    // another terminal's orvanpc insert shows at once
    RunResult r = orvanpc({"insert", "A:", m.folder() + "/diskettes/d3"}, m.folder());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(status("A: PROGRAMS-03 (3/3)"), " A: PROGRAMS-03 (3/3)  B: PROGRAMS-03       F11 S-F11 F12 S-F12 menu C-F10 quit");
    t.keys({"F1"});
    t.wait_for_text("disk three");

    t.keys({"Escape"});
    m.expect_terminal_given_back(t, "orvanpc exit 0");
    EXPECT_EQ(read_file(m.file("events.txt")),
              "insert A: diskettes/d1\nkey F1\ninsert A: diskettes/d2\nkey F1\ninsert A: diskettes/d1\neject A:\nkey F1\n"
              "insert A: diskettes/d2\ninsert B: diskettes/d3\neject A:\ninsert A: diskettes/d3\nkey F1\nkey ESC\nexit 4\n");
}

TEST(Terminal, ADisketteThatMayNotGoInIsRefusedWithItsReason) {
    TerminalMachine m;
    write_file(m.folder() + "/diskettes/bad/.diskette.toml", "type = \"2.88M\"\n");
    write_file(m.folder() + "/diskettes/good/.diskette.toml", "label = \"\xC3\xA4rger\"\n");
    TmuxTerminal t(m.run_line("disks", "--events " + m.file("events.txt")));
    t.wait_for_text("KEYECHO disks");
    t.keys({"S-F12"});
    // a label the PC keeps in CP437 shows as it was written
    EXPECT_TRUE(t.wait_for_text("Diskettes of the machine").contains("\xC3\xA4RGER"));  // ä is no letter a to z
    t.keys({"Down", "Enter"});
    Pane refused = t.wait_for_text("refused");
    EXPECT_NE(refused.row(25).find("refused: diskettes/bad/.diskette.toml:1: type"), std::string::npos) << refused.row(25);
    t.keys({"Escape"});
    m.expect_terminal_given_back(t, "orvanpc exit 0");
    EXPECT_EQ(read_file(m.file("events.txt")),
              "insert-refused A: diskettes/bad: diskettes/bad/.diskette.toml:1: type \"2.88M\" is no diskette type "
              "(360K, 720K, 1.2M or 1.44M)\nkey ESC\nexit 0\n");
}

TEST(Terminal, ASmallTerminalGetsAMessageUntilItIsEnlarged) {
    TerminalMachine m;
    TmuxTerminal t(m.run_line("resize"));
    t.wait_for_text("KEYECHO resize");
    t.resize(60, 20);
    // the message's last words: all of it is on the terminal
    Pane small = t.wait_for_text("Ctrl-F10 to quit.");
    EXPECT_TRUE(small.contains("needs a terminal of 80x25"));
    EXPECT_FALSE(small.contains("KEYECHO resize"));
    EXPECT_TRUE(small.contains("this one has 60x20"));
    // wrapped between words
    t.resize(40, 10);
    Pane narrow = t.wait_for([](const Pane& p) { return p.contains("has 40x10") && p.contains("Ctrl-F10 to quit."); });
    const char* lines[] = {"orvanpc: the PC's screen needs a", "terminal of 80x25 characters (80x26 with",
                           "the status line); this one has 40x10.", "Enlarge it, or press Ctrl-F10 to quit."};
    for (int r = 0; r < 4; ++r) EXPECT_EQ(narrow.row(r), lines[r]);
    t.resize(80, 25);
    Pane no_status = t.wait_for_text("KEYECHO resize");
    EXPECT_FALSE(no_status.contains("needs a terminal"));
    EXPECT_FALSE(no_status.contains("C-F10 quit"));
    t.resize(80, 26);
    EXPECT_TRUE(t.wait_for_text("C-F10 quit").contains("KEYECHO resize"));
    t.type("ok");
    EXPECT_EQ(t.wait_for_text("ok").row(1), "ok");
}

TEST(Terminal, QuittingGivesTheTerminalBack) {
    TerminalMachine m;
    TmuxTerminal t(m.run_line("quit"));
    t.wait_for_text("KEYECHO quit");
    t.keys({"C-F10"});
    m.expect_terminal_given_back(t, "orvanpc exit 0");
    EXPECT_TRUE(t.capture().contains("the operator quit"));
    // the machine runs again at once: its programs were ended
    write_file(m.file("keys.txt"), "ESC");
    RunResult r = orvanpc({"run", "--keys", m.file("keys.txt"), "--", "again"}, m.folder());
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(Terminal, ACrashOrASignalGivesTheTerminalBack) {
    struct Case {
        bool to_the_program;  // else to orvanpc itself
        int signal;
        const char* exit_line;
        const char* message;
        bool screen_kept;  // the PC's last screen printed once the terminal is back
    } cases[] = {{true, SIGSEGV, "orvanpc exit 1", "ended by signal 11", true},
                 {false, SIGTERM, "orvanpc exit 1", "orvanpc: interrupted", true},
                 {false, SIGSEGV, "orvanpc exit 139", "orvanpc exit 139", false},
                 {false, SIGQUIT, "orvanpc exit 131", "orvanpc exit 131", false},
                 {false, SIGUSR1, "orvanpc exit 138", "orvanpc exit 138", false},
                 {false, SIGALRM, "orvanpc exit 142", "orvanpc exit 142", false}};
    for (const Case& c : cases) {
        TerminalMachine m;
        TmuxTerminal t(m.run_line("crash"));
        t.wait_for_text("KEYECHO crash");
        std::string program = pid_of_program(m.folder());
        kill(std::stoi(c.to_the_program ? program : parent_of(program)), c.signal);
        m.expect_terminal_given_back(t, c.exit_line);
        EXPECT_TRUE(t.capture().contains(c.message)) << c.message;
        EXPECT_EQ(t.capture().contains("KEYECHO crash"), c.screen_kept) << c.message;
        // the machine's programs do not outlive their run (a zombie waiting for its reaper is gone)
        EXPECT_TRUE(wait_until([&] { return !running(program); })) << program;
    }
}

// `orvanpc demo` makes its installation, then shows on the PC's screen which keys swap diskettes,
// which the status line below it follows; a key starts VERLIFT (here a stand-in put in its place
// meanwhile, which shows that it runs).
TEST(Terminal, TheDemoShowsTheKeysThatSwapDiskettesThenRunsVerlift) {
    TempDir dir;
    std::string demo = dir / "demo";
    TmuxTerminal t("cd " + dir.path() + "\n" + bin_dir() + "/orvanpc demo " + demo + "\necho \"orvanpc exit $?\"\n");
    Pane keys = t.wait_for_text("Strike a key when ready");
    EXPECT_EQ(keys.row(1), " The demo installation: Orvan 2, ready to become Orvan 3");
    EXPECT_TRUE(keys.contains("F11          the next diskette of A:'s stack."));
    auto status = [&](const std::string& text) {
        return t.wait_for([&](const Pane& p) { return p.row(25).find(text) != std::string::npos; }).row(25);
    };
    EXPECT_NE(status("A: OR3CV#1 (1/11)").find("A: OR3CV#1 (1/11)"), std::string::npos);
    t.keys({"F11"});
    EXPECT_NE(status("A: OR3QX#1 (2/11)").find("A: OR3QX#1 (2/11)"), std::string::npos);
    t.keys({"S-F11"});
    EXPECT_NE(status("A: OR3CV#1 (1/11)").find("A: OR3CV#1 (1/11)"), std::string::npos);

    write_file(demo + "/drives/C/VERLIFT.EXE", pc::stub_text("KEYECHO"));
    t.keys({"Enter"});
    t.wait_for_text("KEYECHO");
    t.keys({"Escape"});
    ASSERT_TRUE(t.wait_dead());
    Pane end = t.capture();
    EXPECT_TRUE(end.contains("orvanpc exit 0"));
    EXPECT_NE(t.output().find("The demo installation in " + demo + ":"), std::string::npos);
}
