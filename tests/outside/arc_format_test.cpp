// The archive format of PKXARC: what the builder writes, and every damage the reader refuses.
#include <gtest/gtest.h>

#include "tools/arc_format.h"

namespace {

// These tests pin down an archive format in both directions: entries go through arc::build to
// bytes and back through arc::parse, hand-written damaged archives go to the parser alone, and
// unusable names go to the builder. The parser reports failure by a reason string, empty on
// success, while the builder throws. The shared entries cover a lower-case name, an empty file and
// binary data, whose explicit length 5 keeps the leading NUL from ending the string.
const std::vector<arc::Entry> TOOLS = {{"two23.exe", "ORVANPC-PROGRAM TWO23\r\n"}, {"EMPTY.TXT", ""},
                                       {"BIN.DAT", std::string("\0\r\n\x1A\xFF", 5)}};

}  // namespace

TEST(ArcFormat, BuiltArchiveReadsBackInUpperCase) {
    std::string bytes = arc::build(TOOLS);
    EXPECT_EQ(bytes.substr(0, 11), "ORVANARC1\r\n");
    // The size counts the content alone: 15 + 1 + 5 characters and CR LF make 23.
    EXPECT_EQ(bytes.substr(11, 19), "FILE TWO23.EXE 23\r\n");
    EXPECT_TRUE(bytes.ends_with("\r\nEND\r\n"));

    std::vector<arc::Entry> back;
    ASSERT_EQ(arc::parse(bytes, back), "");
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].name, "TWO23.EXE");
    EXPECT_EQ(back[0].bytes, TOOLS[0].bytes);
    EXPECT_EQ(back[1].bytes, "");
    EXPECT_EQ(back[2].bytes, TOOLS[2].bytes);

    // back still holds three entries here, so parsing an empty archive must also clear its output.
    ASSERT_EQ(arc::parse(arc::build({}), back), "");
    EXPECT_TRUE(back.empty());
}

TEST(ArcFormat, DamagedArchivesAreRefusedWhole) {
    // Cutting 5 bytes off this removes exactly "END\r\n". In the size 10 case the count swallows
    // "abc\r\nEND\r\n", leaving no CR LF after the data; with size 2, "c" stands where it belongs.
    std::string good = arc::build(TOOLS);
    struct Case {
        std::string bytes, reason;
    } cases[] = {
        {"", "no ORVANARC1 header"},
        {"ORVANARC2\r\nEND\r\n", "no ORVANARC1 header"},
        {good.substr(0, good.size() - 5), "no END line"},
        {"ORVANARC1\r\nFILE A.TXT 10\r\nabc\r\nEND\r\n", "A.TXT is truncated"},
        {"ORVANARC1\r\nFILE A.TXT 2\r\nabc\r\nEND\r\n", "A.TXT is truncated"},
        {"ORVANARC1\r\nFILE A.TXT x\r\n\r\nEND\r\n", "bad entry line"},
        {"ORVANARC1\r\nFILE A.TXT\r\nEND\r\n", "bad entry line"},
        {"ORVANARC1\r\nSTUFF\r\nEND\r\n", "bad entry line"},
        {"ORVANARC1\r\nFILE ..\\AUTOEXEC.BAT 0\r\n\r\nEND\r\n", "bad file name"},
        {"ORVANARC1\r\nFILE C:X.BAT 0\r\n\r\nEND\r\n", "bad file name"},
        {"ORVANARC1\r\nFILE CON 0\r\n\r\nEND\r\n", "bad file name"},
        {"ORVANARC1\r\nFILE NUL.TXT 0\r\n\r\nEND\r\n", "bad file name"},
        {"ORVANARC1\r\nFILE TOOLONGNAME.EXE 0\r\n\r\nEND\r\n", "bad file name"},
        {"ORVANARC1\r\nFILE A.TXT 0\r\n\r\nFILE a.txt 0\r\n\r\nEND\r\n", "twice"},
        {good + "x", "bytes after the END line"},
    };
    for (const Case& c : cases) {
        // Starts non-empty to prove that a refusal leaves no entries, old or partly read.
        std::vector<arc::Entry> entries{{"LEFT.OVR", "x"}};
        std::string reason = arc::parse(c.bytes, entries);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.bytes << " gave: " << reason;
        EXPECT_TRUE(entries.empty()) << c.bytes;
    }
}

TEST(ArcFormat, BuilderRefusesNamesAnArchiveCannotHold) {
    for (const char* name : {"", "DIR\\X.EXE", "A:X.EXE", "AUX", "NAME.", "NINECHARS.EXE", "X.LONG", "TWO DOTS.A.B"})
        EXPECT_THROW(arc::build({{name, ""}}), std::invalid_argument) << name;
    // Names are stored in upper case, so these two would collide.
    EXPECT_THROW(arc::build({{"A.EXE", ""}, {"a.exe", ""}}), std::invalid_argument);
    EXPECT_NO_THROW(arc::build({{"$X_1-~.A#&", ""}, {"README", ""}}));
}
