#include <cmath>
#include <cstdio>

#include "auditr/auditr.h"
#include "common/console.h"
#include "common/screen.h"

namespace orvan {

void show_centred(int row, const std::string& text) {
    // a text wider than the screen (a long directory) starts in column 1 rather than before it
    int column = int(std::floor(40 - double(text.size()) / 2));
    show_at(row, column < 1 ? 1 : column, text);
}

void show_at(int row, int column, const std::string& text) {
    LOCATE(row, column);
    PRINT(text);
}

void press_a_key_wait() {
    flush_keyboard();
    wait_any_key();
}

void line_input_wait() { LINE_INPUT(); }

std::string number_text(double value) {
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e16) {
        char digits[32];
        std::snprintf(digits, sizeof digits, "%.0f", value);
        return digits;
    }
    // sixteen significant digits at most, an exponent written with D, no 0 before the point
    char text[40];
    std::snprintf(text, sizeof text, "%.16G", value);
    std::string t = text;
    size_t e = t.find('E');
    std::string mantissa = t.substr(0, e), exponent = e == std::string::npos ? "" : "D" + t.substr(e + 1);
    if (mantissa.find('.') != std::string::npos) {
        while (mantissa.back() == '0') mantissa.pop_back();
        if (mantissa.back() == '.') mantissa.pop_back();
    }
    if (mantissa.rfind("0.", 0) == 0) mantissa.erase(0, 1);
    if (mantissa.rfind("-0.", 0) == 0) mantissa.erase(1, 1);
    return mantissa + exponent;
}

}  // namespace orvan
