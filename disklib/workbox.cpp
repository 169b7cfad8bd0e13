/*
 * Draws the working box and resets the list position that LIST_LINE advances, so both start
 * together.
 */
#include "disklib/workbox.h"

#include "common/rtext.h"
#include "common/startup.h"
#include "disklib/diskvars.h"

namespace orvan {

void BOX_OPEN() {
    BOX_DRAW(lib.BOX_FG, lib.BOX_BG, BOX_TOP, BOX_LEFT, BOX_WIDTH, BOX_HEIGHT);
    disk.LIST_ROW = LIST_FIRST_ROW;
    disk.LIST_SCROLLED = FALSE;
}

}  // namespace orvan
