/*
 * Converts between text and numbers, and trims, cuts, pads and searches strings whose positions
 * count from 1. VAL packs its text first, then leaves the & forms to radix_value and reads
 * decimals itself. The functions share no state and return new values, except MID_SET, which
 * changes its target in place.
 */
#include "common/basic.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace orvan {

namespace {

bool skipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The text without the characters VAL skips.
std::string packed(const std::string& text) {
    std::string out;
    for (char c : text)
        if (!skipped(c)) out.push_back(c);
    return out;
}

// Reads from index i up to the first character that is no digit of the radix; 99 stands for such
// characters. "1FG" in radix 16 gives 1, then 1 * 16 + 15 = 31, and stops at G.
double radix_value(const std::string& digits, size_t i, int radix) {
    double v = 0;
    for (; i < digits.size(); ++i) {
        char c = char(std::toupper(static_cast<unsigned char>(digits[i])));
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
        if (d >= radix) break;
        v = v * radix + d;
    }
    return v;
}

}  // namespace

double VAL(const std::string& text) {
    std::string s = packed(text);
    if (s.size() >= 2 && s[0] == '&') {
        char k = char(std::toupper(static_cast<unsigned char>(s[1])));
        if (k == 'H') return radix_value(s, 2, 16);
        if (k == 'O') return radix_value(s, 2, 8);
        // A bare & reads as octal, its digits starting right after it: "&17" gives 15.
        return radix_value(s, 1, 8);
    }
    size_t i = 0;
    double sign = 1;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) sign = s[i++] == '-' ? -1 : 1;
    double mantissa = 0;
    // Tells whether a digit was seen before or after the point; without one, "-" or "E5" gives a
    // plain 0.
    bool any = false;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i, any = true)
        mantissa = mantissa * 10 + (s[i] - '0');
    if (i < s.size() && s[i] == '.') {
        double scale = 0.1;
        for (++i; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i, any = true, scale /= 10)
            mantissa += (s[i] - '0') * scale;
    }
    if (!any) return 0;
    if (i < s.size() && std::string("EeDd").find(s[i]) != std::string::npos) {
        size_t j = i + 1;
        int esign = 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) esign = s[j++] == '-' ? -1 : 1;
        int exponent = 0;
        // Stopping once the exponent reaches 1000 holds it to 9999 at most, so the int can't
        // overflow on a long run of digits.
        for (; j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])) && exponent < 1000; ++j)
            exponent = exponent * 10 + (s[j] - '0');
        // Zero is left alone, since 0 times an infinite power, as in "0E999", would be NaN.
        if (mantissa != 0) mantissa *= std::pow(10.0, esign * exponent);
    }
    return sign * mantissa;
}

// nearbyint follows the current rounding mode; the default one takes 2.5 to 2 and 3.5 to 4.
double round_even(double value) { return std::nearbyint(value); }

std::string UCASE(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return text;
}

std::string LTRIM(const std::string& text) {
    size_t i = text.find_first_not_of(' ');
    return i == std::string::npos ? "" : text.substr(i);
}

std::string RTRIM(const std::string& text) {
    size_t i = text.find_last_not_of(' ');
    return i == std::string::npos ? "" : text.substr(0, i + 1);
}

std::string TRIM(const std::string& text) { return RTRIM(LTRIM(text)); }

std::string STR(long value) { return (value < 0 ? "" : " ") + std::to_string(value); }

std::string console_number(long value) { return STR(value) + " "; }

void MID_SET(std::string& target, int position, const std::string& text) {
    if (position < 1 || size_t(position) > target.size()) return;
    size_t at = size_t(position - 1);
    // The shorter of the text and the room left: "XYZ" at position 4 of "ABCDE" replaces 2
    // characters and gives "ABCXY".
    size_t n = std::min(text.size(), target.size() - at);
    target.replace(at, n, text, 0, n);
}

std::string MID(const std::string& text, int position, int length) {
    if (position < 1 || size_t(position) > text.size() || length == 0) return "";
    return length < 0 ? text.substr(size_t(position - 1)) : text.substr(size_t(position - 1), size_t(length));
}

int INSTR(const std::string& text, const std::string& what, int start) {
    if (start < 1) start = 1;
    // One past the end is still a valid start, where an empty what is found: INSTR("AB", "", 3)
    // gives 3, but start 4 gives 0.
    if (size_t(start) > text.size() + 1) return 0;
    size_t at = text.find(what, size_t(start - 1));
    return at == std::string::npos ? 0 : int(at) + 1;
}

std::string LSET(const std::string& text, size_t width) {
    std::string out = text.substr(0, width);
    out.resize(width, ' ');
    return out;
}

}  // namespace orvan
