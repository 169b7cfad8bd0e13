// The keys of a terminal as the PC's keyboard gives them: the character and scan code the BIOS
// puts into its buffer, and the name the records show.
#pragma once
#include <optional>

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

}  // namespace orvanpc
