// Screenshots: `orvanpc screen --png` and the PNGs of `orvanpc run --pngs`, decoded again and
// looked at pixel by pixel: the glyphs of the console font, the CGA colours, the cursor.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "tests/support/machine.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t BLACK = 0x000000, BLUE = 0x0000AA, GREY = 0xAAAAAA, YELLOW = 0xFFFF55, LIGHT_RED = 0xFF5555;

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t at(int x, int y) const {
        const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    // The colours of one scan line (0-15) of the character cell at row, col.
    std::set<uint32_t> line(int row, int col, int y) const {
        std::set<uint32_t> s;
        for (int x = 0; x < 8; ++x) s.insert(at(col * 8 + x, row * 16 + y));
        return s;
    }
    std::set<uint32_t> cell(int row, int col) const {
        std::set<uint32_t> s;
        for (int y = 0; y < 16; ++y) s.merge(line(row, col, y));
        return s;
    }
    std::vector<uint32_t> pixels(int row, int col) const {
        std::vector<uint32_t> v;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x) v.push_back(at(col * 8 + x, row * 16 + y));
        return v;
    }
};

Image read_png(const std::string& file) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    Image out;
    if (!png_image_begin_read_from_file(&image, file.c_str())) {
        ADD_FAILURE() << file << ": " << image.message;
        return out;
    }
    image.format = PNG_FORMAT_RGB;
    out.width = int(image.width);
    out.height = int(image.height);
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) << image.message;
    return out;
}

// A machine whose command interpreter is KEYECHO, run headless with keys; then its screen.
class ShotMachine : public TestMachine {
public:
    explicit ShotMachine(const std::string& display = "colour")
        : TestMachine(config_with("display = \"colour\"", "display = \"" + display + "\"")) {
        stub("C:\\COMMAND.COM", "KEYECHO");
    }
    Image shot() const {
        RunResult r = orvanpc({"screen", "--png", beside("shot.png")});
        EXPECT_EQ(r.status, 0) << r.err;
        return read_png(beside("shot.png"));
    }
};

}  // namespace

TEST(Png, TheScreenInTheFontsGlyphsAndTheCgaColours) {
    ShotMachine m;
    ASSERT_EQ(m.run("/PAINT /CURSOR 0007 hi", "ESC").status, 0);
    Image img = m.shot();
    ASSERT_EQ(img.width, 640);
    ASSERT_EQ(img.height, 400);
    // row 20 of the chart: C9 CD BB BA C8 BC B0 B1 B2 DB DC DF FF 01 03 E1
    EXPECT_EQ(img.cell(19, 9), std::set<uint32_t>{GREY});                        // the full block
    EXPECT_EQ(img.line(19, 10, 0), std::set<uint32_t>{BLACK});                   // the lower half block
    EXPECT_EQ(img.line(19, 10, 15), std::set<uint32_t>{GREY});
    EXPECT_EQ(img.line(19, 11, 0), std::set<uint32_t>{GREY});                    // the upper half
    EXPECT_EQ(img.line(19, 11, 15), std::set<uint32_t>{BLACK});
    EXPECT_EQ(img.cell(19, 12), std::set<uint32_t>{BLACK});                      // 255 is blank
    EXPECT_EQ(img.cell(19, 13), (std::set<uint32_t>{BLACK, GREY}));              // the smiley has its glyph
    // "KEYECHO hi": a letter is a glyph, the same letter the same glyph
    EXPECT_EQ(img.cell(0, 0), (std::set<uint32_t>{BLACK, GREY}));
    EXPECT_EQ(img.pixels(0, 1), img.pixels(0, 3));
    EXPECT_NE(img.pixels(0, 0), img.pixels(0, 1));
    // the chart's colours: row 3 + a/16, column (a%16)*5 holds " XY "
    EXPECT_EQ(img.cell(3, 70), std::set<uint32_t>{BLUE});                        // 1E's blank: blue
    EXPECT_EQ(img.cell(3, 71), (std::set<uint32_t>{BLUE, YELLOW}));              // its "1": yellow on blue
    EXPECT_EQ(img.cell(3, 6), std::set<uint32_t>{BLUE});                         // 11: blue on blue
    EXPECT_EQ(img.cell(2, 1), std::set<uint32_t>{BLACK});                        // 00: black on black
    EXPECT_EQ(img.cell(10, 61), (std::set<uint32_t>{BLACK, LIGHT_RED}));         // 8C blinks, shown lit
    // the cursor of lines 0-7, a block, at row 22
    EXPECT_EQ(img.cell(21, 0), std::set<uint32_t>{GREY});
    EXPECT_EQ(img.cell(21, 1), std::set<uint32_t>{BLACK});
}

TEST(Png, TheCursorIsDrawnAsTheBiosShapesIt) {
    struct Case {
        std::string display, type;
        int top, bottom;  // lit scan lines of the 16; top > bottom: no cursor
    } cases[] = {{"colour", "0607", 12, 15}, {"colour", "0007", 0, 15}, {"colour", "0104", 2, 9}, {"colour", "2607", 1, 0},
                 {"mono", "0B0C", 12, 13}, {"mono", "000D", 0, 15}};
    for (const Case& c : cases) {
        ShotMachine m(c.display);
        ASSERT_EQ(m.run("/CURSOR " + c.type + " hi", "ESC").status, 0);
        Image img = m.shot();
        for (int y = 0; y < 16; ++y) {
            bool lit = y >= c.top && y <= c.bottom;
            EXPECT_EQ(img.line(1, 0, y), std::set<uint32_t>{lit ? GREY : BLACK}) << c.display << " " << c.type << " line " << y;
        }
    }
}

TEST(Png, TheMonochromeAdapterReversesAndUnderlines) {
    ShotMachine m("mono");
    ASSERT_EQ(m.run("/PAINT hi", "ESC").status, 0);
    Image img = m.shot();
    EXPECT_EQ(img.cell(9, 0), std::set<uint32_t>{GREY});   // 70's blank: reverse video
    EXPECT_EQ(img.line(2, 5, 14), std::set<uint32_t>{GREY});  // 01's blank: underlined
    EXPECT_EQ(img.line(2, 5, 13), std::set<uint32_t>{BLACK});
    EXPECT_EQ(img.cell(3, 70), std::set<uint32_t>{BLACK});  // 1E: no colours, a normal blank
    EXPECT_EQ(img.cell(3, 71), (std::set<uint32_t>{BLACK, 0xFFFFFF}));  // its "1" bright
}

TEST(Png, AHeadlessRunWritesAPngForEveryRecordedScreen) {
    ShotMachine m;
    Outcome r = m.run("hi", "\"ab\" ESC", {"--pngs", m.beside("pngs")});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_NE(r.screen_record.find("--- screen 4: at the end ---"), std::string::npos) << r.screen_record;
    for (int n = 1; n <= 4; ++n) EXPECT_TRUE(exists(m.beside("pngs/screen-000" + std::to_string(n) + ".png"))) << n;
    EXPECT_FALSE(exists(m.beside("pngs/screen-0005.png")));
    // before "a" row 2 holds only the cursor (lines 12-15); before "b" the a, and the cursor after it
    Image first = read_png(m.beside("pngs/screen-0001.png")), second = read_png(m.beside("pngs/screen-0002.png"));
    auto upper = [](const Image& img, int col) {
        std::set<uint32_t> s;
        for (int y = 0; y < 12; ++y) s.merge(img.line(1, col, y));
        return s;
    };
    EXPECT_EQ(upper(first, 0), std::set<uint32_t>{BLACK});
    EXPECT_EQ(first.line(1, 0, 15), std::set<uint32_t>{GREY});
    EXPECT_EQ(upper(second, 0), (std::set<uint32_t>{BLACK, GREY}));
    EXPECT_EQ(upper(second, 1), std::set<uint32_t>{BLACK});
    EXPECT_EQ(second.line(1, 1, 15), std::set<uint32_t>{GREY});
}

TEST(Png, AFontThatIsNoneIsAClearError) {
    ShotMachine m;
    ASSERT_EQ(m.run("hi", "ESC").status, 0);
    write_file(m.beside("font.psf"), "not a font");
    struct Case {
        std::string font, message;
    } cases[] = {{m.beside("none.psf"), "cannot read the console font"}, {m.beside("font.psf"), "is no PSF font"}};
    for (const Case& c : cases) {
        setenv("ORVANPC_FONT", c.font.c_str(), 1);
        RunResult r = m.orvanpc({"screen", "--png", m.beside("shot.png")});
        unsetenv("ORVANPC_FONT");
        EXPECT_EQ(r.status, 1) << c.font;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(exists(m.beside("shot.png")));
    }
}

TEST(Png, AFileThatCannotBeMadeIsBadUsageAsForTheRecords) {
    ShotMachine m;
    ASSERT_EQ(m.run("hi", "ESC").status, 0);
    std::string nowhere = m.beside("no/such/folder/shot.png");
    RunResult shot = orvanpc({"screen", "--png", nowhere}, m.folder());
    EXPECT_EQ(shot.status, 2);
    EXPECT_EQ(shot.err, "orvanpc: cannot write " + nowhere + ": No such file or directory\n");
    RunResult record = orvanpc({"run", "--screens", nowhere, "--", "hi"}, m.folder());
    EXPECT_EQ(record.status, shot.status) << record.err;
}
