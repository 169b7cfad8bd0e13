// Memory allocation (48h, 49h, 4Ah). A program finds free what the machine's configuration
// grants, less what resident programs hold and what it has allocated itself.
#include "pc/dos/services.h"
#include "pc/drives/drive.h"
#include "pc/machine.h"

namespace pc {

namespace {

uint32_t allocated_paragraphs = 0;  // this program's own blocks
uint16_t next_block = 0x4000;       // segments handed out; the blocks hold no data of the PC's

uint16_t free_paragraphs() {
    Kernel* k = machine().kernel;
    uint32_t free = k->free_memory > k->resident_bytes ? k->free_memory - k->resident_bytes : 0;
    uint32_t paragraphs = free / 16;
    paragraphs = paragraphs > allocated_paragraphs ? paragraphs - allocated_paragraphs : 0;
    return uint16_t(std::min<uint32_t>(paragraphs, 0xFFFF));
}

}  // namespace

void dos_memory(Regs& r) {
    switch (r.ah()) {
    case 0x48: {
        uint16_t available = free_paragraphs();
        if (r.bx > available) {
            r.bx = available;
            return r.fail(doserr::INSUFFICIENT_MEMORY);
        }
        allocated_paragraphs += r.bx;
        r.ax = next_block;
        next_block = uint16_t(next_block + r.bx);
        r.ok();
        break;
    }
    case 0x49: r.ok(); break;
    case 0x4A: {
        uint16_t available = free_paragraphs();
        if (r.bx > available) {
            r.bx = available;
            return r.fail(doserr::INSUFFICIENT_MEMORY);
        }
        r.ok();
        break;
    }
    default: r.set_al(0); break;
    }
}

}  // namespace pc
