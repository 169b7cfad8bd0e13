#include "orvanpc/screen_png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "orvanpc/machine_folder.h"
#include "orvanpc/video.h"
#include "pc/screen_text.h"

namespace orvanpc {

void write_screen_png(pc::Memory& mem, pc::DisplayKind display, const std::string& file) {
    const ConsoleFont& font = console_font();
    uint16_t seg = pc::video_segment(display);
    // One byte a pixel: the CGA colour number, written through a palette of the 16 colours.
    std::vector<uint8_t> pixels(size_t(PNG_WIDTH) * PNG_HEIGHT);
    auto plot = [&](int x, int y, int colour) { pixels[size_t(y) * PNG_WIDTH + size_t(x)] = uint8_t(colour); };
    for (int row = 0; row < pc::SCREEN_ROWS; ++row) {
        for (int col = 0; col < pc::SCREEN_COLUMNS; ++col) {
            uint16_t at = uint16_t((row * pc::SCREEN_COLUMNS + col) * 2);
            uint8_t ch = mem.read8(seg, at);
            CellLook look = cell_look(mem.read8(seg, uint16_t(at + 1)), display);
            const auto& glyph = font.glyphs[ch];
            for (int y = 0; y < GLYPH_HEIGHT; ++y) {
                uint8_t bits = glyph[size_t(y)];
                if (look.underline && y == GLYPH_HEIGHT - 2) bits = 0xFF;
                for (int x = 0; x < GLYPH_WIDTH; ++x)
                    plot(col * GLYPH_WIDTH + x, row * GLYPH_HEIGHT + y, (bits & (0x80 >> x)) ? look.fg : look.bg);
            }
        }
    }
    CursorShape cursor = cursor_shape(mem, display);
    if (cursor.visible) {
        // The cursor's scan lines, scaled from the adapter's cell to the 16 lines drawn, in the
        // colour of the character under it.
        uint16_t at = uint16_t((cursor.row * pc::SCREEN_COLUMNS + cursor.col) * 2 + 1);
        int colour = cell_look(mem.read8(seg, at), display).fg;
        int top = cursor.start * GLYPH_HEIGHT / cursor.cell_lines;
        int bottom = (cursor.end + 1) * GLYPH_HEIGHT / cursor.cell_lines;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < GLYPH_WIDTH; ++x) plot(cursor.col * GLYPH_WIDTH + x, cursor.row * GLYPH_HEIGHT + y, colour);
    }

    uint8_t colormap[16 * 3];
    for (int i = 0; i < 16; ++i) {
        colormap[i * 3] = uint8_t(CGA_PALETTE[i] >> 16);
        colormap[i * 3 + 1] = uint8_t(CGA_PALETTE[i] >> 8);
        colormap[i * 3 + 2] = uint8_t(CGA_PALETTE[i]);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = PNG_WIDTH;
    image.height = PNG_HEIGHT;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 16;
    // A file that cannot be made is the operator's to choose again, as for any record; one that
    // fails while written is taken away, not left half drawn.
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) throw Failure(EXIT_BAD_USAGE, "cannot write " + file + ": " + std::strerror(errno));
    bool drawn = png_image_write_to_stdio(&image, out, 0, pixels.data(), PNG_WIDTH, colormap) != 0;
    bool closed = std::fclose(out) == 0;
    if (!drawn || !closed) {
        std::remove(file.c_str());
        throw Failure(EXIT_CANNOT_RUN, "cannot write " + file + ": " + (drawn ? std::strerror(errno) : image.message));
    }
}

}  // namespace orvanpc
