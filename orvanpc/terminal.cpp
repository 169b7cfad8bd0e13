#include "orvanpc/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <fstream>
#include <sstream>

#include "orvanpc/diskettes.h"
#include "orvanpc/terminal_keys.h"
#include "orvanpc/video.h"
#include "pc/bios/bios.h"
#include "pc/screen_text.h"

#define NCURSES_NOMACROS
#include <ncursesw/curses.h>

namespace orvanpc {

namespace {

constexpr int ROWS = pc::SCREEN_ROWS;
constexpr int COLUMNS = pc::SCREEN_COLUMNS;
constexpr int STATUS_ROW = ROWS;  // the line below the PC's screen
constexpr int64_t REDRAW_INTERVAL_NS = 1'000'000'000 / 60;

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- Giving the terminal back, whatever way orvanpc ends ----

// What a fatal signal's handler needs to put the terminal back as it was: only async-signal-safe
// calls can run there, so the bytes are ready beforehand.
struct Emergency {
    volatile std::sig_atomic_t active = 0;
    int in_fd = -1, out_fd = -1;
    termios saved{};
    char reset[256] = {};
    size_t reset_size = 0;
};
Emergency emergency;

void restore_and_die(int sig) {
    if (emergency.active) {
        tcsetattr(emergency.in_fd, TCSANOW, &emergency.saved);
        (void)!write(emergency.out_fd, emergency.reset, emergency.reset_size);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

// SIGWINCH wakes the run's poll through a pipe; the front-end then reads the new size.
int resize_pipe[2] = {-1, -1};

void on_resize(int) {
    int saved = errno;
    (void)!write(resize_pipe[1], "!", 1);
    errno = saved;
}

// A terminfo string, or "" when the terminal has none.
std::string capability(const char* name) {
    char* s = tigetstr(name);
    return s && s != reinterpret_cast<char*>(-1) ? std::string(s) : std::string();
}

// The process's terminal for the length of a run, in ncurses. The machine's programs keep off
// it: their standard output and error go to a log, shown once the terminal is given back.
class Tty {
public:
    explicit Tty(const std::string& log_path) {
        std::fflush(stdout);
        std::fflush(stderr);
        in_fd_ = fcntl(0, F_DUPFD_CLOEXEC, 3);
        out_fd_ = fcntl(1, F_DUPFD_CLOEXEC, 3);
        for (int fd = 0; fd < 3; ++fd) saved_fds_[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        tcgetattr(in_fd_, &emergency.saved);
        log_fd_ = open(log_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null_fd >= 0) dup2(null_fd, 0), close(null_fd);
        if (log_fd_ >= 0) dup2(log_fd_, 1), dup2(log_fd_, 2);

        // Wide characters need a UTF-8 locale; a terminal that cannot take UTF-8 is rare now.
        std::setlocale(LC_ALL, "");
        if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
        out_ = fdopen(out_fd_, "w");
        in_ = fdopen(in_fd_, "r");
        screen_ = out_ && in_ ? newterm(nullptr, out_, in_) : nullptr;
        if (!screen_) {
            give_back_fds();
            const char* term = std::getenv("TERM");
            throw Failure(EXIT_CANNOT_RUN, std::string("cannot draw on this terminal (TERM=") + (term ? term : "") + ")");
        }
        set_term(screen_);
        raw();  // Ctrl-C, Ctrl-S and Ctrl-Z are keys of the PC
        noecho();
        nonl();
        keypad(stdscr, TRUE);
        define_terminal_keys();
        nodelay(stdscr, TRUE);
        intrflush(stdscr, FALSE);
        idlok(stdscr, TRUE);  // whole-screen scrolls go out as scrolls
        set_escdelay(25);     // Esc is a key of its own, not only the start of a sequence

        cursor_style_ = capability("Ss");
        cursor_style_reset_ = capability("Se");
        can_blink = !capability("blink").empty();
        std::string reset =
            capability("sgr0") + capability("cnorm") + cursor_style_reset_ + capability("rmkx") + capability("rmcup");
        emergency.reset_size = std::min(reset.size(), sizeof emergency.reset);
        std::memcpy(emergency.reset, reset.data(), emergency.reset_size);
        emergency.in_fd = in_fd_;
        emergency.out_fd = out_fd_;
        emergency.active = 1;
        struct sigaction fatal {};
        fatal.sa_handler = restore_and_die;
        fatal.sa_flags = SA_RESETHAND | SA_NODEFER;
        // Every signal that ends a process by default; the run's own handlers take over SIGINT,
        // SIGTERM and SIGHUP once it serves.
        for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS, SIGQUIT, SIGINT, SIGTERM, SIGHUP, SIGPIPE,
                        SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO, SIGPWR})
            sigaction(sig, &fatal, nullptr);
        if (resize_pipe[0] < 0 && pipe2(resize_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            throw Failure(EXIT_CANNOT_RUN, std::string("cannot make a pipe: ") + strerror(errno));
        struct sigaction resize {};
        resize.sa_handler = on_resize;
        sigaction(SIGWINCH, &resize, nullptr);  // in place of ncurses' own, which only a read would see
        the_tty = this;
        static bool registered = false;
        if (!registered) std::atexit([] { if (the_tty) the_tty->give_back(); });
        registered = true;
    }
    ~Tty() { give_back(); }
    Tty(const Tty&) = delete;
    Tty& operator=(const Tty&) = delete;

    // Leaves ncurses, puts the terminal and standard input, output and error back.
    void give_back() {
        if (!screen_) return;
        if (!cursor_style_reset_.empty()) send(cursor_style_reset_);
        endwin();
        delscreen(screen_);
        screen_ = nullptr;
        emergency.active = 0;
        std::fclose(out_);
        std::fclose(in_);
        give_back_fds();
        the_tty = nullptr;
    }

    // What the machine's programs wrote on their standard output and error.
    std::string log_text() {
        if (log_fd_ < 0) return "";
        std::string text;
        char buf[4096];
        ssize_t n;
        lseek(log_fd_, 0, SEEK_SET);
        while ((n = read(log_fd_, buf, sizeof buf)) > 0) text.append(buf, size_t(n));
        return text;
    }

    int input_fd() const { return in_fd_; }

    // Sends bytes past ncurses (after its last update, which it has flushed).
    void send(const std::string& bytes) {
        std::fflush(out_);
        (void)!write(out_fd_, bytes.data(), bytes.size());
    }

    // Sends ncurses' update out, the cursor shown or hidden and shaped: by DECSCUSR where the
    // terminal has it (2 block, 4 underline), else as ncurses' normal or very visible cursor.
    void update(bool cursor_visible, bool underline) {
        int visibility = !cursor_visible ? 0 : cursor_style_.empty() && !underline ? 2 : 1;
        if (visibility != visibility_) curs_set(visibility);
        visibility_ = visibility;
        wnoutrefresh(stdscr);
        doupdate();
        int style = underline ? 4 : 2;
        if (cursor_visible && !cursor_style_.empty() && style != style_) {
            send(tiparm(cursor_style_.c_str(), style));
            style_ = style;
        }
    }

    // The terminal's size, read again after a SIGWINCH.
    void resized() {
        winsize ws{};
        if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) resize_term(ws.ws_row, ws.ws_col);
        clearok(curscr, TRUE);
    }

    bool can_blink = false;

private:
    static inline Tty* the_tty = nullptr;
    SCREEN* screen_ = nullptr;
    FILE* out_ = nullptr;
    FILE* in_ = nullptr;
    int in_fd_ = -1, out_fd_ = -1, log_fd_ = -1;
    int saved_fds_[3] = {-1, -1, -1};
    std::string cursor_style_, cursor_style_reset_;
    int visibility_ = -1, style_ = -1;

    void give_back_fds() {
        for (int fd = 0; fd < 3; ++fd)
            if (saved_fds_[fd] >= 0) dup2(saved_fds_[fd], fd), close(saved_fds_[fd]), saved_fds_[fd] = -1;
    }
};

// ---- Colours ----

// How a PC attribute is drawn on this terminal: 16 colours where it has them (else bold for the
// bright ones), blinking where it blinks (else a bright background, as with the blink bit off).
struct Style {
    attr_t attrs = 0;
    short pair = 0;
    bool blank = false;  // the glyph is in the background's colour: nothing of it shows
};

class Palette {
public:
    Palette(pc::DisplayKind display, bool can_blink) {
        if (has_colors()) {
            start_color();
            fg_count_ = COLORS >= 16 && COLOR_PAIRS >= 16 * 8 ? 16 : 8;
            bg_count_ = fg_count_ == 16 && !can_blink && COLOR_PAIRS >= 16 * 16 ? 16 : 8;
            if (COLOR_PAIRS < fg_count_ * bg_count_) fg_count_ = bg_count_ = 0;
            for (int bg = 0; bg < bg_count_; ++bg)
                for (int fg = 0; fg < fg_count_; ++fg)
                    if (int n = bg * fg_count_ + fg; n > 0) init_pair(short(n), colour(fg), colour(bg));
        }
        for (int a = 0; a < 256; ++a) styles_[size_t(a)] = style(cell_look(uint8_t(a), display), can_blink);
    }

    const Style& operator[](uint8_t attr) const { return styles_[attr]; }

private:
    int fg_count_ = 0, bg_count_ = 0;  // 0: no colours
    Style styles_[256];

    // The terminal's number of a CGA colour (the orders differ: CGA 1 is blue, curses' red).
    short colour(int cga) const {
        static const short base[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                      COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
        return short(base[cga & 7] + (cga & 8 && fg_count_ == 16 ? 8 : 0));
    }

    Style style(const CellLook& look, bool can_blink) const {
        Style s;
        int fg = look.fg, bg = look.bg;
        s.blank = fg == bg;
        if (look.blink) {
            if (can_blink) s.attrs |= A_BLINK;
            else bg |= 8;
        }
        if (look.underline) s.attrs |= A_UNDERLINE;
        if (fg_count_ == 0) {
            // No colours: brightness as bold, light backgrounds as reverse video.
            if (fg & 8) s.attrs |= A_BOLD;
            if (bg != 0) s.attrs |= A_REVERSE;
            return s;
        }
        if (fg_count_ == 8 && (fg & 8)) s.attrs |= A_BOLD;
        if (fg_count_ == 8) fg &= 7;
        if (bg >= bg_count_) bg &= 7;
        int n = bg * fg_count_ + fg;
        // Pair 0 is the terminal's own colours. Black on black shows no glyph: a blank in light
        // grey on black does as well; dark grey without its colour is dimmed light grey.
        if (n == 0) {
            n = 7;
            if (!s.blank) s.attrs = (s.attrs & ~A_BOLD) | A_DIM;
        }
        s.pair = short(n);
        return s;
    }
};

// ---- The front-end ----

// Where an escape sequence that starts at typed[at] (code, function key) ends, the index of its
// last character; `at` when none starts there. Esc [ with parameters and a final character, or
// Esc O and one character, come from a key in one read: a person cannot type them as fast.
size_t unknown_sequence_end(const std::vector<std::pair<int, bool>>& typed, size_t at) {
    auto plain = [&](size_t i) { return i < typed.size() && !typed[i].second; };
    if (!plain(at) || typed[at].first != 27 || !plain(at + 1)) return at;
    if (typed[at + 1].first == 'O') return plain(at + 2) ? at + 2 : at;
    if (typed[at + 1].first != '[') return at;
    for (size_t i = at + 2; plain(i); ++i) {
        int c = typed[i].first;
        if (c >= 0x40 && c <= 0x7E) return i;  // the final character
        if (c < 0x20 || c > 0x3F) return at;   // neither parameter nor intermediate: no sequence
    }
    return at;
}

class TerminalFrontEnd : public FrontEnd {
public:
    TerminalFrontEnd(Tty& tty, Run& run)
        : tty_(tty), run_(run), m_(run.machine), palette_(m_.kernel->display, tty.can_blink) {
        for (int i = 0; i < 256; ++i) {
            wchar_t c = wchar_t(pc::cp437_code_point(uint8_t(i)));
            glyphs_[i] = wcwidth(c) == 1 ? c : L'?';
        }
        watch_fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watch_fd_ >= 0) inotify_add_watch(watch_fd_, (m_.state_dir + "/memory").c_str(), IN_ATTRIB);
        for (const pc::FloppyConfig& f : run.config.floppies) {
            stack_position_[f.letter - 'A'] = -1;
            held(f.letter - 'A', diskette_in(*m_.kernel, f.letter - 'A'));
        }
        layout();
    }
    ~TerminalFrontEnd() override {
        if (watch_fd_ >= 0) close(watch_fd_);
    }

    int wait_key(Run& run) override {
        deliver(run);
        return -1;
    }

    void event(Run&, const std::string& line) override {
        // A tone rings once, however long it lasts.
        if (line == "beep" || line.compare(0, 5, "tone ") == 0) beep();
    }

    void screen_changed(Run&) override {
        pending_ = true;
        if (now_ns() - last_paint_ >= REDRAW_INTERVAL_NS) paint();
    }

    std::vector<int> input_fds() override { return {tty_.input_fd(), resize_pipe[0], watch_fd_}; }

    int timeout_ms() override {
        if (!pending_) return -1;
        int64_t left = last_paint_ + REDRAW_INTERVAL_NS - now_ns();
        return left <= 0 ? 0 : int((left + 999'999) / 1'000'000);
    }

    int input(Run& run) override {
        char buf[256];
        if (read(resize_pipe[0], buf, sizeof buf) > 0) {
            tty_.resized();
            layout();
        }
        if (watch_fd_ >= 0 && read(watch_fd_, buf, sizeof buf) > 0) outside_changes();
        // All that was typed: an Esc that came with a key in one piece is that key with Alt.
        std::vector<std::pair<int, bool>> typed_now;  // code, function key
        wint_t ch;
        int got;
        while ((got = wget_wch(stdscr, &ch)) != ERR) typed_now.push_back({int(ch), got == KEY_CODE_YES});
        bool typed = !typed_now.empty();
        for (size_t i = 0; i < typed_now.size(); ++i) {
            auto [code, function_key] = typed_now[i];
            if (function_key && code == KEY_RESIZE) {
                layout();
                continue;
            }
            // An escape sequence the terminal's entry does not tell is a key the PC has no use
            // for, not an Esc and some text.
            if (size_t end = unknown_sequence_end(typed_now, i); end > i) {
                i = end;
                continue;
            }
            if (!function_key && code == 27 && !menu_.open && i + 1 < typed_now.size() && !typed_now[i + 1].second)
                if (std::optional<pc::ScriptKey> alt = alt_key(typed_now[i + 1].first)) {
                    message_.clear();
                    typed_.push_back(*alt);
                    ++i;
                    continue;
                }
            if (int status = key(run, code, function_key); status >= 0) return status;
        }
        if (typed) {
            deliver(run);
            paint_status();
        }
        if (pending_ && now_ns() - last_paint_ >= REDRAW_INTERVAL_NS) paint();
        return -1;
    }

    int finished(Run& run, int code) override {
        run.out = pc::screen_record(m_.mem, m_.kernel->display);
        run.err = "errorlevel " + std::to_string(code) + "\n";
        return EXIT_RAN;
    }

private:
    Tty& tty_;
    Run& run_;
    pc::Machine& m_;
    Palette palette_;
    wchar_t glyphs_[256];
    uint16_t shadow_[ROWS * COLUMNS] = {};  // what the terminal shows: character | attribute << 8
    bool shadow_valid_ = false;
    bool pending_ = false;  // the screen changed since the last paint
    int64_t last_paint_ = 0;
    bool too_small_ = false, status_shown_ = false;
    std::string status_, message_;
    std::string drives_text_;
    bool drives_known_ = false;
    uint64_t drives_generations_ = 0;
    int watch_fd_ = -1;
    static constexpr size_t TYPED_MAX = 4096;
    std::deque<pc::ScriptKey> typed_;           // typed keys the BIOS buffer had no room for
    int stack_position_[pc::DRIVE_COUNT] = {};  // the last stack diskette each drive held
    std::string known_[pc::DRIVE_COUNT];        // what each floppy drive holds, as last seen
    struct Menu {
        bool open = false;
        std::vector<KnownDiskette> items;  // the first is "no diskette"
        int selected = 0, top = 0;
    } menu_;

    // The size of the terminal decides what is shown: the screen, with the status line when
    // there is room, or a message asking for more room.
    void layout() {
        too_small_ = LINES < ROWS || COLS < COLUMNS;
        status_shown_ = LINES > ROWS;
        shadow_valid_ = false;
        status_.clear();
        werase(stdscr);
        if (too_small_) {
            std::string text = "orvanpc: the PC's screen needs a terminal of 80x25 characters (80x26 with the status line); "
                               "this one has " + std::to_string(COLS) + "x" + std::to_string(LINES) +
                               ". Enlarge it, or press Ctrl-F10 to quit.";
            // Wrapped between words, so that a narrow terminal still reads it.
            size_t width = size_t(std::max(COLS, 1)), at = 0;
            for (int row = 0; at < text.size() && row < LINES; ++row) {
                size_t end = std::min(text.size(), at + width);
                if (size_t blank = text.rfind(' ', end); end < text.size() && blank != std::string::npos && blank > at)
                    end = blank;
                mvwaddnstr(stdscr, row, 0, text.c_str() + at, int(end - at));
                at = text.find_first_not_of(' ', end);
            }
            tty_.update(false, false);
            return;
        }
        if (menu_.open) paint_menu();
        else paint();
    }

    // Draws what changed of video memory since the last paint, the status line and the cursor.
    void paint() {
        pending_ = false;
        last_paint_ = now_ns();
        if (too_small_ || menu_.open) return;
        // Cleared before the memory is read: a change from now on sends a new SCREEN message.
        m_.kernel->screen_pending.store(0);
        uint16_t seg = pc::video_segment(m_.kernel->display);
        const uint8_t* video = m_.mem.ptr(seg, 0);
        for (int i = 0; i < ROWS * COLUMNS; ++i) {
            uint16_t cell = uint16_t(video[i * 2] | video[i * 2 + 1] << 8);
            if (shadow_valid_ && shadow_[i] == cell) continue;
            shadow_[i] = cell;
            put_cell(i / COLUMNS, i % COLUMNS, uint8_t(cell), uint8_t(cell >> 8));
        }
        shadow_valid_ = true;
        paint_status();
    }

    void put_cell(int row, int col, uint8_t ch, uint8_t attr) {
        const Style& s = palette_[attr];
        wchar_t text[2] = {s.blank ? L' ' : glyphs_[ch], 0};
        cchar_t cell;
        setcchar(&cell, text, s.attrs, s.pair, nullptr);
        mvwadd_wch(stdscr, row, col, &cell);
    }

    // The status line (when it changed) and the cursor, then the update goes out.
    void paint_status() {
        if (too_small_) return;
        if (status_shown_) {
            std::string text = message_.empty() ? drives_and_hotkeys() : " " + message_;
            text.resize(size_t(COLUMNS), ' ');
            if (text != status_) {
                status_ = text;
                wattrset(stdscr, A_REVERSE);
                mvwaddnstr(stdscr, STATUS_ROW, 0, text.c_str(), COLUMNS);
                wattrset(stdscr, A_NORMAL);
            }
        }
        CursorShape cursor = cursor_shape(m_.mem, m_.kernel->display);
        bool shown = cursor.visible && !menu_.open;
        if (shown) wmove(stdscr, cursor.row, cursor.col);
        tty_.update(shown, cursor.underline);
    }

    // What the drives hold, then the hotkeys at the right: told in fewer words when the
    // diskettes' names need the room, always at least one blank apart.
    std::string drives_and_hotkeys() {
        static const std::string legends[] = {"F11 next S-F11 prev F12 eject S-F12 menu C-F10 quit ",
                                              "F11 S-F11 F12 S-F12 menu C-F10 quit ", "S-F12 menu C-F10 quit "};
        std::string drives = drives_text();
        size_t shortest = std::size(legends) - 1, chosen = 0;
        while (chosen < shortest && drives.size() >= COLUMNS - legends[chosen].size()) ++chosen;
        drives.resize(COLUMNS - legends[chosen].size() - 1, ' ');
        return drives + " " + legends[chosen];
    }

    // " A: KIT1 (2/3)  B: empty", read again when a drive's generation changes.
    std::string drives_text() {
        uint64_t generations = 0;
        for (const pc::FloppyConfig& f : run_.config.floppies)
            generations = generations * 1000003 + m_.kernel->drives[f.letter - 'A'].generation.load();
        if (drives_known_ && generations == drives_generations_) return drives_text_;
        drives_known_ = true;
        drives_generations_ = generations;
        std::string text;
        for (const pc::FloppyConfig& f : run_.config.floppies) {
            int drive = f.letter - 'A';
            std::string host = diskette_in(*m_.kernel, drive);
            text += std::string(" ") + f.letter + ": ";
            if (host.empty()) {
                text += "empty";
            } else {
                std::string label = diskette_label(host);
                text += label.empty() ? host.substr(host.rfind('/') + 1) : label;
                auto at = std::find(f.stack.begin(), f.stack.end(), host);
                if (at != f.stack.end())
                    text += " (" + std::to_string(at - f.stack.begin() + 1) + "/" + std::to_string(f.stack.size()) + ")";
            }
            text += " ";
        }
        if (run_.config.floppies.empty()) text = " no floppy drive ";
        drives_text_ = text;
        return text;
    }

    // One key of the operator: a hotkey, a key of the menu, or a key for the PC.
    int key(Run& run, int code, bool function_key) {
        message_.clear();
        if (function_key && code == KEY_F(34)) return run.stop(EXIT_RAN, "the operator quit; the machine's programs were ended");
        if (menu_.open) {
            menu_key(code, function_key);
            return -1;
        }
        if (function_key) {
            switch (code) {
            case KEY_F(11): step_stack(0, +1); return -1;
            case KEY_F(23): step_stack(0, -1); return -1;
            case KEY_F(12): insert(0, ""); return -1;
            case KEY_F(24):
            case KEY_F(36): open_menu(); return -1;
            default: break;
            }
        }
        std::optional<pc::ScriptKey> k = pc_key(code, function_key);
        if (!k) return -1;
        if (typed_.size() < TYPED_MAX) typed_.push_back(*k);
        else beep();  // a key too many is lost, as a full keyboard buffer loses it
        return -1;
    }

    // Typed keys go into the BIOS buffer at once while it has room, where a program's peek sees
    // them; the rest wait here in order and follow as the program takes keys, so that a line
    // typed or pasted faster than the program reads loses nothing.
    void deliver(Run& run) {
        while (!typed_.empty() && pc::key_put(typed_.front().key)) {
            run.record_screen("before " + typed_.front().name);
            run.record_event("key " + typed_.front().name);
            typed_.pop_front();
        }
        pc::Key k;
        if (run.waiting_for_key() && pc::key_waiting(k)) run.key_ready();
    }

    const pc::FloppyConfig* floppy(int drive) const {
        for (const pc::FloppyConfig& f : run_.config.floppies)
            if (f.letter - 'A' == drive) return &f;
        return nullptr;
    }

    // The next (+1) or previous (-1) diskette of a drive's stack.
    void step_stack(int drive, int step) {
        const pc::FloppyConfig* f = floppy(drive);
        std::string name = std::string(1, char('A' + drive)) + ":";
        if (!f) return say(name + " is no floppy drive of this machine");
        if (f->stack.empty()) return say(name + " has no stack of diskettes (stack in machine.toml)");
        auto at = std::find(f->stack.begin(), f->stack.end(), diskette_in(*m_.kernel, drive));
        int position = at != f->stack.end() ? int(at - f->stack.begin()) : stack_position_[drive];
        int next = position < 0 ? (step > 0 ? 0 : int(f->stack.size()) - 1) : position + step;
        if (next < 0) return say(name + " holds the first diskette of its stack");
        if (next >= int(f->stack.size())) return say(name + " holds the last diskette of its stack");
        insert(drive, f->stack[size_t(next)]);
    }

    // Puts a diskette into a drive, or takes it out (host ""), as the key script would.
    void insert(int drive, const std::string& host) {
        std::string name = std::string(1, char('A' + drive)) + ":";
        if (!floppy(drive)) return say(name + " is no floppy drive of this machine");
        change_diskette(*m_.kernel, drive, host);
        held(drive, host);
        run_.record_event(host.empty() ? "eject " + name : "insert " + name + " " + shown_path(run_.config, host));
        paint_status();
    }

    // What a drive holds now: remembered, with its place in the drive's stack.
    void held(int drive, const std::string& host) {
        known_[drive] = host;
        const pc::FloppyConfig* f = floppy(drive);
        if (!f) return;
        auto at = std::find(f->stack.begin(), f->stack.end(), host);
        if (at != f->stack.end()) stack_position_[drive] = int(at - f->stack.begin());
    }

    // Diskettes changed by `orvanpc insert` and `eject` of another terminal: recorded as the
    // run's own changes are, and shown.
    void outside_changes() {
        for (const pc::FloppyConfig& f : run_.config.floppies) {
            int drive = f.letter - 'A';
            std::string host = diskette_in(*m_.kernel, drive);
            if (host == known_[drive]) continue;
            held(drive, host);
            std::string name = std::string(1, f.letter) + ":";
            run_.record_event(host.empty() ? "eject " + name : "insert " + name + " " + shown_path(run_.config, host));
        }
        paint_status();
    }

    void say(const std::string& text) {
        message_ = text;
        paint_status();
    }

    void open_menu() {
        if (run_.config.floppies.empty()) return say("this machine has no floppy drive");
        menu_.open = true;
        menu_.items = machine_diskettes(run_.config, *m_.kernel);
        menu_.items.insert(menu_.items.begin(), KnownDiskette{"", "", "(no diskette: eject)"});
        menu_.selected = 0;
        menu_.top = 0;
        paint_menu();
    }

    void close_menu() {
        menu_.open = false;
        werase(stdscr);
        shadow_valid_ = false;
        status_.clear();
        paint();
    }

    void menu_key(int code, bool function_key) {
        int count = int(menu_.items.size());
        int page = std::max(1, menu_rows());
        if (function_key) {
            switch (code) {
            case KEY_UP: menu_.selected = std::max(0, menu_.selected - 1); break;
            case KEY_DOWN: menu_.selected = std::min(count - 1, menu_.selected + 1); break;
            case KEY_PPAGE: menu_.selected = std::max(0, menu_.selected - page); break;
            case KEY_NPAGE: menu_.selected = std::min(count - 1, menu_.selected + page); break;
            case KEY_HOME: menu_.selected = 0; break;
            case KEY_END: menu_.selected = count - 1; break;
            case KEY_ENTER: return choose(0);
            case KEY_F(24):
            case KEY_F(36): return close_menu();
            default: return;
            }
            return paint_menu();
        }
        if (code == 27) return close_menu();
        if (code == '\r' || code == '\n' || code == 'a' || code == 'A') return choose(0);
        if (code == 'b' || code == 'B') return choose(1);
    }

    void choose(int drive) {
        if (!floppy(drive)) return;
        std::string host = menu_.items[size_t(menu_.selected)].host;
        close_menu();
        insert(drive, host);
    }

    int menu_rows() const { return ROWS - 6; }

    // The menu over the PC's screen: one line a diskette, the drive holding it marked.
    void paint_menu() {
        const Style& frame = palette_[0x1F];
        const Style& chosen = palette_[0x70];
        int left = 2, width = COLUMNS - 4, top = 1, rows = menu_rows();
        if (menu_.selected < menu_.top) menu_.top = menu_.selected;
        if (menu_.selected >= menu_.top + rows) menu_.top = menu_.selected - rows + 1;
        auto line = [&](int row, const std::string& text, const Style& s) {
            std::string t = text;
            t.resize(size_t(width), ' ');
            wattr_set(stdscr, s.attrs, s.pair, nullptr);
            mvwaddnstr(stdscr, row, left, t.c_str(), -1);
        };
        bool two = floppy(1) != nullptr;
        line(top, " Diskettes of the machine" + std::string(two ? ": Enter or A into A:, B into B:" : ": Enter into A:") +
                      ", Esc back", frame);
        line(top + 1, "", frame);
        for (int i = 0; i < rows; ++i) {
            int n = menu_.top + i;
            std::string text;
            if (n < int(menu_.items.size())) {
                const KnownDiskette& d = menu_.items[size_t(n)];
                std::string held;
                for (const pc::FloppyConfig& f : run_.config.floppies)
                    if (!d.host.empty() && diskette_in(*m_.kernel, f.letter - 'A') == d.host) held = std::string(1, f.letter) + ":";
                char buf[512];
                std::snprintf(buf, sizeof buf, " %-3s %-11s  %-14s %s", held.c_str(), d.label.c_str(), d.origin.c_str(),
                              d.host.empty() ? "" : shown_path(run_.config, d.host).c_str());
                text = buf;
            }
            line(top + 2 + i, text, n == menu_.selected ? chosen : frame);
        }
        line(top + 2 + rows, "", frame);
        wattrset(stdscr, A_NORMAL);
        status_.clear();
        paint_status();
    }
};

// The screen as it was left, without its blank rows at the bottom.
std::string last_screen(const std::string& record) {
    std::string out = record;
    while (out.size() >= 2 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n') out.pop_back();
    return out == "\n" ? "" : out;
}

}  // namespace

int run_on_terminal(const RunOptions& options) {
    pc::MachineConfig config = pc::load_config(options.dir);
    StateLock lock;
    pc::ProgramStart start;
    pc::Machine& m = boot_for_run(options, config, lock, start);
    Run run(options, config, m);
    int status;
    std::string log;
    {
        Tty tty(m.state_dir + "/programs.log");
        try {
            TerminalFrontEnd front(tty, run);
            status = run.serve(start, front);
        } catch (...) {
            // The screen as the failure left it stays in sight, as at any other end of a run.
            tty.give_back();
            std::fputs(last_screen(pc::screen_record(m.mem, m.kernel->display)).c_str(), stdout);
            std::fflush(stdout);
            std::fputs(tty.log_text().c_str(), stderr);
            throw;
        }
        tty.give_back();
        log = tty.log_text();
    }
    std::fputs(last_screen(run.out).c_str(), stdout);
    std::fflush(stdout);
    std::fputs(log.c_str(), stderr);
    std::fputs(run.err.c_str(), stderr);
    return status;
}

}  // namespace orvanpc
