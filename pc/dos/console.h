// The CON device as DOS's handles and console functions see it.
#pragma once
#include <cstdint>
#include <string>

namespace pc {

// Writes through the BIOS teletype (so BEL beeps, CR LF move the cursor, the screen scrolls).
void console_write(const uint8_t* data, uint32_t n);
// Reads from CON as DOS does for a handle in cooked mode: a line is edited with echo (Backspace,
// Esc cancels, the template keys copy from the line read before), ended by Enter, and handed out
// with CR LF, n bytes at a time.
uint32_t console_read(uint8_t* to, uint32_t n);
// DOS's buffered line input (0Ah) into a string of at most max characters (without the CR),
// edited against template_line with DOS's keys: F1 or Right one character of the template, F2 x
// up to x, F3 the rest, F4 x skips up to x, Del skips one, Ins inserts, F5 makes the line the
// template, F6 gives Ctrl-Z, Esc cancels the line, Backspace or Left takes one back.
std::string console_line(uint8_t max, const std::string& template_line);

}  // namespace pc
