// Screenshots: the text screen drawn as a PNG, 8x16 pixels a character (640x400), in the 16 CGA
// colours with the cursor, as the PC's monitor shows it (blinking characters in their shown phase).
#pragma once
#include <string>

#include "orvanpc/console_font.h"
#include "pc/kernel.h"
#include "pc/memory.h"

namespace orvanpc {

constexpr int PNG_WIDTH = 80 * GLYPH_WIDTH;
constexpr int PNG_HEIGHT = 25 * GLYPH_HEIGHT;

// Writes the screen of video memory to file; a Failure when it cannot: bad usage when the file
// cannot be made, as for the records.
void write_screen_png(pc::Memory& mem, pc::DisplayKind display, const std::string& file);

}  // namespace orvanpc
