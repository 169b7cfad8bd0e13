// Key scripts: items, keys with the codes the BIOS gives them, and faults with their lines.
#include <gtest/gtest.h>

#include "pc/keyscript.h"

namespace {

// The BIOS key word has the scan code in the high byte and the character in the low one: the A key
// is 1E and 'a' is 61, giving 0x1E61.
uint16_t word(const pc::ScriptKey& k) { return k.key.word(); }

}  // namespace

TEST(KeyScript, ItemsInOrderWithTheirLines) {
    pc::KeyScript s = pc::parse_key_script(R"(# answers for the first screen
"ab" ENTER   # the name
{insert A: diskettes/kit} {eject b:}
{expect "Done"} {expect 25 "Esc=Exit"}
{typeahead ESC "x"}
F10 pgdn "\"\\"
"é ☺" {insert B: "with blank"}
)",
                                             "keys.txt");
    EXPECT_EQ(s.file, "keys.txt");
    // A quoted text gives one item per character, while a whole {typeahead} is one item. By line
    // that is 3 + 2 + 2 + 1 + 4 + 4 = 16.
    ASSERT_EQ(s.items.size(), 16u);
    using K = pc::ScriptItem;
    const auto& it = s.items;
    EXPECT_EQ(it[0].kind, K::key);
    EXPECT_EQ(it[0].line, 2);
    EXPECT_EQ(word(it[0].press), 0x1E61);
    EXPECT_EQ(it[0].press.name, "\"a\"");
    EXPECT_EQ(word(it[1].press), 0x3062);
    EXPECT_EQ(word(it[2].press), 0x1C0D);
    EXPECT_EQ(it[2].press.name, "ENTER");

    EXPECT_EQ(it[3].kind, K::insert);
    EXPECT_EQ(it[3].line, 3);
    // Drives are numbered from zero, A: being 0 and b: being 1 in either case.
    EXPECT_EQ(it[3].drive, 0);
    EXPECT_EQ(it[3].path, "diskettes/kit");
    EXPECT_EQ(it[4].kind, K::eject);
    EXPECT_EQ(it[4].drive, 1);

    EXPECT_EQ(it[5].kind, K::expect);
    // Row 0 means the script named no row. Written rows run from 1 to 25, so it cannot be mistaken
    // for one.
    EXPECT_EQ(it[5].row, 0);
    EXPECT_EQ(it[5].text, "Done");
    EXPECT_EQ(it[6].row, 25);
    EXPECT_EQ(it[6].text, "Esc=Exit");
    EXPECT_EQ(it[6].line, 4);

    EXPECT_EQ(it[7].kind, K::typeahead);
    // The keys of a typeahead are in keys, not in press, and the quoted "x" counts there as one
    // key.
    ASSERT_EQ(it[7].keys.size(), 2u);
    EXPECT_EQ(word(it[7].keys[0]), 0x011B);
    EXPECT_EQ(word(it[7].keys[1]), 0x2D78);

    EXPECT_EQ(word(it[8].press), 0x4400);
    // The name is given in upper case although the script wrote pgdn.
    EXPECT_EQ(it[9].press.name, "PGDN");
    EXPECT_EQ(word(it[9].press), 0x5100);
    EXPECT_EQ(word(it[10].press), 0x2822);  // Shift and the quote key
    // The recorded name is the text as a script would write it, with quotes around it and the
    // escape kept.
    EXPECT_EQ(it[10].press.name, "\"\\\"\"");
    EXPECT_EQ(word(it[11].press), 0x2B5C);
    EXPECT_EQ(it[11].press.name, "\"\\\\\"");

    // characters beyond ASCII are their CP437 codes, typed on the keypad (no scan code)
    EXPECT_EQ(word(it[12].press), 0x0082);
    EXPECT_EQ(it[12].press.name, "\"é\"");
    // A blank inside quotes is a key press of its own, the same word as SPACE.
    EXPECT_EQ(word(it[13].press), 0x3920);
    EXPECT_EQ(word(it[14].press), 0x1E01);  // the glyph of code 1 is typed as Ctrl-A
    EXPECT_EQ(it[15].kind, K::insert);
    // Quotes let a path contain a blank, which would otherwise separate two words.
    EXPECT_EQ(it[15].path, "with blank");
}

// The same character can come from different keys: CTRL-M and ENTER both give 0D, but with the
// scan codes 32 and 1C. ALT-- is the prefix ALT- followed by the hyphen key.
TEST(KeyScript, NamedKeysGiveTheBiosCodes) {
    struct Case {
        const char* name;
        uint16_t word;
    } cases[] = {
        {"ENTER", 0x1C0D}, {"ESC", 0x011B}, {"SPACE", 0x3920}, {"TAB", 0x0F09}, {"BKSP", 0x0E08},
        {"F1", 0x3B00},    {"F2", 0x3C00},  {"F5", 0x3F00},    {"F9", 0x4300},  {"F10", 0x4400},
        {"UP", 0x4800},    {"DOWN", 0x5000}, {"LEFT", 0x4B00}, {"RIGHT", 0x4D00}, {"HOME", 0x4700},
        {"END", 0x4F00},   {"PGUP", 0x4900}, {"PGDN", 0x5100}, {"INS", 0x5200},  {"DEL", 0x5300},
        {"F11", 0x8500},   {"F12", 0x8600},  {"f12", 0x8600},
        // Ctrl and a letter: the control character on the letter's key
        {"CTRL-A", 0x1E01}, {"CTRL-C", 0x2E03}, {"ctrl-z", 0x2C1A}, {"CTRL-M", 0x320D}, {"CTRL-F", 0x2106},
        // Alt and a letter or digit: no character, the key's scan code (the digits' own)
        {"ALT-A", 0x1E00}, {"ALT-X", 0x2D00}, {"alt-q", 0x1000}, {"ALT-1", 0x7800}, {"ALT-9", 0x8000},
        {"ALT-0", 0x8100}, {"ALT--", 0x8200}, {"ALT-=", 0x8300},
        // the function keys with Shift, Ctrl and Alt
        {"SHIFT-F1", 0x5400}, {"SHIFT-F10", 0x5D00}, {"SHIFT-F11", 0x8700}, {"SHIFT-F12", 0x8800},
        {"CTRL-F1", 0x5E00},  {"CTRL-F10", 0x6700},  {"CTRL-F11", 0x8900},  {"CTRL-F12", 0x8A00},
        {"ALT-F1", 0x6800},   {"ALT-F10", 0x7100},   {"ALT-F11", 0x8B00},   {"ALT-F12", 0x8C00},
        {"SHIFT-TAB", 0x0F00}, {"CTRL-ENTER", 0x1C0A},
        {"CTRL-@", 0x0300}, {"CTRL-\\", 0x2B1C}, {"CTRL-]", 0x1B1D}, {"CTRL-^", 0x071E}, {"CTRL-_", 0x0C1F},
    };
    for (const Case& c : cases) {
        std::optional<pc::Key> k = pc::named_key(c.name);
        // An unknown name gives an empty optional, so it is asserted before it is dereferenced
        // below.
        ASSERT_TRUE(k) << c.name;
        EXPECT_EQ(k->word(), c.word) << c.name;
    }
    // A prefix needs exactly one key after it that has a code with that prefix. SHIFT-A is no name
    // either; a capital letter is written as the text "A".
    for (const char* none : {"RETURN", "F13", "F0", "CTRL-1", "CTRL-", "ALT-", "ALT-AB", "SHIFT-A", "SHIFT-ESC",
                             "CTRL-ALT-X", "CTRL-CTRL-A", "ALT-F13"})
        EXPECT_FALSE(pc::named_key(none)) << none;
}

// Shift changes the character but not the key: 'a' is 0x1E61 and 'A' is 0x1E41. Tab, carriage
// return and escape give the same words as the keys TAB, ENTER and ESC.
TEST(KeyScript, CharactersGiveTheirKeyboardScanCodes) {
    struct Case {
        char c;
        uint16_t word;
    } cases[] = {
        {'a', 0x1E61}, {'A', 0x1E41}, {'z', 0x2C7A}, {'m', 0x326D}, {'1', 0x0231}, {'0', 0x0B30},
        {'!', 0x0221}, {')', 0x0B29}, {'-', 0x0C2D}, {'+', 0x0D2B}, {'[', 0x1A5B}, {'}', 0x1B7D},
        {';', 0x273B}, {'"', 0x2822}, {'~', 0x297E}, {'|', 0x2B7C}, {',', 0x332C}, {'>', 0x343E},
        {'?', 0x353F}, {' ', 0x3920}, {'\t', 0x0F09}, {'\r', 0x1C0D}, {'\x1B', 0x011B},
    };
    for (const Case& c : cases) EXPECT_EQ(pc::character_key(uint8_t(c.c)).word(), c.word) << c.c;
}

TEST(KeyScript, FaultsNameTheLineAndReason) {
    struct Case {
        std::string text;
        int line;
        std::string reason;
    } cases[] = {
        {"ENTER\nFOO", 2, "unknown key FOO"},
        // the message tells what may be written
        {"CTRL+C", 1, "the keys are ENTER ESC SPACE TAB BKSP F1 to F12 UP DOWN LEFT RIGHT HOME END PGUP PGDN INS DEL, "
                      "CTRL-A to CTRL-Z, ALT-A to ALT-Z, ALT-0 to ALT-9"},
        {"ENTER\n\"abc\nESC", 2, "not closed on its line"},
        // a backslash before the closing quote is a quote: the text goes on
        {"\"CD \\\" ENTER", 1, "not closed on its line (a backslash before the closing quote is written \\\\)"},
        {"{insert A:}", 1, "{insert} needs a drive and a path"},
        {"{insert X diskettes/kit}", 1, "{insert} needs a drive like A:"},
        {"{eject}", 1, "{eject} needs a drive like A:"},
        {"{eject A: B:}", 1, "{eject} does not take \"B:\""},
        {"{expect 26 \"x\"}", 1, "row must be 1 to 25, not 26"},
        {"{expect 0 \"x\"}", 1, "row must be 1 to 25, not 0"},
        {"{expect row \"x\"}", 1, "row must be 1 to 25, not row"},
        {"{expect}", 1, "{expect} needs a text in quotes"},
        {"{expect \"a\" \"b\"}", 1, "{expect} does not take \"b\""},
        {"\n\n{typeahead ESC", 3, "{typeahead is not closed"},
        {"{typeahead {eject A:}}", 1, "{typeahead} takes only keys"},
        {"{typeahead ESC NOPE}", 1, "unknown key NOPE"},
        {"ESC }", 1, "\"}\" without \"{\""},
        {"{press ENTER}", 1, "unknown item {press}"},
        {"{ }", 1, "must be followed by insert, eject, expect or typeahead"},
        {"\"\xFF\"", 1, "is no character of the PC"},
        {"\"€\"", 1, "\"€\" is no character of the PC"},
    };
    for (const Case& c : cases) {
        try {
            pc::parse_key_script(c.text, "k.txt");
            // Reached only if the parser threw nothing. It records a failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const pc::ScriptError& e) {
            EXPECT_EQ(e.line, c.line) << c.text;
            // The reasons are fragments, since a message may go on to list what is allowed, as the
            // one for an unknown key does.
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.text << " gave: " << e.what();
            // what() is the bare reason, and where() puts the file name and line in front, as in
            // "k.txt:2: " for the first case.
            EXPECT_EQ(e.where(), "k.txt:" + std::to_string(c.line) + ": " + e.what());
        }
    }
}

TEST(KeyScript, ABackslashThatStartsNoEscapeIsABackslash) {
    struct Case {
        std::string text;
        std::string typed;
    } cases[] = {
        {R"("CD \ORVAN")", "CD \\ORVAN"},
        {R"("C:\\KIT\\")", "C:\\KIT\\"},  // doubled, as before
        {R"("\n\t")", "\\n\\t"},
        {R"("\\\"")", "\\\""},
        {R"("a\b\\c")", "a\\b\\c"},
    };
    for (const Case& c : cases) {
        pc::KeyScript s = pc::parse_key_script(c.text, "k");
        std::string typed;
        // Each character became one key item, so joining their character bytes gives back the text
        // as typed.
        for (const pc::ScriptItem& item : s.items) typed += char(item.press.key.ascii);
        EXPECT_EQ(typed, c.typed) << c.text;
    }
    pc::KeyScript s = pc::parse_key_script(R"({expect 3 "C:\KIT>"} "\\")", "k");
    ASSERT_EQ(s.items.size(), 2u);
    // The text of an {expect} follows the same rule: \K stays a backslash and K.
    EXPECT_EQ(s.items[0].text, "C:\\KIT>");
    EXPECT_EQ(s.items[1].press.key.word(), 0x2B5C);
    EXPECT_EQ(s.items[1].press.name, "\"\\\\\"");  // records show it escaped, as a script may write it
}

TEST(KeyScript, CommentsAndBlanksAreNoItems) {
    // An empty script is valid and simply has no items.
    EXPECT_TRUE(pc::parse_key_script("", "k").items.empty());
    // The quotes after the # belong to the comment, so ENTER there is not typed.
    EXPECT_TRUE(pc::parse_key_script("  # only a comment \"ENTER\"\n\t\n", "k").items.empty());
    // '#' inside a text is a character, and a comment may follow an item directly
    pc::KeyScript s = pc::parse_key_script("\"#\"ESC#x", "k");
    // The three parts touch each other: the closing quote ends the text, ESC begins at once, and
    // the # ends the key name.
    ASSERT_EQ(s.items.size(), 2u);
    EXPECT_EQ(s.items[0].press.key.ascii, '#');
    EXPECT_EQ(s.items[1].press.name, "ESC");
}
