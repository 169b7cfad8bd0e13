// Key scripts: the keys, diskette changes and expectations of a headless run, in the order the
// operator would type and check them.
//
//   "text"  ENTER ESC SPACE TAB BKSP F1..F12 UP DOWN LEFT RIGHT HOME END PGUP PGDN INS DEL
//   CTRL-A..CTRL-Z  ALT-A..ALT-Z  ALT-0..ALT-9  SHIFT-, CTRL- and ALT-F1..F12  SHIFT-TAB ...
//   {insert A: PATH}  {eject A:}  {expect "text"}  {expect ROW "text"}  {typeahead ITEM ...}
//
// Items are separated by white space; '#' starts a comment to the end of the line. In a text,
// \" is a quote and \\ a backslash; any other backslash stands for itself ("CD \ORVAN").
#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace pc {

// One key with the name records show for it: ENTER, F1, "a".
struct ScriptKey {
    Key key;
    std::string name;
};

struct ScriptItem {
    enum Kind { key, insert, eject, expect, typeahead };
    Kind kind = key;
    int line = 0;                  // where the item stands in the script
    ScriptKey press;               // key
    int drive = 0;                 // insert, eject: 0 = A:
    std::string path;              // insert: as written (relative to the machine folder)
    int row = 0;                   // expect: 1-25, or 0 for the whole screen
    std::string text;              // expect: UTF-8
    std::vector<ScriptKey> keys;   // typeahead
};

struct KeyScript {
    std::string file;
    std::vector<ScriptItem> items;
};

// A fault in a key script: file, line and reason.
struct ScriptError : std::runtime_error {
    std::string file;
    int line;
    ScriptError(std::string f, int l, const std::string& reason)
        : std::runtime_error(reason), file(std::move(f)), line(l) {}
    std::string where() const { return file + ":" + std::to_string(line) + ": " + what(); }
};

// Parses the text of a key script; file names it in errors. Throws ScriptError.
KeyScript parse_key_script(const std::string& text, const std::string& file);

// A named key (ENTER, F1, CTRL-C, ALT-X, SHIFT-F12 ...; any case) with the scan code and
// character the BIOS gives it.
std::optional<Key> named_key(const std::string& name);
// The key that types a CP437 character: printable ASCII with its PC keyboard scan code, other
// characters as the Alt-and-keypad entry gives them (scan code 0).
Key character_key(uint8_t c);

}  // namespace pc
