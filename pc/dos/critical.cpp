// Device errors and the critical-error interrupt 24h: how DOS asks the program what to do, and
// DOS's own handler for programs that install none.
#include "pc/dos/critical.h"

#include <string>

#include "pc/bios/bios.h"
#include "pc/dos/console.h"
#include "pc/machine.h"
#include "pc/text.h"

namespace pc {

namespace {

// AH at int 24h: bit 0 writing, bits 1-2 the area of the disk, bits 3-5 the answers DOS allows,
// bit 7 clear for a disk (set for a character device).
constexpr uint8_t WRITING = 0x01;
constexpr uint8_t DATA_AREA = 2 << 1;
constexpr uint8_t FAIL_ALLOWED = 0x08;
constexpr uint8_t RETRY_ALLOWED = 0x10;
constexpr uint8_t IGNORE_ALLOWED = 0x20;

// What an abort leaves as the program's return code; 4Dh tells the abort by its exit type 2.
constexpr int ABORT_RETURN_CODE = 0;

// DOS 3.3's names of the device error codes; "error" follows them except for a general failure.
std::string error_text(int code) {
    switch (code) {
    case 0: return "Write protect error";
    case 1: return "Bad unit error";
    case 2: return "Not ready error";
    case 3: return "Bad command error";
    case 4: return "Data error";
    case 5: return "Bad call format error";
    case 6: return "Seek error";
    case 7: return "Non-DOS disk error";
    case 8: return "Sector not found error";
    case 9: return "No paper error";
    case 10: return "Write fault error";
    case 11: return "Read fault error";
    case 15: return "Invalid disk change";
    default: return "General failure";
    }
}

// The program's own handler is reachable from its vector; anything else (a vector left pointing
// into a program that ended) gets DOS's handler.
bool handler_installed() {
    Machine& m = machine();
    FarPtr v = m.mem.vector(0x24);
    return v.seg == BIOS_SEGMENT || (v.seg == HOST_CODE_SEGMENT && v.off < m.host_code.size());
}

}  // namespace

CriticalAnswer critical_error(int drive, const Status& s) {
    Regs r;
    r.set_ah(uint8_t((s.writing ? WRITING : 0) | DATA_AREA | FAIL_ALLOWED | RETRY_ALLOWED | IGNORE_ALLOWED));
    r.set_al(uint8_t(drive));
    r.di = uint16_t(s.device & 0xFF);
    if (handler_installed()) intr(0x24, r);
    else int24_default(r);

    switch (r.al()) {
    case 0: return CriticalAnswer::ignore;
    case 1: return CriticalAnswer::retry;
    case 2:
        machine().self().exit_type = 2;
        throw ProgramExit{ABORT_RETURN_CODE, true};
    default: return CriticalAnswer::fail;  // 3, and answers DOS does not know
    }
}

void int24_default(Regs& r) {
    std::string prompt = "\r\n" + error_text(r.di & 0xFF) + ((r.ah() & WRITING) ? " writing" : " reading") +
                         " drive " + char('A' + r.al() % 26) + "\r\nAbort, Retry, Fail?";
    console_write(reinterpret_cast<const uint8_t*>(prompt.data()), uint32_t(prompt.size()));
    for (;;) {
        Key k = key_take();
        int answer;
        switch (upper(char(k.ascii))) {
        case 'A': answer = 2; break;
        case 'R': answer = 1; break;
        case 'F': answer = 3; break;
        case 'I': answer = (r.ah() & IGNORE_ALLOWED) ? 0 : -1; break;  // taken, though not offered
        default: answer = -1; break;
        }
        if (answer < 0) continue;
        tty_out(k.ascii);
        tty_out('\r');
        tty_out('\n');
        r.set_al(uint8_t(answer));
        return;
    }
}

}  // namespace pc
