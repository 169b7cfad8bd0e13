// The PC's screen drawn on the terminal with ncurses: each attribute in the terminal's colours,
// each character as its CP437 glyph, only the cells that changed sent, the status line below the
// screen, and the cursor where and as the BIOS has it.
#pragma once
#include <cstdint>
#include <string>

#include "orvanpc/tty.h"
#include "orvanpc/video.h"
#include "pc/machine.h"
#include "pc/screen_text.h"

namespace orvanpc {

// How a PC attribute is drawn on this terminal: 16 colours where it has them (else bold for the
// bright ones), blinking where it blinks (else a bright background, as with the blink bit off).
struct Style {
    unsigned attrs = 0;  // curses' attributes (attr_t)
    short pair = 0;
    bool blank = false;  // the glyph is in the background's colour: nothing of it shows
};

// What the terminal shows of the PC: its screen, the status line below it when there is room,
// and its cursor; or, on a terminal too small for it, a message asking for more room.
class TerminalScreen {
public:
    static constexpr int ROWS = pc::SCREEN_ROWS, COLUMNS = pc::SCREEN_COLUMNS;

    TerminalScreen(Tty& tty, pc::Machine& m);

    // Takes the terminal's size and clears it; false when it is too small for the PC's screen,
    // which it then tells in place of the screen.
    bool layout();
    bool too_small() const { return too_small_; }
    bool has_status_line() const { return status_shown_; }
    // Clears the terminal and forgets what it showed: the next draws send every cell.
    void clear();

    // The cells of video memory that changed since the last draw.
    void draw_video();
    // The status line (when it has one), when its text changed.
    void draw_status(const std::string& text);
    // Forgets the status line shown: the next draw_status writes it again, and ncurses' cursor
    // rests after it while hidden.
    void forget_status() { status_.clear(); }
    // Text at row and col in the look of a PC attribute, filled with blanks to width.
    void draw_text(int row, int col, int width, const std::string& text, uint8_t attr);
    // Sends the update out, with the cursor where the BIOS has it, or hidden.
    void update(bool cursor_allowed);

private:
    Tty& tty_;
    pc::Machine& m_;
    Style styles_[256];  // by attribute
    wchar_t glyphs_[256];
    uint16_t shadow_[ROWS * COLUMNS] = {};  // what the terminal shows: character | attribute << 8
    bool shadow_valid_ = false;
    bool too_small_ = false, status_shown_ = false;
    std::string status_;  // the status line the terminal shows
    std::string cursor_style_;  // DECSCUSR, when the terminal has it
    int visibility_ = -1, style_ = -1;  // the cursor's, as last sent

    void put_cell(int row, int col, uint8_t ch, uint8_t attr);
    void send_update(bool cursor_visible, bool underline);
};

}  // namespace orvanpc
