// The text screen as an operator sees it: video memory read as rows of CP437 glyphs in UTF-8, for
// screen records, key-script expectations and `orvanpc screen`.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/kernel.h"
#include "pc/memory.h"

namespace pc {

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLUMNS = 80;

// A Unicode code point in UTF-8.
std::string utf8_of(char32_t c);
// The glyph of a CP437 byte in UTF-8 (0 shows as a blank, 255 as a no-break space).
const char* cp437_glyph(uint8_t c);
// The same glyph as a Unicode code point, for front-ends that draw characters one by one.
char32_t cp437_code_point(uint8_t c);
// The CP437 byte of the UTF-8 character at text[pos], advancing pos past it; nullopt (and pos past
// the bad byte) when the character has no CP437 glyph.
std::optional<uint8_t> cp437_from_utf8(std::string_view text, size_t& pos);

// The segment of text video memory for a display: B000 for mono, B800 for colour.
uint16_t video_segment(DisplayKind display);

// The 25 rows of 80 characters in UTF-8, blanks kept.
std::vector<std::string> screen_rows(Memory& mem, DisplayKind display);
// The 25 rows of attribute bytes, 160 hex digits a row.
std::vector<std::string> attribute_rows(Memory& mem, DisplayKind display);
// A row without its trailing blanks.
std::string trim_row(const std::string& row);
// The screen as records show it: 25 lines, trailing blanks removed, each ended by a newline.
std::string screen_record(Memory& mem, DisplayKind display);

}  // namespace pc
