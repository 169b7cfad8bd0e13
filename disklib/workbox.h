// The working box of VERLIFT's screens: one framed box in the box colours, rows 4 to 19 and
// columns 2 to 77, inside which the progress list runs (rows 5 to 18 from column 3, each line a
// field 74 characters wide; once row 18 is written the inside of the frame scrolls up before each
// further line). The phases open it whenever they start a new screen of work, and the diskette-set
// load writes into it.
#pragma once

namespace orvan {

inline constexpr int BOX_TOP = 4, BOX_LEFT = 2, BOX_WIDTH = 76, BOX_HEIGHT = 16;
inline constexpr int LIST_FIRST_ROW = 5, LIST_LAST_ROW = 18, LIST_COLUMN = 3, LIST_WIDTH = 74;

// BOX.OPEN: draws the working box (BOX.DRAW in the box colours) and resets the progress list: the
// next line goes to row 5, and the list has not scrolled.
void BOX_OPEN();

}  // namespace orvan
