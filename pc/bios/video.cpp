// The video BIOS (int 10h) on the text screen: 80x25 cells of character and attribute in video
// memory, the cursor in the BIOS data area. Only page 0 is shown; the PC keeps to it.
//
// Video memory is one piece of the PC's memory, a row 160 bytes of it: a scroll moves whole rows
// at once, and a run of teletype output writes its characters straight into their cells.
#include <algorithm>
#include <bit>
#include <cstring>

#include "pc/bios/bios.h"
#include "pc/machine.h"
#include "pc/screen_text.h"

namespace pc {

namespace {

constexpr int ROWS = SCREEN_ROWS;
constexpr int COLUMNS = SCREEN_COLUMNS;
constexpr size_t ROW_BYTES = size_t(COLUMNS) * 2;
constexpr uint8_t BLANK_ATTRIBUTE = 0x07;

struct Cursor {
    int row = 0, col = 0;
};

Memory& mem() { return machine().mem; }

bool mono() { return machine().kernel->display == DisplayKind::mono; }

// The screen's cells, row after row: character, attribute, character, ...
uint8_t* cells() { return mem().ptr(video_segment(machine().kernel->display), 0); }
uint8_t* cell(int row, int col) { return cells() + (size_t(row) * COLUMNS + size_t(col)) * 2; }

// n blank cells in attr from p on.
void blank(uint8_t* p, size_t n, uint8_t attr) {
    uint64_t four = (uint64_t(attr) << 8 | ' ') * 0x0001000100010001ull;
    uint8_t* end = p + 2 * n;
    for (; end - p >= 8; p += 8) std::memcpy(p, &four, 8);
    for (; p != end; p += 2) p[0] = ' ', p[1] = attr;
}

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
    size_t width = size_t(right - left + 1);
    int kept = height - n;
    bool up = lines >= 0;
    if (width == size_t(COLUMNS)) {
        // Whole rows lie one after the other: the rows that stay move as one block.
        if (kept > 0) std::memmove(cell(up ? top : top + n, 0), cell(up ? top + n : top, 0), size_t(kept) * ROW_BYTES);
    } else {
        // Up: from the top, so that each row is read before it is overwritten; down: from the bottom.
        for (int i = 0; i < kept; ++i) {
            int row = up ? top + i : bottom - i;
            std::memmove(cell(row, left), cell(up ? row + n : row - n, left), width * 2);
        }
    }
    for (int i = 0; i < n; ++i) blank(cell(up ? bottom - i : top + i, left), width, attr);
}

// The screen a run of teletype output writes on. Its first scroll moves the rows of video memory;
// a run that scrolls again goes on in a copy of the screen whose rows turn round a ring, so that
// no scroll moves a row, and the copy goes back into video memory once, at the end of the run.
class TeletypeScreen {
public:
    uint8_t* row(int r) {
        return ring_ ? ring_copy_ + size_t((top_ + r) % ROWS) * ROW_BYTES : video_ + size_t(r) * ROW_BYTES;
    }

    // The screen up one line; the new bottom row is blank in attr.
    void scroll(uint8_t attr) {
        if (scrolls_++ == 0) {
            std::memmove(video_, video_ + ROW_BYTES, (ROWS - 1) * ROW_BYTES);
        } else {
            if (!ring_) std::memcpy(ring_copy_, video_, sizeof ring_copy_), ring_ = true;
            top_ = (top_ + 1) % ROWS;
        }
        blank(row(ROWS - 1), COLUMNS, attr);
    }

    // Puts the copy back into video memory, when the run went on in one.
    void finish() {
        if (!ring_) return;
        ring_ = false;
        size_t upper = size_t(ROWS - top_) * ROW_BYTES;
        std::memcpy(video_, ring_copy_ + size_t(top_) * ROW_BYTES, upper);
        std::memcpy(video_ + upper, ring_copy_, sizeof ring_copy_ - upper);
    }

private:
    uint8_t* video_ = cells();
    int scrolls_ = 0;
    bool ring_ = false;
    int top_ = 0;  // the ring's row shown as screen row 0
    uint8_t ring_copy_[ROWS * ROW_BYTES];
};

// Teletype output takes printable characters eight at a time, the first in the lowest byte.
static_assert(std::endian::native == std::endian::little);

uint64_t eight(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Whether one of eight characters is a control character (below 20h).
bool has_control(uint64_t v) { return ((v - 0x2020202020202020ull) & ~v & 0x8080808080808080ull) != 0; }

// Four characters into the four cells at p, their attributes kept.
void put_four(uint8_t* p, uint32_t chars) {
    uint64_t spread = chars;
    spread = (spread | spread << 16) & 0x0000FFFF0000FFFFull;
    spread = (spread | spread << 8) & 0x00FF00FF00FF00FFull;
    uint64_t cells;
    std::memcpy(&cells, p, 8);
    cells = (cells & 0xFF00FF00FF00FF00ull) | spread;
    std::memcpy(p, &cells, 8);
}

// Writes ch (and attr, unless keep_attr) count times from the cursor on, wrapping onto the
// following rows and stopping at the end of the screen; the cursor stays where it is.
void write_repeated(uint8_t ch, uint8_t attr, uint16_t count, bool keep_attr) {
    Cursor c = cursor();
    int from = c.row * COLUMNS + c.col;
    int n = std::min<int>(count, ROWS * COLUMNS - from);
    uint8_t* p = cell(c.row, c.col);
    for (int i = 0; i < n; ++i) {
        p[2 * i] = ch;
        if (!keep_attr) p[2 * i + 1] = attr;
    }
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

void tty_write(const uint8_t* data, size_t n, bool dos_tabs) {
    if (n == 0) return;
    TeletypeScreen screen;
    Cursor c = cursor();
    int row = c.row, col = c.col;
    uint8_t* line = screen.row(row);
    // A new line at the bottom scrolls the screen; the new row takes the attribute under the cursor.
    auto line_feed = [&] {
        if (row < ROWS - 1) ++row;
        else screen.scroll(line[col * 2 + 1]);
        line = screen.row(row);
    };
    auto put = [&](uint8_t ch) {
        line[col * 2] = ch;
        if (++col == COLUMNS) {
            col = 0;
            line_feed();
        }
    };
    const uint8_t* end = data + n;
    for (const uint8_t* p = data; p != end;) {
        if (*p >= 0x20) {
            // Printable characters, as many as the row has room for, straight into their cells.
            const uint8_t* stop = p + std::min<ptrdiff_t>(end - p, COLUMNS - col);
            uint8_t* to = line + col * 2;
            const uint8_t* from = p;
            for (uint64_t chars; stop - p >= 8 && !has_control(chars = eight(p)); p += 8, to += 16) {
                put_four(to, uint32_t(chars));
                put_four(to + 8, uint32_t(chars >> 32));
            }
            for (; p != stop && *p >= 0x20; ++p, to += 2) *to = *p;
            col += int(p - from);
            if (col == COLUMNS) {
                col = 0;
                line_feed();
            }
            continue;
        }
        switch (*p) {
        case 0x07: beep(); break;
        case '\r': col = 0; break;
        case '\n': line_feed(); break;
        case 0x08:
            if (col > 0) --col;
            break;
        case '\t':
            if (dos_tabs) {
                do put(' ');
                while (col % 8 != 0);
                break;
            }
            [[fallthrough]];
        default: put(*p); break;
        }
        ++p;
    }
    screen.finish();
    set_cursor({row, col});
    changed();
}

void tty_out(uint8_t ch) { tty_write(&ch, 1, false); }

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
        const uint8_t* p = cell(cursor().row, cursor().col);
        r.set_al(p[0]);
        r.set_ah(p[1]);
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
