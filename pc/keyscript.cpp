/*
 * Turns the text of a key script into a list of items, and key names and characters into the pairs
 * of scan code and character that the BIOS gives. parse_key_script runs a Parser over the text:
 * next() cuts it into tokens, parse() makes items of them, and braced() takes further tokens
 * itself up to its closing brace. Words are looked up with named_key and the characters of quoted
 * texts with character_key; both also work without a parser. Position and line number move forward
 * with the tokens, so tokens must be taken in order. A fault ends the whole parse with a
 * ScriptError.
 */
#include "pc/keyscript.h"

#include <cctype>

#include "pc/screen_text.h"
#include "pc/text.h"

namespace pc {

namespace {

struct NamedKey {
    const char* name;
    // 0x1C0D is scan code 0x1C with character 0x0D; a low byte of 0 marks a key that types no
    // character.
    uint16_t word;  // scan code high, character low
};

// Names stand in capitals because named_key compares them with the upper-cased input. This table
// is searched before the function banks, so SHIFT-TAB, CTRL-ENTER and ALT-- must be whole entries
// here: the prefix rules further down would refuse them.
constexpr NamedKey NAMED_KEYS[] = {
    {"ENTER", 0x1C0D}, {"ESC", 0x011B},  {"SPACE", 0x3920}, {"TAB", 0x0F09},  {"BKSP", 0x0E08},
    {"F1", 0x3B00},    {"F2", 0x3C00},   {"F3", 0x3D00},    {"F4", 0x3E00},   {"F5", 0x3F00},
    {"F6", 0x4000},    {"F7", 0x4100},   {"F8", 0x4200},    {"F9", 0x4300},   {"F10", 0x4400},
    {"F11", 0x8500},   {"F12", 0x8600},
    {"UP", 0x4800},    {"DOWN", 0x5000}, {"LEFT", 0x4B00},  {"RIGHT", 0x4D00}, {"HOME", 0x4700},
    {"END", 0x4F00},   {"PGUP", 0x4900}, {"PGDN", 0x5100},  {"INS", 0x5200},  {"DEL", 0x5300},
    {"SHIFT-TAB", 0x0F00}, {"CTRL-ENTER", 0x1C0A}, {"ALT--", 0x8200}, {"ALT-=", 0x8300},
    // Ctrl with the keys of the other control characters
    {"CTRL-@", 0x0300}, {"CTRL-\\", 0x2B1C}, {"CTRL-]", 0x1B1D}, {"CTRL-^", 0x071E}, {"CTRL-_", 0x0C1F},
};

// The function keys with Shift, Ctrl and Alt: the scan codes of F1 and of F11 in each bank (F1-F10
// count on from the first, F11 and F12 from the second).
struct FunctionBank {
    const char* prefix;
    // Two bases are needed because the codes do not run on: SHIFT-F10 is 0x54 + 9 = 0x5D, but
    // SHIFT-F11 is 0x87.
    uint8_t f1, f11;
};
constexpr FunctionBank FUNCTION_BANKS[] = {{"SHIFT-", 0x54, 0x87}, {"CTRL-", 0x5E, 0x89}, {"ALT-", 0x68, 0x8B}};

// Every name a key script may give a key, for the message about one it does not know.
constexpr const char* KEY_NAMES =
    "ENTER ESC SPACE TAB BKSP F1 to F12 UP DOWN LEFT RIGHT HOME END PGUP PGDN INS DEL, CTRL-A to CTRL-Z, "
    "ALT-A to ALT-Z, ALT-0 to ALT-9, ALT-- ALT-=, SHIFT-F1 to SHIFT-F12, CTRL-F1 to CTRL-F12, ALT-F1 to ALT-F12, "
    "SHIFT-TAB, CTRL-ENTER, CTRL-@ CTRL-\\ CTRL-] CTRL-^ CTRL-_";

// The US keyboard: from each scan code, the character without and with Shift.
struct KeyRow {
    // A character's place in its string is added to this, so plain and shifted must match place
    // for place and be equally long: "e" and "E" at index 2 of the row at 0x10 both give 0x12.
    uint8_t first_scan;
    const char* plain;
    const char* shifted;
};
constexpr KeyRow KEY_ROWS[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {0x39, " ", " "},
};

// The name of a character key as records show it: the character in quotes, escaped as in a script.
std::string character_name(std::string_view utf8_char) {
    if (utf8_char == "\"" || utf8_char == "\\") return "\"\\" + std::string(utf8_char) + "\"";
    return "\"" + std::string(utf8_char) + "\"";
}

struct Token {
    enum Kind { word, text, open, close, end } kind;
    // For a text, the content with its escapes already resolved and without the quotes.
    std::string value;
    int line;
};

class Parser {
public:
    Parser(const std::string& text, const std::string& file) : src_(text), file_(file) {}

    // A quoted text gives an item for each character, so "AB" becomes two key items, both with the
    // line of the text.
    KeyScript parse() {
        KeyScript script{file_, {}};
        for (Token t = next(); t.kind != Token::end; t = next()) {
            switch (t.kind) {
            case Token::text:
                for (ScriptKey& k : text_keys(t)) script.items.push_back(key_item(std::move(k), t.line));
                break;
            case Token::word: script.items.push_back(key_item(word_key(t), t.line)); break;
            case Token::open: script.items.push_back(braced(t.line)); break;
            // No break is needed, since fail() does not return.
            case Token::close: fail(t.line, "\"}\" without \"{\"");
            case Token::end: break;
            }
        }
        return script;
    }

private:
    // References to the caller's strings, which must outlive the Parser; the KeyScript it returns
    // holds copies.
    const std::string& src_;
    const std::string& file_;
    size_t pos_ = 0;
    int line_ = 1;

    // Being noreturn lets callers use a value right after their check, as word_key does with *k.
    [[noreturn]] void fail(int line, const std::string& reason) { throw ScriptError(file_, line, reason); }

    // Skips white space and comments, then takes one token. A comment stops before its newline, so
    // that the next pass counts the line. At the end of the text it gives an end token without
    // moving, so calling it again does no harm.
    Token next() {
        for (;;) {
            if (pos_ >= src_.size()) return {Token::end, "", line_};
            char c = src_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos_;
            } else if (c == '#') {
                while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
            } else {
                break;
            }
        }
        char c = src_[pos_];
        if (c == '{') return ++pos_, Token{Token::open, "{", line_};
        if (c == '}') return ++pos_, Token{Token::close, "}", line_};
        if (c == '"') return quoted();
        size_t start = pos_;
        // Braces, quotes and "#" end a word as white space does, so "{eject A:}" needs no space
        // before its brace. A path holding one of these characters, or a space, has to be quoted.
        // The word has at least one character, as the cases above took the others.
        while (pos_ < src_.size() && !std::isspace(static_cast<unsigned char>(src_[pos_])) &&
               std::string_view("{}\"#").find(src_[pos_]) == std::string_view::npos)
            ++pos_;
        return {Token::word, src_.substr(start, pos_ - start), line_};
    }

    // Expects pos_ on the opening quote and leaves it just after the closing one.
    Token quoted() {
        Token t{Token::text, "", line_};
        ++pos_;
        for (;;) {
            // A text ending in a single backslash, such as "A:\", gets here: its backslash takes
            // the closing quote as an escaped one, which is what the message hints at.
            if (pos_ >= src_.size() || src_[pos_] == '\n')
                fail(t.line, "a text in quotes is not closed on its line (a backslash before the closing quote is "
                             "written \\\\)");
            char c = src_[pos_++];
            if (c == '"') return t;
            // \" and \\ are a quote and a backslash; any other backslash is itself, so that a DOS
            // path is written as DOS writes it: "CD \ORVAN".
            if (c == '\\' && pos_ < src_.size() && (src_[pos_] == '"' || src_[pos_] == '\\')) c = src_[pos_++];
            t.value += c;
        }
    }

    std::vector<ScriptKey> text_keys(const Token& t) {
        std::vector<ScriptKey> keys;
        std::string_view s = t.value;
        for (size_t i = 0; i < s.size();) {
            // The loop has no step of its own: cp437_from_utf8 moves i past the character it read.
            // The bytes from start to i are then that character as written, for its name or for
            // the message.
            size_t start = i;
            std::optional<uint8_t> c = cp437_from_utf8(s, i);
            if (!c) fail(t.line, "\"" + std::string(s.substr(start, i - start)) + "\" is no character of the PC");
            keys.push_back({character_key(*c), character_name(s.substr(start, i - start))});
        }
        return keys;
    }

    // Records show the name in capitals however the script wrote it: ctrl-c becomes CTRL-C.
    ScriptKey word_key(const Token& t) {
        std::optional<Key> k = named_key(t.value);
        if (!k) fail(t.line, "unknown key " + t.value + " (a text is written in quotes); the keys are " + KEY_NAMES);
        return {*k, upper(t.value)};
    }

    static ScriptItem key_item(ScriptKey k, int line) {
        ScriptItem item;
        item.kind = ScriptItem::key;
        item.line = line;
        item.press = std::move(k);
        return item;
    }

    // Takes exactly a letter and a colon, in either case: "b:" gives 1. The item name serves the
    // message alone.
    int drive_letter(const Token& t, const std::string& item) {
        if (t.kind != Token::word || t.value.size() != 2 || t.value[1] != ':' ||
            !std::isalpha(static_cast<unsigned char>(t.value[0])))
            fail(t.line, "{" + item + "} needs a drive like A:");
        return upper(t.value[0]) - 'A';
    }

    // When the script runs out, the error names the line where the item began, which is where the
    // brace is missing; a surplus token is reported on its own line.
    void closing(const std::string& item, int line) {
        Token t = next();
        if (t.kind == Token::end) fail(line, "{" + item + " is not closed by \"}\"");
        if (t.kind != Token::close) fail(t.line, "{" + item + "} does not take \"" + t.value + "\"");
    }

    // Called with the "{" already taken; takes everything up to and including the matching "}".
    // The line is that of the opening brace.
    ScriptItem braced(int line) {
        Token name = next();
        if (name.kind != Token::word) fail(line, "\"{\" must be followed by insert, eject, expect or typeahead");
        std::string what = upper(name.value);
        ScriptItem item;
        item.line = line;
        if (what == "INSERT") {
            item.kind = ScriptItem::insert;
            item.drive = drive_letter(next(), "insert");
            Token path = next();
            if (path.kind != Token::word && path.kind != Token::text) fail(line, "{insert} needs a drive and a path");
            // Only a quoted "" can be empty here, since a bare word has at least one character.
            if (path.value.empty()) fail(line, "{insert} needs a path");
            item.path = path.value;
            closing("insert", line);
        } else if (what == "EJECT") {
            item.kind = ScriptItem::eject;
            item.drive = drive_letter(next(), "eject");
            closing("eject", line);
        } else if (what == "EXPECT") {
            item.kind = ScriptItem::expect;
            Token t = next();
            if (t.kind == Token::word) {
                // Two digits at most keep stoi within range. Anything else counts as row 0, which
                // the range check refuses, as it does a written 0. Without a row word, item.row
                // keeps its 0 for the whole screen.
                bool digits = !t.value.empty() && t.value.size() <= 2 &&
                              t.value.find_first_not_of("0123456789") == std::string::npos;
                item.row = digits ? std::stoi(t.value) : 0;
                if (item.row < 1 || item.row > SCREEN_ROWS) fail(t.line, "{expect} row must be 1 to 25, not " + t.value);
                t = next();
            }
            if (t.kind != Token::text) fail(line, "{expect} needs a text in quotes");
            item.text = t.value;
            closing("expect", line);
        } else if (what == "TYPEAHEAD") {
            item.kind = ScriptItem::typeahead;
            // Names and quoted texts may be mixed; their keys join one list in script order.
            for (Token t = next();; t = next()) {
                if (t.kind == Token::close) break;
                if (t.kind == Token::end) fail(line, "{typeahead is not closed by \"}\"");
                if (t.kind == Token::open) fail(t.line, "{typeahead} takes only keys");
                if (t.kind == Token::text)
                    for (ScriptKey& k : text_keys(t)) item.keys.push_back(std::move(k));
                else
                    item.keys.push_back(word_key(t));
            }
        } else {
            fail(line, "unknown item {" + name.value + "} (insert, eject, expect or typeahead)");
        }
        return item;
    }
};

}  // namespace

// Looks the whole name up first, then strips a modifier prefix and judges what is left. ALT-F10
// becomes F10 with the Alt bank: 0x68 + 9 = 0x71.
std::optional<Key> named_key(const std::string& name) {
    std::string n = upper(name);
    for (const NamedKey& k : NAMED_KEYS)
        if (n == k.name) return Key{uint8_t(k.word), uint8_t(k.word >> 8)};
    for (const FunctionBank& b : FUNCTION_BANKS) {
        std::string prefix = b.prefix;
        if (n.compare(0, prefix.size(), prefix) != 0) continue;
        std::string key = n.substr(prefix.size());
        // Shift, Ctrl or Alt with F1-F12
        if (std::optional<Key> f = named_key(key); f && key.size() >= 2 && key[0] == 'F' && f->ascii == 0) {
            // The lookup just above has shown the key to be F1 to F12, so stoi gets a valid
            // number. CTRL-F12 gives 0x89 + 12 - 11 = 0x8A.
            int number = std::stoi(key.substr(1));
            return Key{0, uint8_t(number <= 10 ? b.f1 + number - 1 : b.f11 + number - 11)};
        }
        // Once a prefix has matched, no other bank can, so an unsuitable rest ends the search.
        if (key.size() != 1 || prefix == "SHIFT-") return std::nullopt;
        char c = key[0];
        bool letter = c >= 'A' && c <= 'Z';
        // Ctrl with a letter: its control character, on the letter's key
        if (prefix == "CTRL-" && letter) return Key{uint8_t(c - 'A' + 1), character_key(uint8_t(c)).scan};
        // Alt with a letter or a digit: no character, and the key's scan code (the digits' own)
        if (prefix == "ALT-" && letter) return Key{0, character_key(uint8_t(c)).scan};
        // ALT-1 to ALT-9 run from 0x78 to 0x80; zero follows nine on the keyboard and is handled
        // next.
        if (prefix == "ALT-" && c >= '1' && c <= '9') return Key{0, uint8_t(0x78 + c - '1')};
        if (prefix == "ALT-" && c == '0') return Key{0, 0x81};
        return std::nullopt;
    }
    return std::nullopt;
}

// The control characters that have keys of their own must come first: otherwise 8 would count as
// Ctrl-H and get the scan code of H instead of Backspace.
Key character_key(uint8_t c) {
    switch (c) {
    case 8: return {8, 0x0E};
    case 9: return {9, 0x0F};
    case 10: return {10, 0x1C};  // Ctrl-Enter
    case 13: return {13, 0x1C};
    case 27: return {27, 0x01};
    default: break;
    }
    // Character 3 looks up "c" and so gets 0x2E. The recursion ends there, because letters lie
    // outside 1 to 26.
    if (c >= 1 && c <= 26) return {c, character_key(uint8_t('a' + c - 1)).scan};  // Ctrl and a letter
    for (const KeyRow& row : KEY_ROWS)
        for (int i = 0; row.plain[i]; ++i)
            if (row.plain[i] == char(c) || row.shifted[i] == char(c)) return {c, uint8_t(row.first_scan + i)};
    return {c, 0};
}

KeyScript parse_key_script(const std::string& text, const std::string& file) { return Parser(text, file).parse(); }

}  // namespace pc
