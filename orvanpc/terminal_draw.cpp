#include "orvanpc/terminal_draw.h"

#include <algorithm>
#include <cwchar>
#include <type_traits>

#define NCURSES_NOMACROS
#include <ncursesw/curses.h>

namespace orvanpc {

static_assert(std::is_same_v<attr_t, unsigned>, "Style::attrs holds curses' attributes");

namespace {

constexpr int STATUS_ROW = TerminalScreen::ROWS;  // the line below the PC's screen

// The terminal's colours as the attributes use them: the colour pairs, made on construction.
class Palette {
public:
    explicit Palette(bool can_blink) {
        if (!has_colors()) return;
        start_color();
        fg_count_ = COLORS >= 16 && COLOR_PAIRS >= 16 * 8 ? 16 : 8;
        bg_count_ = fg_count_ == 16 && !can_blink && COLOR_PAIRS >= 16 * 16 ? 16 : 8;
        if (COLOR_PAIRS < fg_count_ * bg_count_) fg_count_ = bg_count_ = 0;
        for (int bg = 0; bg < bg_count_; ++bg)
            for (int fg = 0; fg < fg_count_; ++fg)
                if (int n = bg * fg_count_ + fg; n > 0) init_pair(short(n), colour(fg), colour(bg));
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

private:
    int fg_count_ = 0, bg_count_ = 0;  // 0: no colours

    // The terminal's number of a CGA colour (the orders differ: CGA 1 is blue, curses' red).
    short colour(int cga) const {
        static const short base[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                      COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
        return short(base[cga & 7] + (cga & 8 && fg_count_ == 16 ? 8 : 0));
    }
};

}  // namespace

TerminalScreen::TerminalScreen(Tty& tty, pc::Machine& m)
    : tty_(tty), m_(m), cursor_style_(terminal_capability("Ss")) {
    bool can_blink = !terminal_capability("blink").empty();
    Palette palette(can_blink);
    for (int a = 0; a < 256; ++a) styles_[a] = palette.style(cell_look(uint8_t(a), m_.kernel->display), can_blink);
    for (int i = 0; i < 256; ++i) {
        wchar_t c = wchar_t(pc::cp437_code_point(uint8_t(i)));
        glyphs_[i] = wcwidth(c) == 1 ? c : L'?';
    }
}

bool TerminalScreen::layout() {
    too_small_ = LINES < ROWS || COLS < COLUMNS;
    status_shown_ = LINES > ROWS;
    clear();
    if (!too_small_) return true;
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
    send_update(false, false);
    return false;
}

void TerminalScreen::clear() {
    shadow_valid_ = false;
    forget_status();
    werase(stdscr);
}

void TerminalScreen::draw_video() {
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
}

void TerminalScreen::put_cell(int row, int col, uint8_t ch, uint8_t attr) {
    const Style& s = styles_[attr];
    wchar_t text[2] = {s.blank ? L' ' : glyphs_[ch], 0};
    cchar_t cell;
    setcchar(&cell, text, s.attrs, s.pair, nullptr);
    mvwadd_wch(stdscr, row, col, &cell);
}

void TerminalScreen::draw_status(const std::string& text) {
    if (!status_shown_) return;
    std::string line = text;
    line.resize(size_t(COLUMNS), ' ');
    if (line == status_) return;
    status_ = line;
    wattrset(stdscr, A_REVERSE);
    mvwaddnstr(stdscr, STATUS_ROW, 0, line.c_str(), COLUMNS);
    wattrset(stdscr, A_NORMAL);
}

void TerminalScreen::draw_text(int row, int col, int width, const std::string& text, uint8_t attr) {
    std::string line = text;
    line.resize(size_t(width), ' ');
    const Style& s = styles_[attr];
    wattr_set(stdscr, s.attrs, s.pair, nullptr);
    mvwaddnstr(stdscr, row, col, line.c_str(), -1);
    wattrset(stdscr, A_NORMAL);
}

void TerminalScreen::update(bool cursor_allowed) {
    CursorShape cursor = cursor_shape(m_.mem, m_.kernel->display);
    bool shown = cursor.visible && cursor_allowed;
    if (shown) wmove(stdscr, cursor.row, cursor.col);
    send_update(shown, cursor.underline);
}

// Sends ncurses' update out, the cursor shown or hidden and shaped: by DECSCUSR where the
// terminal has it (2 block, 4 underline), else as ncurses' normal or very visible cursor.
void TerminalScreen::send_update(bool cursor_visible, bool underline) {
    int visibility = !cursor_visible ? 0 : cursor_style_.empty() && !underline ? 2 : 1;
    if (visibility != visibility_) curs_set(visibility);
    visibility_ = visibility;
    wnoutrefresh(stdscr);
    doupdate();
    int style = underline ? 4 : 2;
    if (cursor_visible && !cursor_style_.empty() && style != style_) {
        tty_.send(tiparm(cursor_style_.c_str(), style));
        style_ = style;
    }
}

}  // namespace orvanpc
