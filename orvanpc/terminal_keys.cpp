#include "orvanpc/terminal_keys.h"

#include <cstdio>
#include <iterator>
#include <string>

#include "pc/screen_text.h"

#define NCURSES_NOMACROS
#include <ncursesw/curses.h>

namespace orvanpc {

namespace {

// A key by the name key scripts give it, which is also the name the records show.
pc::ScriptKey named(const std::string& name) { return {*pc::named_key(name), name}; }

// A character key, named as a key script writes it.
std::optional<pc::ScriptKey> character(char32_t c) {
    std::string text = pc::utf8_of(c);
    size_t pos = 0;
    std::optional<uint8_t> byte = pc::cp437_from_utf8(text, pos);
    if (!byte || *byte < 32) return std::nullopt;
    std::string name = text == "\"" || text == "\\" ? "\"\\" + text + "\"" : "\"" + text + "\"";
    return pc::ScriptKey{pc::character_key(*byte), name};
}

// The keys of the numeric keypad, as a VT100 sends them in application mode (Esc O and the
// final), with the character and scan code of the PC's keypad. Their key codes are our own,
// far above those ncurses gives out.
constexpr int KEYPAD_CODE = 0x3000;
struct KeypadKey {
    char final;
    uint8_t ascii, scan;
};
constexpr KeypadKey KEYPAD[] = {{'p', '0', 0x52}, {'q', '1', 0x4F}, {'r', '2', 0x50}, {'s', '3', 0x51},
                                {'t', '4', 0x4B}, {'u', '5', 0x4C}, {'v', '6', 0x4D}, {'w', '7', 0x47},
                                {'x', '8', 0x48}, {'y', '9', 0x49}, {'n', '.', 0x53}, {'k', '+', 0x4E},
                                {'m', '-', 0x4A}, {'j', '*', 0x37}, {'o', '/', 0x35}, {'M', '\r', 0x1C}};

std::optional<pc::ScriptKey> function(int code) {
    if (code >= KEYPAD_CODE && code < KEYPAD_CODE + int(std::size(KEYPAD))) {
        const KeypadKey& k = KEYPAD[code - KEYPAD_CODE];
        if (k.ascii == '\r') return named("ENTER");
        return pc::ScriptKey{{k.ascii, k.scan}, "\"" + std::string(1, char(k.ascii)) + "\""};
    }
    // F1-F10 alone, with Shift, Ctrl and Alt (ncurses counts them on: F13 is Shift-F1, F25
    // Ctrl-F1, F49 Alt-F1), as the PC numbers them from 59, 84, 94 and 104.
    struct Bank {
        int first;
        const char* prefix;
    };
    constexpr Bank BANKS[] = {{1, "F"}, {13, "SHIFT-F"}, {25, "CTRL-F"}, {49, "ALT-F"}};
    for (const Bank& b : BANKS)
        if (code >= KEY_F(b.first) && code < KEY_F(b.first + 10)) return named(b.prefix + std::to_string(code - KEY_F(b.first) + 1));
    switch (code) {
    case KEY_UP: return named("UP");
    case KEY_DOWN: return named("DOWN");
    case KEY_LEFT: return named("LEFT");
    case KEY_RIGHT: return named("RIGHT");
    case KEY_HOME: return named("HOME");
    case KEY_END: return named("END");
    case KEY_PPAGE: return named("PGUP");
    case KEY_NPAGE: return named("PGDN");
    case KEY_IC: return named("INS");
    case KEY_DC: return named("DEL");
    case KEY_BACKSPACE: return named("BKSP");
    case KEY_ENTER: return named("ENTER");
    case KEY_BTAB: return named("SHIFT-TAB");
    default: return std::nullopt;
    }
}

}  // namespace

std::optional<pc::ScriptKey> alt_key(int code) {
    if (code >= 'a' && code <= 'z') code -= 'a' - 'A';
    bool known = (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9') || code == '-' || code == '=';
    if (!known) return std::nullopt;
    return named("ALT-" + std::string(1, char(code)));
}

void define_terminal_keys() {
    for (size_t i = 0; i < std::size(KEYPAD); ++i) define_key((std::string("\033O") + KEYPAD[i].final).c_str(), KEYPAD_CODE + int(i));
    // F1-F12 with xterm's modifier parameter (2 Shift, 5 Ctrl, 3 Alt) as ncurses numbers them
    // (F13 is Shift-F1, F25 Ctrl-F1, F49 Alt-F1), where the terminfo entry has no such key.
    struct Modifier {
        int parameter, offset;
    };
    constexpr Modifier MODIFIERS[] = {{2, 12}, {5, 24}, {3, 48}};
    constexpr const char* KEYS[] = {"1;%dP", "1;%dQ", "1;%dR", "1;%dS", "15;%d~", "17;%d~",
                                    "18;%d~", "19;%d~", "20;%d~", "21;%d~", "23;%d~", "24;%d~"};
    for (const Modifier& m : MODIFIERS)
        for (int n = 0; n < 12; ++n) {
            char sequence[16] = "\033[";
            std::snprintf(sequence + 2, sizeof sequence - 2, KEYS[n], m.parameter);
            if (key_defined(sequence) == 0) define_key(sequence, KEY_F(n + 1 + m.offset));
        }
}

std::optional<pc::ScriptKey> pc_key(int code, bool function_key) {
    if (function_key) return function(code);
    switch (code) {
    case 27: return named("ESC");
    case '\r': return named("ENTER");
    case '\n': return named("CTRL-ENTER");
    case '\t': return named("TAB");
    case 8:
    case 127: return named("BKSP");  // terminals send either for Backspace
    case 0: return named("CTRL-@");
    case 28: return named("CTRL-\\");
    case 29: return named("CTRL-]");
    case 30: return named("CTRL-^");
    case 31: return named("CTRL-_");
    default: break;
    }
    if (code >= 1 && code <= 26) return named("CTRL-" + std::string(1, char('A' + code - 1)));
    if (code < 32) return std::nullopt;
    return character(char32_t(code));
}

size_t unknown_sequence_end(const std::vector<TypedCode>& typed, size_t at) {
    auto plain = [&](size_t i) { return i < typed.size() && !typed[i].function_key; };
    if (!plain(at) || typed[at].code != 27 || !plain(at + 1)) return at;
    if (typed[at + 1].code == 'O') return plain(at + 2) ? at + 2 : at;
    if (typed[at + 1].code != '[') return at;
    for (size_t i = at + 2; plain(i); ++i) {
        int c = typed[i].code;
        if (c >= 0x40 && c <= 0x7E) return i;  // the final character
        if (c < 0x20 || c > 0x3F) return at;   // neither parameter nor intermediate: no sequence
    }
    return at;
}

}  // namespace orvanpc
