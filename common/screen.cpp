/*
 * Wraps console input and output around the shared state in lib: waits leave their key in lib.KEY,
 * and drawing takes its colours from the scheme held there.
 */
#include "common/screen.h"

#include "common/console.h"
#include "common/rtext.h"
#include "common/startup.h"
#include "pc/program.h"
#include "pc/regs.h"

namespace orvan {

void wait_any_key() { lib.KEY = wait_key(); }

void flush_keyboard() {
    while (!INKEY().empty()) {
    }
}

void wait_enter_or_escape() {
    for (;;) {
        wait_any_key();
        if (lib.KEY == "\r" || lib.KEY == lib.ESC) return;
        BEEP();
    }
}

void screen_colours() { COLOR(lib.SCREEN_FG, lib.SCREEN_BG); }
void message_colours() { COLOR(lib.MESSAGE_FG, lib.MESSAGE_BG); }
void alert_colours() { COLOR(lib.ALERT_FG, lib.ALERT_BG); }

void clear_status_rows() {
    screen_colours();
    LOCATE(24, 1);
    PRINT(lib.BLANK_LINE);
    LOCATE(25, 1);
    PRINT(lib.BLANK_LINE);
    LOCATE(25, 1);
    message_colours();
}

void show_text_on_this_row() { LINE_SHOW(CSRLIN(), lib.TEXT); }

void screen_with_header() {
    screen_colours();
    CLS();
    SCREEN_HEADER(lib.HEADER_FG, lib.HEADER_BG, lib.BORDER, lib.OP_ID);
}

void scroll_window_up(int top, int bottom, int left, int right) {
    // Packs a colour pair into an attribute byte: foreground in the low four bits, background
    // times 16, and foreground bit 16 moved to the blink bit 128. Foreground 30 on background 1
    // gives 14 + 128 + 16 = 158.
    int attribute = (lib.SCREEN_FG & 15) + ((lib.SCREEN_FG & 16) ? 128 : 0) + 16 * lib.SCREEN_BG;
    pc::Regs r;
    r.ax = 0x0601;
    r.bx = uint16_t((attribute & 0xFF) << 8);
    r.cx = uint16_t((top - 1) << 8 | left);
    r.dx = uint16_t((bottom - 1) << 8 | right);
    pc::intr(0x10, r);
}

}  // namespace orvan
