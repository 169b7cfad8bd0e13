// The screen and keyboard statements of the run time: LOCATE, COLOR, PRINT, CLS and the cursor
// through the video BIOS (int 10h), keys through the keyboard BIOS (int 16h).
#pragma once
#include <cstdint>
#include <string>

namespace orvan {

// COLOR foreground, background: foreground 0-15, 16-31 blinking; background 0-7 (higher values
// keep their low three bits).
void COLOR(int foreground, int background);
// The text attribute byte of a colour pair.
uint8_t attribute_of(int foreground, int background);
uint8_t current_attribute();

// CLS: the whole screen blank in the current colours, cursor at row 1, column 1.
void CLS();
// LOCATE row, column (from 1).
void LOCATE(int row, int column);
// CSRLIN and POS(0): the cursor's row and column (from 1).
int CSRLIN();
int POS();
// The cursor: shown with scan lines start to stop, or hidden.
void show_cursor(int start, int stop);
void hide_cursor();
bool cursor_hidden();
// The shape in which line input shows the cursor (the program's CURSOR.START and CURSOR.STOP).
void cursor_shape(int start, int stop);

// PRINT items at the cursor in the current colours. An item that does not fit in the rest of the
// row starts on the next one, as the console does; a new line at the bottom scrolls the screen.
void PRINT(const std::string& text);
void PRINT_LINE(const std::string& text = "");
// A number item as the console prints it (" 5 ", "-5 ").
void PRINT_NUMBER(long value);
// Writes text at row, column in attribute without moving the cursor or scrolling; cut at column 80.
void write_at(int row, int column, const std::string& text, uint8_t attribute);
// Writes count copies of ch at row, column in attribute, the same way (one video BIOS call).
void write_repeated_at(int row, int column, char ch, int count, uint8_t attribute);

// BEEP.
void BEEP();
// SOUND frequency, duration: a tone of frequency Hz for duration clock ticks (18.2 a second; a
// fraction of one too).
void SOUND(int frequency, double duration);

// KEY n, text: what function key n (1-10) types into line input.
void KEY(int n, const std::string& text);

// A key as the run time gives it: one character, or a zero byte and the extended code.
std::string key_text(uint16_t bios_key);
// Waits for a key (int 16h, 00h).
std::string wait_key();
// INKEY$: a waiting key, or "" when none waits.
std::string INKEY();

// LINE INPUT from the keyboard: prints prompt, reads a line with echo (Backspace deletes, Esc
// clears the line, Enter ends it) and moves to the next row. A function key types the text
// assigned to it with KEY, other extended keys type nothing. The cursor shows while typing.
std::string LINE_INPUT(const std::string& prompt = "");

// The video memory segment of the current display (B000 monochrome, B800 colour).
uint16_t video_segment();

}  // namespace orvan
