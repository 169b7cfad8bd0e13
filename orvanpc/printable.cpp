/*
 * Rewrites text for a terminal with its control characters spelled out. printable walks the bytes
 * once: plain ASCII is copied, a multi-byte sequence is copied whole when printable_sequence gives
 * its length, and each other byte goes through escaped.
 */
#include "orvanpc/printable.h"

#include <cstdint>
#include <cstdio>

namespace orvanpc {

namespace {

void escaped(std::string& out, unsigned char c) {
    switch (c) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case 0x1B: out += "\\e"; return;
    default: break;
    }
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += hex;
}

// The length of the UTF-8 sequence at s[i] when it is a well-formed printable character, else 0.
size_t printable_sequence(std::string_view s, size_t i) {
    auto c = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char lead = c(i);
    size_t n = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((c(i + k) & 0xC0) != 0x80) return 0;
    uint32_t cp = n == 2 ? (lead & 0x1Fu) : n == 3 ? (lead & 0x0Fu) : (lead & 0x07u);
    for (size_t k = 1; k < n; ++k) cp = cp << 6 | (c(i + k) & 0x3Fu);
    bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    // C2 9B decodes to U+009B, a C1 control that some terminals obey, so the result is 0 and
    // printable shows both bytes, as \xC2\x9B.
    bool bad = overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0x80 && cp <= 0x9F);
    return bad ? 0 : n;
}

}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
            ++i;
        } else if (size_t n = c >= 0x80 ? printable_sequence(text, i) : 0) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            // One byte is given up at a time, so a good character right after a broken one is
            // still found.
            escaped(out, c);
            ++i;
        }
    }
    return out;
}

}  // namespace orvanpc
