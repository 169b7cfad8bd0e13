// The speaker. The PC has no sound of its own: a beep and a tone are events of the run, which a
// front-end may sound and a test may count.
#include <string>

#include "pc/bios/bios.h"
#include "pc/machine.h"

namespace pc {

void beep() { machine().event("beep"); }

void tone(int hz, int ticks) { machine().event("tone " + std::to_string(hz) + " " + std::to_string(ticks)); }

}  // namespace pc
