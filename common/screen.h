// The keyboard and screen routines of the library, over the key variable (lib.KEY), the text
// variable (lib.TEXT) and the colour pairs of the scheme chosen at start-up.
#pragma once

namespace orvan {

// Waits for a key and stores it in the key variable; no echo.
void wait_any_key();
// Reads and discards keys until none is waiting; does not wait itself.
void flush_keyboard();
// Waits until the key is Enter or Escape; every other key beeps and is discarded.
void wait_enter_or_escape();

void screen_colours();   // positions 67/68
void message_colours();  // positions 71/72
void alert_colours();    // positions 73/74

// The blank line at rows 24 and 25 in the screen colours, the cursor at row 25, column 1, then the
// message colours.
void clear_status_rows();
// LINE.SHOW of the text variable on the cursor's row.
void show_text_on_this_row();
// The screen colours, a cleared screen, then the standard header.
void screen_with_header();
// Scrolls rows top..bottom (from 1), columns left..right (from 0) up one line through the video
// BIOS; the freed line is blank in the screen colours.
void scroll_window_up(int top, int bottom, int left, int right);

}  // namespace orvan
