// How VERLIFT shows its texts and asks for keys: at a place or centred in the working box, never
// scrolling the screen; the Y/N polls; a typed line with the cursor showing.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/basic.h"
#include "common/console.h"
#include "common/runerror.h"
#include "common/screen.h"
#include "common/startup.h"
#include "verlift/verlift.h"

namespace orvan {

namespace {

constexpr int COLUMNS = 80;
// The working box's left column, which the centred messages add.
constexpr int BOX_LEFT = 2;

}  // namespace

void show_at(int row, int column, const std::string& text) {
    write_at(row, column, text, current_attribute());
    LOCATE(row, std::min(COLUMNS, column + int(text.size())));
}

void show_centred(int row, const std::string& text) {
    int column = int(std::floor(40 - double(text.size()) / 2)) + BOX_LEFT;
    show_at(row, std::max(1, column), text);
}

void blank_at(int row, int column, int count) { show_at(row, column, std::string(size_t(count), ' ')); }

void cursor_on() { show_cursor(lib.CURSOR_START, lib.CURSOR_STOP); }

void press_a_key_wait() {
    flush_keyboard();
    wait_any_key();
}

std::string YES_NO_KEY() {
    for (;;) {
        wait_any_key();
        std::string key = UCASE(lib.KEY);
        if (key == "Y" || key == "N" || key == lib.ESC) return key;
    }
}

std::string answer_yes_no(int tone, int end_row, int end_column) {
    SOUND(tone, 0.3);
    cursor_on();
    std::string key = YES_NO_KEY();
    if (key == lib.ESC) {
        LOCATE(end_row, end_column);
        END();
    }
    hide_cursor();
    PRINT(key);
    return key;
}

std::string LINE_READ() {
    cursor_on();
    std::string line = LINE_INPUT();
    hide_cursor();
    return line;
}

std::string number_text(double value) {
    char text[40];
    if (value == std::floor(value)) std::snprintf(text, sizeof text, "%.0f", value);
    else std::snprintf(text, sizeof text, "%.7g", value);
    return text;
}

}  // namespace orvan
