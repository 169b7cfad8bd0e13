// START's network settings in multi-user mode: the NetWare shell must answer, and it is set up for
// the program START chains to. The shell's answers to the settings are not examined.
#include "common/console.h"
#include "common/runerror.h"
#include "disklib/fileserv.h"
#include "pc/program.h"
#include "start/start.h"

namespace orvan {

namespace {

void shell_call(uint16_t ax, uint16_t dx = 0) {
    pc::Regs r;
    r.ax = ax;
    r.dx = dx;
    pc::intr(0x21, r);
}

}  // namespace

void NET_CAPTURE_END() { shell_call(0xDF00, 0x0001); }
void NET_EOJ() { shell_call(0xD600); }
void NET_ERRMODE(int16_t mode) { shell_call(0xDD00, uint16_t(mode & 0xFF)); }
void NET_LOCKMODE(int16_t mode) { shell_call(uint16_t(0xC600 | (mode & 0xFF))); }
void NET_REOPEN(int16_t value) { shell_call(0xE800, uint16_t(value & 0xFF)); }

void NETWORK_SETTINGS() {
    int16_t found = 0;
    NET_DETECT(found);
    if (found != 1) {
        PRINT_LINE();
        PRINT_LINE("Novell not detected.");
        END(NOT_CHAINED);
    }
    NET_CAPTURE_END();
    NET_EOJ();
    NET_ERRMODE(2);
    NET_LOCKMODE(1);
    NET_REOPEN(1);
}

}  // namespace orvan
