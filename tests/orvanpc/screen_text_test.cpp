// The screen as text: CP437 glyphs in UTF-8, rows from video memory, attributes in hex.
#include <gtest/gtest.h>

#include "pc/screen_text.h"
#include "tests/support/machine.h"

using namespace testing_support;

TEST(Cp437, GlyphsOfTheCodePage) {
    // 00 and 20 both show as a space, while FF is the no-break space U+00A0 and so stays a glyph
    // of its own.
    struct Case {
        uint8_t c;
        const char* glyph;
    } cases[] = {
        {0x00, " "},  {0x01, "☺"}, {0x03, "♥"}, {0x0F, "☼"}, {0x10, "►"}, {0x18, "↑"}, {0x1F, "▼"},
        {0x20, " "},  {0x41, "A"}, {0x7E, "~"}, {0x7F, "⌂"}, {0x80, "Ç"}, {0x82, "é"}, {0x9E, "₧"},
        {0xA8, "¿"},  {0xAE, "«"}, {0xB0, "░"}, {0xB1, "▒"}, {0xB2, "▓"}, {0xB3, "│"}, {0xBA, "║"},
        {0xBB, "╗"},  {0xBC, "╝"}, {0xC4, "─"}, {0xC5, "┼"}, {0xC8, "╚"}, {0xC9, "╔"}, {0xCD, "═"},
        {0xD9, "┘"},  {0xDA, "┌"}, {0xDB, "█"}, {0xDC, "▄"}, {0xDF, "▀"}, {0xE1, "ß"}, {0xE3, "π"},
        {0xE6, "µ"},  {0xEC, "∞"}, {0xF1, "±"}, {0xF8, "°"}, {0xFA, "·"}, {0xFB, "√"}, {0xFD, "²"},
        {0xFE, "■"},  {0xFF, "\u00A0"},
    };
    for (const Case& c : cases) EXPECT_STREQ(pc::cp437_glyph(c.c), c.glyph) << int(c.c);
}

TEST(Cp437, EveryGlyphIsDistinctAndReadsBack) {
    // Code 0 is left out because its glyph is the space, which reads back as 20 hex. pos must end
    // behind the glyph, counted in bytes: 2 for é, 3 for █.
    for (int c = 1; c < 256; ++c) {
        std::string g = pc::cp437_glyph(uint8_t(c));
        size_t pos = 0;
        std::optional<uint8_t> back = pc::cp437_from_utf8(g, pos);
        ASSERT_TRUE(back) << c;
        EXPECT_EQ(pos, g.size());
        EXPECT_EQ(*back, c) << c;
    }
}

TEST(ScreenText, RowsFromVideoMemoryOfEitherDisplay) {
    for (bool mono : {false, true}) {
        TestMachine m(mono ? "[pc]\ndisplay = \"mono\"\n" : "");
        m.boot_here();
        pc::Machine& pcm = pc::machine();
        uint16_t seg = mono ? pc::MONO_VIDEO : pc::COLOUR_VIDEO;
        const uint8_t row0[] = {0xC9, 0xCD, 0xBB, ' ', 'O', 'K', ' ', ' '};
        // A cell is two bytes, the character and then its attribute. Only the even offsets are
        // written here, so row 0 keeps the attribute 07 of the booted screen, which is checked
        // below.
        for (size_t i = 0; i < sizeof row0; ++i) pcm.mem.write8(seg, uint16_t(i * 2), row0[i]);
        // The last cell of the screen: (24 * 80 + 79) * 2 = 3998, with its attribute at 3999.
        pcm.mem.write8(seg, uint16_t((24 * 80 + 79) * 2), 'Z');
        pcm.mem.write8(seg, uint16_t((24 * 80 + 79) * 2 + 1), 0x1F);
        pcm.mem.write8(seg, uint16_t((3 * 80) * 2), 0x00);  // NUL shows blank

        std::vector<std::string> rows = pc::screen_rows(pcm.mem, pcm.kernel->display);
        ASSERT_EQ(rows.size(), 25u);
        // substr counts bytes: three box glyphs of 3 bytes each and five plain characters make 14.
        EXPECT_EQ(rows[0].substr(0, 14), "╔═╗ OK  ");
        EXPECT_EQ(pc::trim_row(rows[0]), "╔═╗ OK");
        EXPECT_EQ(rows[24], std::string(79, ' ') + "Z");

        std::string expected = "╔═╗ OK\n" + std::string(23, '\n') + std::string(79, ' ') + "Z\n";
        EXPECT_EQ(pc::screen_record(pcm.mem, pcm.kernel->display), expected);

        std::vector<std::string> attrs = pc::attribute_rows(pcm.mem, pcm.kernel->display);
        ASSERT_EQ(attrs.size(), 25u);
        std::string grey;
        for (int i = 0; i < 80; ++i) grey += "07";
        EXPECT_EQ(attrs[0], grey);
        // Two hex digits a column: digits 156 to 159 are columns 78 and 79, the untouched 07 and
        // the 1F written above.
        EXPECT_EQ(attrs[24].substr(156), "071F");
        EXPECT_EQ(attrs[24].size(), 160u);
    }
}
