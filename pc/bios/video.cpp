// The video BIOS (int 10h) on the text screen: 80x25 cells of character and attribute in video
// memory, the cursor in the BIOS data area. Only page 0 is shown; the PC keeps to it.
#include <algorithm>

#include "pc/bios/bios.h"
#include "pc/machine.h"
#include "pc/screen_text.h"

namespace pc {

namespace {

constexpr int ROWS = SCREEN_ROWS;
constexpr int COLUMNS = SCREEN_COLUMNS;
constexpr uint8_t BLANK_ATTRIBUTE = 0x07;

struct Cursor {
    int row = 0, col = 0;
};

Memory& mem() { return machine().mem; }

uint16_t video() { return video_segment(machine().kernel->display); }
bool mono() { return machine().kernel->display == DisplayKind::mono; }

uint16_t cell_offset(int row, int col) { return uint16_t((row * COLUMNS + col) * 2); }

void put_cell(int row, int col, uint8_t ch, uint8_t attr) {
    mem().write8(video(), cell_offset(row, col), ch);
    mem().write8(video(), uint16_t(cell_offset(row, col) + 1), attr);
}
void put_char(int row, int col, uint8_t ch) { mem().write8(video(), cell_offset(row, col), ch); }
uint8_t char_at(int row, int col) { return mem().read8(video(), cell_offset(row, col)); }
uint8_t attr_at(int row, int col) { return mem().read8(video(), uint16_t(cell_offset(row, col) + 1)); }

// Page 0's cursor; the other pages' positions are kept in the data area but never shown.
Cursor cursor(uint8_t page = 0) {
    uint32_t at = bda::CURSOR_POS + uint32_t(page & 7) * 2;
    return {mem().read8(at + 1), mem().read8(at)};
}

void set_cursor(Cursor c, uint8_t page = 0) {
    uint32_t at = bda::CURSOR_POS + uint32_t(page & 7) * 2;
    mem().write8(at, uint8_t(c.col));
    mem().write8(at + 1, uint8_t(c.row));
}

void changed() {
    if (machine().console) machine().console->screen_changed();
}

// Scrolls the window (top, left)..(bottom, right) up (lines > 0) or down (lines < 0); the freed
// lines are blanks in attr. A count of 0, or one as tall as the window, clears it.
void scroll_window(int lines, uint8_t attr, int top, int left, int bottom, int right) {
    bottom = std::min(bottom, ROWS - 1);
    right = std::min(right, COLUMNS - 1);
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    int n = std::abs(lines);
    if (n == 0 || n > height) n = height;
    for (int i = 0; i < height; ++i) {
        // Up: fill from the top so each source row is read before it is overwritten; down: the
        // other way round.
        int row = lines >= 0 ? top + i : bottom - i;
        int from = lines >= 0 ? row + n : row - n;
        for (int col = left; col <= right; ++col) {
            if (from >= top && from <= bottom) put_cell(row, col, char_at(from, col), attr_at(from, col));
            else put_cell(row, col, ' ', attr);
        }
    }
}

// Writes ch (and attr, unless keep_attr) count times from the cursor on, wrapping onto the
// following rows and stopping at the end of the screen; the cursor stays where it is.
void write_repeated(uint8_t ch, uint8_t attr, uint16_t count, bool keep_attr) {
    Cursor c = cursor();
    int cell = c.row * COLUMNS + c.col;
    for (int i = 0; i < count && cell < ROWS * COLUMNS; ++i, ++cell) {
        if (keep_attr) put_char(cell / COLUMNS, cell % COLUMNS, ch);
        else put_cell(cell / COLUMNS, cell % COLUMNS, ch, attr);
    }
}

// A new line at the bottom scrolls the screen; the new row takes the attribute under the cursor.
void line_feed(Cursor& c) {
    if (c.row < ROWS - 1) {
        ++c.row;
        return;
    }
    scroll_window(1, attr_at(c.row, c.col), 0, 0, ROWS - 1, COLUMNS - 1);
}

void set_mode(uint8_t al) {
    uint8_t mode = al & 0x7F;
    bool fits = mono() ? mode == 7 : (mode == 2 || mode == 3);
    if (!fits) return;  // a mode the adapter cannot show: nothing changes, as on the real card
    mem().write8(bda::VIDEO_MODE, mode);
    mem().write16(bda::VIDEO_COLUMNS, COLUMNS);
    mem().write8(bda::ACTIVE_PAGE, 0);
    mem().write8(bda::CURSOR_START, mono() ? 11 : 6);
    mem().write8(bda::CURSOR_END, mono() ? 12 : 7);
    for (uint8_t page = 0; page < 8; ++page) set_cursor({0, 0}, page);
    if (!(al & 0x80)) scroll_window(0, BLANK_ATTRIBUTE, 0, 0, ROWS - 1, COLUMNS - 1);
}

}  // namespace

void tty_out(uint8_t ch) {
    Cursor c = cursor();
    switch (ch) {
    case 0x07: beep(); return;
    case '\r': c.col = 0; break;
    case '\n': line_feed(c); break;
    case 0x08:
        if (c.col > 0) --c.col;
        break;
    default:
        put_char(c.row, c.col, ch);
        if (++c.col == COLUMNS) {
            c.col = 0;
            line_feed(c);
        }
        break;
    }
    set_cursor(c);
    changed();
}

void int10(Regs& r) {
    switch (r.ah()) {
    case 0x00: set_mode(r.al()); break;
    case 0x01:
        mem().write8(bda::CURSOR_START, r.ch());
        mem().write8(bda::CURSOR_END, r.cl());
        break;
    case 0x02:
        set_cursor({std::min<int>(r.dh(), ROWS - 1), std::min<int>(r.dl(), COLUMNS - 1)}, r.bh());
        break;
    case 0x03: {
        Cursor c = cursor(r.bh());
        r.set_dh(uint8_t(c.row));
        r.set_dl(uint8_t(c.col));
        r.set_ch(mem().read8(bda::CURSOR_START));
        r.set_cl(mem().read8(bda::CURSOR_END));
        return;
    }
    case 0x05: return;  // page 0 is the only page shown
    case 0x06:
    case 0x07:
        scroll_window(r.ah() == 0x06 ? r.al() : -int(r.al()), r.bh(), r.ch(), r.cl(), r.dh(), r.dl());
        break;
    case 0x08: {
        Cursor c = cursor();
        r.set_al(char_at(c.row, c.col));
        r.set_ah(attr_at(c.row, c.col));
        return;
    }
    case 0x09: write_repeated(r.al(), r.bl(), r.cx, false); break;
    case 0x0A: write_repeated(r.al(), 0, r.cx, true); break;
    case 0x0E: tty_out(r.al()); return;
    case 0x0F:
        r.set_ah(COLUMNS);
        r.set_al(mem().read8(bda::VIDEO_MODE));
        r.set_bh(0);
        return;
    default: return;  // palette, fonts, graphics: a text screen has none
    }
    changed();
}

}  // namespace pc
