// The 8x16 glyphs of the PC's characters, taken from a Linux console font (PSF, gzipped or not)
// through the font's Unicode table, so that any font that has the glyphs will do.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace orvanpc {

constexpr int GLYPH_WIDTH = 8;
constexpr int GLYPH_HEIGHT = 16;

struct ConsoleFont {
    std::string file;
    // For each CP437 byte its 16 rows, the leftmost pixel in the high bit.
    std::array<std::array<uint8_t, GLYPH_HEIGHT>, 256> glyphs{};
    int missing = 0;  // characters the font has no glyph for (drawn as "?")
};

// Reads an 8x16 PSF font; a Failure when the file is no such font.
ConsoleFont read_console_font(const std::string& file);

// The font of the screenshots: $ORVANPC_FONT, else the first of the Debian console fonts that is
// installed (console-data's default8x16 has every glyph of the PC); read once. A Failure when
// there is none.
const ConsoleFont& console_font();

}  // namespace orvanpc
