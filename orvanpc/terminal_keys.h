// The keys of a terminal as the PC's keyboard gives them: the character and scan code the BIOS
// puts into its buffer, and the name the records show.
#pragma once
#include <cstddef>
#include <optional>
#include <vector>

#include "pc/keyscript.h"

namespace orvanpc {

// What ncurses read (wget_wch): a character, or with function_key a KEY_ code. nullopt for
// keys the PC has no key for.
std::optional<pc::ScriptKey> pc_key(int code, bool function_key);
// Alt with a letter, digit, "-" or "=" (which terminals send as Esc and the key): character 0
// and the key's scan code (digits 120-129). nullopt for other keys.
std::optional<pc::ScriptKey> alt_key(int code);

// Teaches ncurses the keys that terminals send beyond what their terminfo entry tells: the
// numeric keypad in application mode (Esc O p to y, which ncurses would read as Esc, O and a
// letter) and the function keys with Shift, Ctrl and Alt in xterm's form (as GNU screen passes
// them on). Call once the terminal is in keypad mode.
void define_terminal_keys();

// A code as ncurses read it (wget_wch): a character, or with function_key a KEY_ code.
struct TypedCode {
    int code;
    bool function_key;
};
// Where an escape sequence that starts at typed[at] ends, the index of its last code; `at` when
// none starts there. Esc [ with parameters and a final character, or Esc O and one character,
// come from a key in one read: a person cannot type them as fast. A sequence the terminal's
// entry does not tell is a key the PC has no use for, not an Esc and some text.
size_t unknown_sequence_end(const std::vector<TypedCode>& typed, size_t at);

}  // namespace orvanpc
