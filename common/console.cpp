/*
 * Prints text and reads keys through BIOS interrupts 10h and 16h, keeping just the current
 * attribute, the line-input cursor shape and the function key texts in file-level variables. The
 * cursor position lives in the BIOS, so printing asks for it there. The PRINT functions go through
 * print_item and put_text, which wrap and scroll; write_at and write_repeated_at bypass both and
 * put the cursor back. LINE_INPUT joins the two halves, echoing keys from wait_key through
 * put_text.
 */
#include "common/console.h"

#include <algorithm>
#include <array>

#include "common/basic.h"
#include "pc/memory.h"
#include "pc/program.h"
#include "pc/regs.h"

namespace orvan {

namespace {

constexpr int ROWS = 25;
constexpr int COLUMNS = 80;

uint8_t attribute = 0x07;
int shape_start = 6, shape_stop = 7;
std::array<std::string, 10> key_texts;

pc::Regs video(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    pc::intr(0x10, r);
    return r;
}

// Function 09h leaves the cursor where it is, so callers must move it themselves.
void put_char_here(uint8_t ch) { video(uint16_t(0x0900 | ch), attribute, 1); }

void scroll_up_one() { video(0x0601, uint16_t(attribute << 8), 0, uint16_t((ROWS - 1) << 8 | (COLUMNS - 1))); }

// The next row: at the bottom the screen scrolls up one line.
void new_line() {
    int row = CSRLIN();
    if (row >= ROWS) scroll_up_one();
    else ++row;
    LOCATE(row, 1);
}

void put_text(const std::string& text) {
    // Where the cursor is, asked once and then followed; asked again after what moves it otherwise.
    int row = 0, column = 0;
    for (char c : text) {
        uint8_t ch = static_cast<uint8_t>(c);
        if (ch == 7) {
            BEEP();
            row = 0;
            continue;
        }
        // CR and LF each start a new row, so a CR LF pair moves down two.
        if (ch == 13 || ch == 10) {
            new_line();
            row = 0;
            continue;
        }
        if (row == 0) {
            pc::Regs at = video(0x0300);
            row = at.dh() + 1, column = at.dl() + 1;
        }
        put_char_here(ch);
        if (column < COLUMNS) {
            LOCATE(row, ++column);
        } else {
            // Filling column 80 wraps at once, so a character at row 25, column 80 scrolls the
            // screen.
            new_line();
            row = 0;
        }
    }
}

// An item that does not fit in the rest of the row goes to the next one (unless it is longer
// than a whole row, or the cursor is at the start of one already).
void print_item(const std::string& text) {
    // With the cursor at column 75, room is 6: a six-character item stays and a seven-character
    // one moves down.
    int room = COLUMNS - POS() + 1;
    if (POS() > 1 && int(text.size()) > room && text.size() <= size_t(COLUMNS)) new_line();
    put_text(text);
}

}  // namespace

uint8_t attribute_of(int foreground, int background) {
    // Foreground bit 4 becomes the blink bit 7: attribute_of(20, 1) gives 4 + 0x80 + 0x10 = 0x94.
    return uint8_t((foreground & 15) | ((foreground & 16) ? 0x80 : 0) | ((background & 7) << 4));
}

void COLOR(int foreground, int background) { attribute = attribute_of(foreground, background); }

uint8_t current_attribute() { return attribute; }

void CLS() {
    // A line count of 0 in AL blanks the whole window, where scroll_up_one passes 1.
    video(0x0600, uint16_t(attribute << 8), 0, uint16_t((ROWS - 1) << 8 | (COLUMNS - 1)));
    LOCATE(1, 1);
}

void LOCATE(int row, int column) {
    row = std::clamp(row, 1, ROWS);
    column = std::clamp(column, 1, COLUMNS);
    video(0x0200, 0, 0, uint16_t((row - 1) << 8 | (column - 1)));
}

int CSRLIN() { return video(0x0300).dh() + 1; }
int POS() { return video(0x0300).dl() + 1; }

// The 0x1F mask keeps bit 5 of CH clear; that bit is what hide_cursor sets and cursor_hidden
// tests.
void show_cursor(int start, int stop) { video(0x0100, 0, uint16_t((start & 0x1F) << 8 | (stop & 0x1F))); }

// Only stored here; the next LINE_INPUT applies it.
void cursor_shape(int start, int stop) {
    shape_start = start;
    shape_stop = stop;
}

bool cursor_hidden() { return video(0x0300).ch() & 0x20; }

void hide_cursor() { video(0x0100, 0, 0x2000); }

void PRINT(const std::string& text) { print_item(text); }

void PRINT_LINE(const std::string& text) {
    print_item(text);
    new_line();
}

void PRINT_NUMBER(long value) { print_item(console_number(value)); }

void write_at(int row, int column, const std::string& text, uint8_t attr) {
    pc::Regs saved = video(0x0300);
    for (size_t i = 0; i < text.size() && column + int(i) <= COLUMNS;) {
        // a run of one character within the row (a box's border) goes out in one call
        size_t run = 1;
        // Positions left of column 1 are clamped onto it by LOCATE, so they go out singly; a
        // longer run there would spill to the right.
        while (column + int(i) >= 1 && i + run < text.size() && column + int(i + run) <= COLUMNS &&
               text[i + run] == text[i])
            ++run;
        LOCATE(row, column + int(i));
        video(uint16_t(0x0900 | static_cast<uint8_t>(text[i])), attr, uint16_t(run));
        i += run;
    }
    video(0x0200, 0, 0, saved.dx);
}

void write_repeated_at(int row, int column, char ch, int count, uint8_t attr) {
    // Cut at the right edge, since the BIOS would carry on into the next row: column 78 with count
    // 10 writes 3.
    count = std::min(count, COLUMNS - column + 1);
    if (count <= 0 || row < 1 || row > ROWS || column < 1) return;
    pc::Regs saved = video(0x0300);
    LOCATE(row, column);
    video(uint16_t(0x0900 | static_cast<uint8_t>(ch)), attr, uint16_t(count));
    video(0x0200, 0, 0, saved.dx);
}

void BEEP() { video(0x0E07); }

void SOUND(int frequency, double duration) { pc::tone(frequency, duration); }

void KEY(int n, const std::string& text) {
    if (n >= 1 && n <= 10) key_texts[size_t(n - 1)] = text;
}

std::string key_text(uint16_t bios_key) {
    uint8_t ascii = uint8_t(bios_key), scan = uint8_t(bios_key >> 8);
    // E0h with a scan code marks an extended key; with scan code 0 it is the ordinary character
    // 224.
    if (ascii == 0 || (ascii == 0xE0 && scan != 0)) return std::string{'\0', char(scan)};
    return std::string(1, char(ascii));
}

std::string wait_key() {
    pc::Regs r;
    r.ax = 0x0000;
    pc::intr(0x16, r);
    return key_text(r.ax);
}

std::string INKEY() {
    pc::Regs r;
    r.ax = 0x0100;
    pc::intr(0x16, r);
    // Function 01h only peeks, setting the zero flag when no key waits; wait_key then removes the
    // key without blocking.
    if (r.zero()) return "";
    return wait_key();
}

std::string LINE_INPUT(const std::string& prompt) {
    PRINT(prompt);
    // Read before show_cursor, which would clear the hidden state to be restored at the end.
    bool was_hidden = cursor_hidden();
    show_cursor(shape_start, shape_stop);
    std::string line;
    auto type = [&](const std::string& text) {
        for (char c : text) {
            // The limit counts characters, so a long function key text is cut at 255.
            if (line.size() >= 255) break;
            line.push_back(c);
            put_text(std::string(1, c));
        }
    };
    auto rub_out = [&] {
        int row = CSRLIN(), column = POS();
        if (column > 1) --column;
        else if (row > 1) --row, column = COLUMNS;
        LOCATE(row, column);
        put_char_here(' ');
        line.pop_back();
    };
    for (;;) {
        std::string key = wait_key();
        if (key.size() == 2) {
            int code = static_cast<unsigned char>(key[1]);
            // Scan codes 59 to 68 are F1 to F10, so F1 picks key_texts[0].
            if (code >= 59 && code <= 68) type(key_texts[size_t(code - 59)]);
            continue;
        }
        uint8_t ch = static_cast<uint8_t>(key[0]);
        if (ch == 13) break;
        if (ch == 8) {
            if (!line.empty()) rub_out();
        } else if (ch == 27) {
            while (!line.empty()) rub_out();
        } else if (ch >= 32) {
            type(key);
        }
    }
    if (was_hidden) hide_cursor();
    new_line();
    return line;
}

// Bit 7 of the mode is masked off because it can carry the "screen not cleared" flag; mode 7 is
// monochrome text.
uint16_t video_segment() { return (video(0x0F00).al() & 0x7F) == 7 ? pc::MONO_VIDEO : pc::COLOUR_VIDEO; }

}  // namespace orvan
