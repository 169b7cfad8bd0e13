// The BIOS services: video (int 10h), keyboard (int 16h), time of day (int 1Ah).
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "pc/machine.h"
#include "pc/regs.h"

namespace pc {

void int10(Regs& r);
void int16(Regs& r);
void int1a(Regs& r);

// Teletype output of one character at the cursor, as int 10h 0Eh does it (BEL beeps, CR, LF,
// BS, scrolling at the bottom).
void tty_out(uint8_t ch);
// The same for a run of characters, as tty_out of each, the screen told of the change once at
// the end. With dos_tabs a tab moves on to the next multiple of 8 columns in blanks, as DOS's CON
// shows it; without, it shows its glyph as the BIOS does. DOS's console output goes through it.
void tty_write(const uint8_t* data, size_t n, bool dos_tabs);

// Keyboard buffer of the BIOS data area: a key waiting, without taking it; taking one (blocking
// through the console when none waits); putting one (front-ends, typeahead).
// When the console says no key will ever come (a key script ran out), key_take ends the program
// with ProgramExit{NO_MORE_KEYS_EXIT} and exit type 1, as a break would; the front-end reports
// the run's end itself.
constexpr int NO_MORE_KEYS_EXIT = 255;
bool key_waiting(Key& k);
Key key_take();
bool key_put(Key k);
void key_flush();

// The PC's clock: seconds since 1970 (local time of the PC) and ticks since midnight.
int64_t clock_now();
uint32_t ticks_since_midnight();
// The same clock as a calendar date and time (read as UTC fields, since the PC's clock keeps its
// local time without a zone), and the clock moved so that it shows tm now.
std::tm clock_calendar();
void set_clock_calendar(std::tm tm);
// The time of day as DOS tells it (2Ch): the clock the tick count runs on, to its hundredths
// (the tick count of the data area kept current); and the clock set to a time of day to the
// hundredth, keeping its date (2Dh).
struct TimeOfDay {
    uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
};
TimeOfDay time_of_day();
void set_time_of_day(const TimeOfDay& t);
// A date the PC's calendar holds, as DOS takes it: 1980 to 2099, a day its month has.
bool valid_dos_date(int year, int month, int day);
// The host's monotonic clock, on which the PC's clock runs from its boot.
int64_t host_monotonic_ns();

}  // namespace pc

namespace pc {
// The speaker: a beep (BEL), an event; its tone is the programs' (pc/program.h).
void beep();
}  // namespace pc
