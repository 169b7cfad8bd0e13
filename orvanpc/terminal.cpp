#include "orvanpc/terminal.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "orvanpc/diskette_menu.h"
#include "orvanpc/terminal_draw.h"
#include "orvanpc/terminal_keys.h"
#include "orvanpc/tty.h"
#include "pc/bios/bios.h"
#include "pc/screen_text.h"

#define NCURSES_NOMACROS
#include <ncursesw/curses.h>

namespace orvanpc {

namespace {

constexpr int64_t REDRAW_INTERVAL_NS = 1'000'000'000 / 60;

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One run shown on the terminal: the operator's keys go to the PC or are hotkeys, the screen is
// redrawn at most 60 times a second, and the status line tells what the drives hold.
class TerminalSession : public FrontEnd {
public:
    TerminalSession(Tty& tty, Run& run)
        : tty_(tty), run_(run), screen_(tty, run.machine), floppies_(run), menu_(run) {
        layout();
    }

    int wait_key() override {
        deliver();
        return -1;
    }

    void event(const std::string& line) override {
        // A tone rings once, however long it lasts.
        if (line == "beep" || line.compare(0, 5, "tone ") == 0) beep();
    }

    void screen_changed() override {
        pending_ = true;
        if (now_ns() - last_paint_ >= REDRAW_INTERVAL_NS) paint();
    }

    std::vector<int> input_fds() override { return {tty_.input_fd(), tty_.resize_fd(), floppies_.outside_fd()}; }

    int timeout_ms() override {
        if (!pending_) return -1;
        int64_t left = last_paint_ + REDRAW_INTERVAL_NS - now_ns();
        return left <= 0 ? 0 : int((left + 999'999) / 1'000'000);
    }

    int input() override {
        if (tty_.resized()) layout();
        if (floppies_.outside_changes()) paint_status();
        // All that was typed: an Esc that came with a key in one piece is that key with Alt.
        std::vector<TypedCode> typed;
        wint_t ch;
        int got;
        while ((got = wget_wch(stdscr, &ch)) != ERR) typed.push_back({int(ch), got == KEY_CODE_YES});
        for (size_t i = 0; i < typed.size(); ++i) {
            auto [code, function_key] = typed[i];
            if (function_key && code == KEY_RESIZE) {
                layout();
                continue;
            }
            if (size_t end = unknown_sequence_end(typed, i); end > i) {
                i = end;
                continue;
            }
            if (!function_key && code == 27 && !menu_.is_open() && i + 1 < typed.size() && !typed[i + 1].function_key)
                if (std::optional<pc::ScriptKey> alt = alt_key(typed[i + 1].code)) {
                    message_.clear();
                    typed_.push_back(*alt);
                    ++i;
                    continue;
                }
            if (int status = key(code, function_key); status >= 0) return status;
        }
        if (!typed.empty()) {
            deliver();
            paint_status();
        }
        if (pending_ && now_ns() - last_paint_ >= REDRAW_INTERVAL_NS) paint();
        return -1;
    }

    int finished(int code) override {
        run_.out = pc::screen_record(run_.machine.mem, run_.machine.kernel->display);
        run_.err = "errorlevel " + std::to_string(code) + "\n";
        return EXIT_RAN;
    }

private:
    Tty& tty_;
    Run& run_;
    TerminalScreen screen_;
    FloppyDrives floppies_;
    DisketteMenu menu_;
    bool pending_ = false;  // the screen changed since the last paint
    int64_t last_paint_ = 0;
    std::string message_;  // shown in the status line in place of the drives until the next key
    static constexpr size_t TYPED_MAX = 4096;
    std::deque<pc::ScriptKey> typed_;  // typed keys the BIOS buffer had no room for

    // The size of the terminal decides what is shown: the screen, with the status line when
    // there is room, or a message asking for more room.
    void layout() {
        if (!screen_.layout()) return;
        if (menu_.is_open()) paint_menu();
        else paint();
    }

    // Draws what changed of video memory since the last paint, the status line and the cursor.
    void paint() {
        pending_ = false;
        last_paint_ = now_ns();
        if (screen_.too_small() || menu_.is_open()) return;
        screen_.draw_video();
        paint_status();
    }

    // The status line (when it changed) and the cursor, then the update goes out.
    void paint_status() {
        if (screen_.too_small()) return;
        if (screen_.has_status_line()) screen_.draw_status(message_.empty() ? drives_and_hotkeys() : " " + message_);
        screen_.update(!menu_.is_open());
    }

    // What the drives hold, then the hotkeys at the right: told in fewer words when the
    // diskettes' names need the room, always at least one blank apart.
    std::string drives_and_hotkeys() {
        static const std::string legends[] = {"F11 next S-F11 prev F12 eject S-F12 menu C-F10 quit ",
                                              "F11 S-F11 F12 S-F12 menu C-F10 quit ", "S-F12 menu C-F10 quit "};
        constexpr size_t COLUMNS = TerminalScreen::COLUMNS;
        std::string drives = floppies_.status_text();
        size_t shortest = std::size(legends) - 1, chosen = 0;
        while (chosen < shortest && drives.size() >= COLUMNS - legends[chosen].size()) ++chosen;
        drives.resize(COLUMNS - legends[chosen].size() - 1, ' ');
        return drives + " " + legends[chosen];
    }

    void say(const std::string& text) {
        message_ = text;
        paint_status();
    }

    // One key of the operator: a hotkey, a key of the menu, or a key for the PC.
    int key(int code, bool function_key) {
        message_.clear();
        if (function_key && code == KEY_F(34)) return run_.stop(EXIT_RAN, "the operator quit; the machine's programs were ended");
        if (menu_.is_open()) {
            menu_key(code, function_key);
            return -1;
        }
        if (function_key) {
            switch (code) {
            case KEY_F(11): say(floppies_.step(0, +1)); return -1;
            case KEY_F(23): say(floppies_.step(0, -1)); return -1;
            case KEY_F(12): say(floppies_.insert(0, "")); return -1;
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
    void deliver() {
        while (!typed_.empty() && pc::key_put(typed_.front().key)) {
            run_.record_screen("before " + typed_.front().name);
            run_.record_event("key " + typed_.front().name);
            typed_.pop_front();
        }
        pc::Key k;
        if (run_.waiting_for_key() && pc::key_waiting(k)) run_.key_ready();
    }

    void open_menu() {
        if (!menu_.open()) return say("this machine has no floppy drive");
        paint_menu();
    }

    void close_menu() {
        menu_.close();
        screen_.clear();
        paint();
    }

    void menu_key(int code, bool function_key) {
        DisketteMenu::Answer answer = menu_.key(code, function_key);
        switch (answer.what) {
        case DisketteMenu::Answer::MOVED: return paint_menu();
        case DisketteMenu::Answer::BACK: return close_menu();
        case DisketteMenu::Answer::CHOSEN: close_menu(); return say(floppies_.insert(answer.drive, answer.host));
        case DisketteMenu::Answer::NOTHING: return;
        }
    }

    void paint_menu() {
        menu_.draw(screen_);
        screen_.forget_status();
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
    StateLock lock;
    pc::MachineConfig config = config_for_run(options, lock);
    pc::ProgramStart start;
    pc::Machine& m = boot_for_run(options, config, lock, start);
    Run run(options, config, m, lock);
    int status;
    std::string log;
    {
        Tty tty(m.state_dir + "/programs.log");
        try {
            TerminalSession session(tty, run);
            status = run.serve(start, session);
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
