// What the PC's display adapter makes of video memory: the colours and blinking of an attribute
// byte, and the cursor the BIOS data area describes. The terminal and the screenshots both show
// the screen this way.
#pragma once
#include <cstdint>

#include "pc/kernel.h"
#include "pc/memory.h"

namespace orvanpc {

// The 16 CGA colours, as 0xRRGGBB, by their number in the attribute byte.
extern const uint32_t CGA_PALETTE[16];

struct CellLook {
    int fg = 7, bg = 0;  // CGA colour numbers 0-15 (bg 0-7: bit 7 of the attribute is blinking)
    bool blink = false;
    bool underline = false;  // the monochrome adapter's underline
};

// The look of an attribute on a colour adapter, or on the monochrome one (normal, bright,
// underlined, reverse, invisible).
CellLook cell_look(uint8_t attr, pc::DisplayKind display);

struct CursorShape {
    bool visible = false;
    int row = 0, col = 0;
    int start = 0, end = 0;  // scan lines, 0 at the top of the cell
    int cell_lines = 8;      // scan lines of a character cell: 8 colour, 14 mono
    bool underline = false;  // a line at the bottom of the cell, else a block
};

// Page 0's cursor: its position (0040:0050) and its type (0040:0060 end, 0040:0061 start line,
// bit 5 of the start line hiding it).
CursorShape cursor_shape(pc::Memory& mem, pc::DisplayKind display);

}  // namespace orvanpc
