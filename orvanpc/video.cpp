#include "orvanpc/video.h"

#include "pc/screen_text.h"

namespace orvanpc {

const uint32_t CGA_PALETTE[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

CellLook cell_look(uint8_t attr, pc::DisplayKind display) {
    CellLook look;
    look.blink = (attr & 0x80) != 0;
    if (display == pc::DisplayKind::colour) {
        look.fg = attr & 0x0F;
        look.bg = (attr >> 4) & 0x07;
        return look;
    }
    // The monochrome adapter knows few of the combinations: black on black is invisible, black
    // on white is reverse, blue on black is underlined, everything else is normal.
    int fg = attr & 0x07, bg = (attr >> 4) & 0x07;
    bool bright = (attr & 0x08) != 0;
    if (fg == 0 && bg == 0) {
        look.fg = look.bg = 0;
    } else if (fg == 0 && bg == 7) {
        look.fg = 0;
        look.bg = 7;
    } else {
        look.fg = bright ? 15 : 7;
        look.underline = fg == 1 && bg == 0;
    }
    return look;
}

CursorShape cursor_shape(pc::Memory& mem, pc::DisplayKind display) {
    CursorShape c;
    c.col = mem.read8(pc::bda::CURSOR_POS);
    c.row = mem.read8(pc::bda::CURSOR_POS + 1);
    uint8_t start = mem.read8(pc::bda::CURSOR_START), end = mem.read8(pc::bda::CURSOR_END);
    c.start = start & 0x1F;
    c.end = end & 0x1F;
    c.cell_lines = display == pc::DisplayKind::mono ? 14 : 8;
    // A program that counts the VGA's 16 lines gets them.
    if (c.end >= c.cell_lines) c.cell_lines = 16;
    // Bit 5 hides the cursor; so does a start below the end, on the adapters since the EGA.
    c.visible = !(start & 0x20) && c.start <= c.end && c.end < c.cell_lines && c.row < pc::SCREEN_ROWS &&
                c.col < pc::SCREEN_COLUMNS;
    c.underline = c.start * 2 > c.cell_lines;
    return c;
}

}  // namespace orvanpc
