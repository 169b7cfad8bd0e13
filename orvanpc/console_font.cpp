/*
 * Turns a PSF console font into 16-row glyphs for the 256 characters of the PC. The file is
 * unpacked whole into memory, its PSF1 or PSF2 header tells where the bitmaps lie, and its Unicode
 * table, if it has one, becomes a map from code point to glyph number. Each CP437 byte is then
 * looked up through that map and its rows are copied. console_font keeps the first font it reads
 * for the life of the process, so a later change of ORVANPC_FONT has no effect.
 */
#include "orvanpc/console_font.h"

#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "orvanpc/machine_folder.h"
#include "pc/screen_text.h"

namespace orvanpc {

namespace {

// The fonts tried in turn: console-data's PC font first, then console-setup's VGA fonts.
constexpr const char* FONT_CANDIDATES[] = {
    "/usr/share/consolefonts/default8x16.psf.gz",
    "/usr/share/consolefonts/default8x16.psfu.gz",
    "/usr/share/consolefonts/Uni2-VGA16.psf.gz",
    "/usr/share/consolefonts/Lat15-VGA16.psf.gz",
};

std::optional<std::vector<uint8_t>> read_gzip(const std::string& file) {
    gzFile f = gzopen(file.c_str(), "rb");  // reads plain files as they are
    if (!f) return std::nullopt;
    std::vector<uint8_t> bytes;
    uint8_t buf[16384];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    // gzread ends the loop with 0 at the end of the data and with a negative number on an error;
    // after an error the bytes read so far are dropped.
    bool ok = n == 0;
    gzclose(f);
    if (!ok) return std::nullopt;
    return bytes;
}

// The caller must make sure that at + 3 lies inside b. Each byte is widened before its shift,
// since a byte of 0x80 or more shifted by 24 would not fit a signed int.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A PSF2 table entry: UTF-8 characters, then sequences after 0xFE, to 0xFF.
void read_psf2_table(const std::vector<uint8_t>& b, size_t at, uint32_t glyphs, std::map<char32_t, uint32_t>& out) {
    // Entries stand in glyph order, one for each glyph. A table that ends early just leaves the
    // remaining glyphs without code points.
    for (uint32_t g = 0; g < glyphs && at < b.size(); ++g) {
        bool sequence = false;
        while (at < b.size() && b[at] != 0xFF) {
            uint8_t lead = b[at];
            if (lead == 0xFE) {
                // A sequence describes several characters drawn as one glyph, so nothing from here
                // to 0xFF is a code point of its own.
                sequence = true;
                ++at;
                continue;
            }
            size_t len = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
            // The mask keeps the lead byte's payload bits. For E2 96 88 len is 3 and the mask
            // 0x0F: 0x2, then 0x96, then 0x2588.
            char32_t c = len == 1 ? lead : char32_t(lead & (0xFF >> (len + 1)));
            for (size_t i = 1; i < len && at + i < b.size(); ++i) c = c << 6 | (b[at + i] & 0x3F);
            // emplace keeps the first glyph that claims a code point; later ones do not replace
            // it.
            if (!sequence) out.emplace(c, g);
            at += len;
        }
        ++at;
    }
}

// A PSF1 table entry: 16-bit code points, then sequences after FFFE, to FFFF.
void read_psf1_table(const std::vector<uint8_t>& b, size_t at, uint32_t glyphs, std::map<char32_t, uint32_t>& out) {
    for (uint32_t g = 0; g < glyphs && at + 1 < b.size(); ++g) {
        bool sequence = false;
        for (; at + 1 < b.size(); at += 2) {
            uint16_t u = uint16_t(b[at] | b[at + 1] << 8);
            if (u == 0xFFFF) break;
            if (u == 0xFFFE) sequence = true;
            else if (!sequence) out.emplace(u, g);
        }
        // Steps over the FFFF that ended the entry, to the next glyph's first code point.
        at += 2;
    }
}

}  // namespace

ConsoleFont read_console_font(const std::string& file) {
    std::optional<std::vector<uint8_t>> read = read_gzip(file);
    if (!read) throw Failure(EXIT_CANNOT_RUN, "cannot read the console font " + file);
    const std::vector<uint8_t>& b = *read;
    auto bad = [&](const std::string& why) { return Failure(EXIT_CANNOT_RUN, "the console font " + file + " " + why); };

    uint32_t glyphs = 0, height = 0, width = 8, size = 0;
    size_t bitmaps = 0;
    std::map<char32_t, uint32_t> table;  // code point -> glyph
    bool has_table = false;
    if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {
        glyphs = (b[2] & 1) ? 512 : 256;
        // PSF1 glyphs are 8 pixels wide, one byte a row, so the height is also the size in bytes.
        height = size = b[3];
        bitmaps = 4;
        has_table = (b[2] & 2) != 0;
        if (has_table) read_psf1_table(b, bitmaps + size_t(glyphs) * size, glyphs, table);
    } else if (b.size() >= 32 && le32(b, 0) == 0x864AB572) {
        bitmaps = le32(b, 8);
        has_table = (le32(b, 12) & 1) != 0;
        glyphs = le32(b, 16);
        size = le32(b, 20);
        height = le32(b, 24);
        width = le32(b, 28);
        if (has_table) read_psf2_table(b, bitmaps + size_t(glyphs) * size, glyphs, table);
    } else {
        throw bad("is no PSF font");
    }
    if (width != GLYPH_WIDTH || height != GLYPH_HEIGHT || size != GLYPH_HEIGHT)
        throw bad("is no 8x16 font (it is " + std::to_string(width) + "x" + std::to_string(height) + ")");
    // With this check every copy below stays inside the file: 256 glyphs of 16 bytes after a
    // 4-byte header need 4100 bytes. The product is taken in size_t because 32 bits could
    // overflow.
    if (bitmaps + size_t(glyphs) * size > b.size()) throw bad("is cut short");

    ConsoleFont font;
    font.file = file;
    auto glyph_of = [&](char32_t c) -> std::optional<uint32_t> {
        if (!has_table) return c < glyphs ? std::optional<uint32_t>(uint32_t(c)) : std::nullopt;
        auto it = table.find(c);
        return it == table.end() ? std::nullopt : std::optional<uint32_t>(it->second);
    };
    for (int ch = 0; ch < 256; ++ch) {
        // Without a table the font is in the PC's own order.
        char32_t c = has_table ? pc::cp437_code_point(uint8_t(ch)) : char32_t(ch);
        std::optional<uint32_t> g = glyph_of(c);
        // A font without a no-break space uses its ordinary space, and the character does not
        // count as missing.
        if (!g && (c == 0xA0 || c == 0x20)) g = glyph_of(U' ');
        if (!g) {
            // Counted even if the font has no "?" either, in which case the character stays blank.
            ++font.missing;
            g = glyph_of(U'?');
        }
        if (!g) continue;  // a blank
        for (int row = 0; row < GLYPH_HEIGHT; ++row) font.glyphs[size_t(ch)][size_t(row)] = b[bitmaps + *g * size + size_t(row)];
    }
    // Byte 0 shows as a blank, whatever glyph the font keeps at the space's place.
    font.glyphs[0] = {};
    return font;
}

const ConsoleFont& console_font() {
    // Initialised at the first call. If that throws, nothing is kept and the next call tries
    // again.
    static const ConsoleFont font = [] {
        const char* chosen = std::getenv("ORVANPC_FONT");
        // An empty variable counts as unset. A font named here that fails to load is an error; the
        // candidates are not tried instead.
        if (chosen && *chosen) return read_console_font(chosen);
        std::error_code ec;
        // The first candidate that exists is final, even if reading it then fails. With ec, a path
        // that cannot be examined counts as not there instead of throwing.
        for (const char* candidate : FONT_CANDIDATES)
            if (std::filesystem::exists(candidate, ec)) return read_console_font(candidate);
        throw Failure(EXIT_CANNOT_RUN,
                      "no console font for the screenshots: install the Debian package console-data (tools/setup.sh "
                      "does), or name an 8x16 PSF font in ORVANPC_FONT");
    }();
    return font;
}

}  // namespace orvanpc
