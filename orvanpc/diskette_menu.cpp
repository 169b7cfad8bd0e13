/*
 * Changes the diskettes in the running machine's floppy drives and draws the menu to pick one
 * from. FloppyDrives goes through a drive's stack, inserts or ejects, notices changes made from
 * outside and records them as events; for each drive it remembers the host path last seen, which
 * tells a new diskette from one already recorded. DisketteMenu changes no drive: its key method
 * gives an Answer with the drive and host path, and the caller has to act on it. In both, drive 0
 * is A: and an empty host path means no diskette.
 */
#include "orvanpc/diskette_menu.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#define NCURSES_NOMACROS
#include <ncursesw/curses.h>

namespace orvanpc {

namespace {

// Gives a pointer into the configuration, or null when the machine has no such drive; callers use
// the null as their test for the drive.
const pc::FloppyConfig* floppy(const pc::MachineConfig& config, int drive) {
    for (const pc::FloppyConfig& f : config.floppies)
        if (f.letter - 'A' == drive) return &f;
    return nullptr;
}

std::string drive_name(int drive) { return std::string(1, char('A' + drive)) + ":"; }

}  // namespace

// ---- The drives ----

FloppyDrives::FloppyDrives(Run& run) : run_(run) {
    // Non-blocking, so that outside_changes can ask at any time without waiting. When inotify is
    // not to be had, the descriptor is negative and outside changes simply go unnoticed.
    watch_fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_fd_ >= 0) inotify_add_watch(watch_fd_, (run_.machine.state_dir + "/memory").c_str(), IN_ATTRIB);
    for (const pc::FloppyConfig& f : run_.config.floppies) {
        // -1 stands for no known place in the stack. It must be set before held, which puts in the
        // real place if the diskette is in the stack.
        stack_position_[f.letter - 'A'] = -1;
        // Remembered but not recorded: what is in the drives at the start is no event.
        held(f.letter - 'A', diskette_in(*run_.machine.kernel, f.letter - 'A'));
    }
}

FloppyDrives::~FloppyDrives() {
    if (watch_fd_ >= 0) close(watch_fd_);
}

// Gives an empty string when the diskette was changed, otherwise the reason it was not, for the
// operator.
std::string FloppyDrives::step(int drive, int step) {
    const pc::FloppyConfig* f = floppy(run_.config, drive);
    std::string name = drive_name(drive);
    if (!f) return name + " is no floppy drive of this machine";
    if (f->stack.empty()) return name + " has no stack of diskettes (stack in machine.toml)";
    // What the drive holds now decides the place; with a diskette from outside the stack, or none,
    // the remembered place serves.
    auto at = std::find(f->stack.begin(), f->stack.end(), diskette_in(*run_.machine.kernel, drive));
    int position = at != f->stack.end() ? int(at - f->stack.begin()) : stack_position_[drive];
    // Without a place, a step forward starts at the first diskette and a step back at the last: in
    // a stack of 5 these are 0 and 4. From place 2 a step of 1 gives 3. The ends do not wrap
    // round.
    int next = position < 0 ? (step > 0 ? 0 : int(f->stack.size()) - 1) : position + step;
    if (next < 0) return name + " holds the first diskette of its stack";
    if (next >= int(f->stack.size())) return name + " holds the last diskette of its stack";
    return insert(drive, f->stack[size_t(next)]);
}

std::string FloppyDrives::insert(int drive, const std::string& host) {
    if (!floppy(run_.config, drive)) return drive_name(drive) + " is no floppy drive of this machine";
    // Ejecting needs no check, so an empty path skips it. A refusal is recorded too and leaves the
    // drive as it was.
    if (std::string why = host.empty() ? "" : refused_diskette(host, run_.machine.state_dir); !why.empty()) {
        run_.record_event("insert-refused " + drive_name(drive) + " " + shown_path(run_.config, host) + ": " + why);
        return "refused: " + why;
    }
    change_diskette(*run_.machine.kernel, drive, host);
    // Remembered at once, so that outside_changes finds nothing new when this change sets off the
    // watch and does not record it a second time.
    held(drive, host);
    record(drive, host);
    return "";
}

bool FloppyDrives::outside_changes() {
    char buf[256];
    // The events serve only as a signal and their content is not looked at. Any left unread bring
    // the next call here again.
    if (watch_fd_ < 0 || read(watch_fd_, buf, sizeof buf) <= 0) return false;
    for (const pc::FloppyConfig& f : run_.config.floppies) {
        int drive = f.letter - 'A';
        std::string host = diskette_in(*run_.machine.kernel, drive);
        // A drive holding what is already known is passed over, but the result is still true: it
        // says that something was signalled, not that a diskette changed.
        if (host == known_[drive]) continue;
        held(drive, host);
        record(drive, host);
    }
    return true;
}

std::string FloppyDrives::status_text() {
    const pc::Kernel& kernel = *run_.machine.kernel;
    uint64_t generations = 0;
    // Folds the drives' change counters into one number in which their order matters: 2 and 1 give
    // 2000007, 1 and 2 give 1000005. They are read before the diskettes, so a change in between
    // only makes the next call build the text again.
    for (const pc::FloppyConfig& f : run_.config.floppies)
        generations = generations * 1000003 + kernel.drives[f.letter - 'A'].generation.load();
    // Spares looking up the labels at each call. The flag is needed because the sum may be 0 from
    // the start.
    if (text_known_ && generations == text_generations_) return text_;
    text_known_ = true;
    text_generations_ = generations;
    std::string text;
    for (const pc::FloppyConfig& f : run_.config.floppies) {
        std::string host = diskette_in(kernel, f.letter - 'A');
        text += std::string(" ") + f.letter + ": ";
        if (host.empty()) {
            text += "empty";
        } else {
            std::string label = diskette_label(host);
            // Without a label the last part of the path is shown: "/d/QX1.img" gives "QX1.img". A
            // path without a slash is shown whole, as npos + 1 is 0.
            text += label.empty() ? host.substr(host.rfind('/') + 1) : label;
            auto at = std::find(f.stack.begin(), f.stack.end(), host);
            if (at != f.stack.end())
                text += " (" + std::to_string(at - f.stack.begin() + 1) + "/" + std::to_string(f.stack.size()) + ")";
        }
        text += " ";
    }
    if (run_.config.floppies.empty()) text = " no floppy drive ";
    text_ = text;
    return text;
}

// What a drive holds now: remembered, with its place in the drive's stack.
void FloppyDrives::held(int drive, const std::string& host) {
    known_[drive] = host;
    const pc::FloppyConfig* f = floppy(run_.config, drive);
    if (!f) return;
    auto at = std::find(f->stack.begin(), f->stack.end(), host);
    // An eject or a diskette from elsewhere leaves the old place, so stepping goes on from there:
    // after ejecting the third diskette, a step forward inserts the fourth.
    if (at != f->stack.end()) stack_position_[drive] = int(at - f->stack.begin());
}

void FloppyDrives::record(int drive, const std::string& host) {
    std::string name = drive_name(drive);
    run_.record_event(host.empty() ? "eject " + name : "insert " + name + " " + shown_path(run_.config, host));
}

// ---- The menu ----

bool DisketteMenu::open() {
    if (run_.config.floppies.empty()) return false;
    open_ = true;
    items_ = machine_diskettes(run_.config, *run_.machine.kernel);
    // The row for ejecting has an empty host path, which insert takes as an eject. It also keeps
    // the list from being empty, so row 0 can always be selected.
    items_.insert(items_.begin(), KnownDiskette{"", "", "(no diskette: eject)"});
    selected_ = 0;
    top_ = 0;
    return true;
}

DisketteMenu::Answer DisketteMenu::key(int code, bool function_key) {
    int count = int(items_.size());
    int page = std::max(1, ROWS_SHOWN);
    // Curses numbers its keys in the same range as characters: KEY_UP is 259, which is also the
    // letter U+0103. The flag keeps typed text from moving the selection.
    if (function_key) {
        switch (code) {
        case KEY_UP: selected_ = std::max(0, selected_ - 1); break;
        case KEY_DOWN: selected_ = std::min(count - 1, selected_ + 1); break;
        case KEY_PPAGE: selected_ = std::max(0, selected_ - page); break;
        case KEY_NPAGE: selected_ = std::min(count - 1, selected_ + page); break;
        case KEY_HOME: selected_ = 0; break;
        case KEY_END: selected_ = count - 1; break;
        case KEY_ENTER: return choose(0);
        case KEY_F(24):
        case KEY_F(36): return {Answer::BACK};
        default: return {};
        }
        return {Answer::MOVED};
    }
    if (code == 27) return {Answer::BACK};
    if (code == '\r' || code == '\n' || code == 'a' || code == 'A') return choose(0);
    if (code == 'b' || code == 'B') return choose(1);
    return {};
}

DisketteMenu::Answer DisketteMenu::choose(int drive) const {
    // A key for a drive the machine lacks, such as B with only A: there, gives the same empty
    // answer as an unknown key.
    if (!floppy(run_.config, drive)) return {};
    return {Answer::CHOSEN, drive, items_[size_t(selected_)].host};
}

void DisketteMenu::draw(TerminalScreen& screen) {
    const uint8_t frame = 0x1F, chosen = 0x70;
    int left = 2, width = TerminalScreen::COLUMNS - 4, top = 1;
    // Scrolls just far enough to show the selection: with 10 rows shown, top 0 and row 12
    // selected, top becomes 3 and the rows 3 to 12 are drawn.
    if (selected_ < top_) top_ = selected_;
    if (selected_ >= top_ + ROWS_SHOWN) top_ = selected_ - ROWS_SHOWN + 1;
    bool two = floppy(run_.config, 1) != nullptr;
    screen.draw_text(top, left, width,
                     " Diskettes of the machine" + std::string(two ? ": Enter or A into A:, B into B:" : ": Enter into A:") +
                         ", Esc back",
                     frame);
    screen.draw_text(top + 1, left, width, "", frame);
    // Rows beyond the end of the list are drawn blank, so the box keeps its size and covers what
    // was there.
    for (int i = 0; i < ROWS_SHOWN; ++i) {
        int n = top_ + i;
        std::string text;
        if (n < int(items_.size())) {
            const KnownDiskette& d = items_[size_t(n)];
            std::string held;
            // Asked anew at each drawing, so the mark follows changes made while the menu is open.
            for (const pc::FloppyConfig& f : run_.config.floppies)
                if (!d.host.empty() && diskette_in(*run_.machine.kernel, f.letter - 'A') == d.host)
                    held = drive_name(f.letter - 'A');
            char buf[512];
            // Cut to the buffer's size if the path is very long.
            std::snprintf(buf, sizeof buf, " %-3s %-11s  %-14s %s", held.c_str(), d.label.c_str(), d.origin.c_str(),
                          d.host.empty() ? "" : shown_path(run_.config, d.host).c_str());
            text = buf;
        }
        screen.draw_text(top + 2 + i, left, width, text, n == selected_ ? chosen : frame);
    }
    screen.draw_text(top + 2 + ROWS_SHOWN, left, width, "", frame);
}

}  // namespace orvanpc
