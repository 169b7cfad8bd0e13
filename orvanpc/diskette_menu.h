// The floppy drives of an interactive run as the operator changes them: a hotkey's step through
// a drive's stack or eject, a diskette chosen from the menu of the machine's diskettes, and what
// `orvanpc insert` and `eject` change from another terminal. Every change is recorded as a key
// script's is.
#pragma once
#include <string>
#include <vector>

#include "orvanpc/diskettes.h"
#include "orvanpc/run.h"
#include "orvanpc/terminal_draw.h"

namespace orvanpc {

class FloppyDrives {
public:
    explicit FloppyDrives(Run& run);
    ~FloppyDrives();
    FloppyDrives(const FloppyDrives&) = delete;
    FloppyDrives& operator=(const FloppyDrives&) = delete;

    // The next (+1) or previous (-1) diskette of a drive's stack. Each change returns what stood
    // in its way, "" when it was made.
    std::string step(int drive, int step);
    // Puts a diskette into a drive, or takes it out (host ""), as the key script would.
    std::string insert(int drive, const std::string& host);

    // Readable when a drive may have been changed from outside (the machine's state file
    // touched); outside_changes then records what changed, and is false when nothing told it.
    int outside_fd() const { return watch_fd_; }
    bool outside_changes();

    // What the drives hold, for the status line: " A: KIT1 (2/3)  B: empty".
    std::string status_text();

private:
    Run& run_;
    int watch_fd_ = -1;
    int stack_position_[pc::DRIVE_COUNT] = {};  // the last stack diskette each drive held
    std::string known_[pc::DRIVE_COUNT];        // what each floppy drive holds, as last seen
    std::string text_;                          // status_text(), read again when a drive's generation changes
    bool text_known_ = false;
    uint64_t text_generations_ = 0;

    void held(int drive, const std::string& host);
    void record(int drive, const std::string& host);
};

// The menu of the machine's diskettes over the PC's screen: one line a diskette, the drive
// holding it marked; the selected one goes into A: or B:.
class DisketteMenu {
public:
    explicit DisketteMenu(const Run& run) : run_(run) {}

    bool is_open() const { return open_; }
    // Opens it with the machine's diskettes as they are now; false when it has no floppy drive.
    bool open();
    void close() { open_ = false; }

    // What a key does in the open menu.
    struct Answer {
        enum What { NOTHING, MOVED, BACK, CHOSEN } what = NOTHING;
        int drive = 0;     // CHOSEN: the drive the selected diskette goes into
        std::string host;  // CHOSEN: that diskette, "" to take the drive's out
    };
    Answer key(int code, bool function_key);

    void draw(TerminalScreen& screen);

private:
    static constexpr int ROWS_SHOWN = TerminalScreen::ROWS - 6;  // lines of diskettes at a time
    const Run& run_;
    bool open_ = false;
    std::vector<KnownDiskette> items_;  // the first is "no diskette"
    int selected_ = 0, top_ = 0;

    Answer choose(int drive) const;
};

}  // namespace orvanpc
