// The speaker. The PC has no sound of its own: a beep and a tone are events of the run, which a
// front-end may sound and a test may count.
#include <cstdio>
#include <string>

#include "pc/bios/bios.h"
#include "pc/machine.h"
#include "pc/program.h"

namespace pc {

void beep() { machine().event("beep"); }

// The ticks as a decimal without trailing zeros: "9", "0.3".
void tone(int hz, double ticks) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", ticks);
    machine().event("tone " + std::to_string(hz) + " " + text);
}

}  // namespace pc
