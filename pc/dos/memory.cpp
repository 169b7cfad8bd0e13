// Memory allocation (48h, 49h, 4Ah). A program finds free what the machine's configuration
// grants, less what resident programs hold and what it has allocated itself.
//
// Resident programs hold the memory from BLOCKS_BASE up, in the order they went resident (31h);
// a program's own blocks lie above them, where DOS's first fit puts them. Freeing a block inside
// the resident memory gives back that resident block and every one above it, as RELEASE does
// with what was made resident after its MARK.
#include "pc/dos/services.h"
#include "pc/drives/drive.h"
#include "pc/machine.h"

namespace pc {

namespace {

constexpr uint16_t BLOCKS_BASE = 0x4000;
uint32_t allocated_paragraphs = 0;  // this program's own blocks; they hold no data of the PC's

// The first segment above the resident programs.
uint32_t resident_top() { return BLOCKS_BASE + machine().kernel->resident_bytes / 16; }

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
        r.ax = uint16_t(std::min<uint32_t>(resident_top() + allocated_paragraphs, 0xFFFF));
        allocated_paragraphs += r.bx;
        r.ok();
        break;
    }
    case 0x49:
        if (r.es >= BLOCKS_BASE && r.es < resident_top())
            machine().kernel->resident_bytes = uint32_t(r.es - BLOCKS_BASE) * 16;
        r.ok();
        break;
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
