// Memory allocation (48h, 49h, 4Ah). A program finds free what the machine's configuration
// grants, less what resident programs hold and what it has allocated itself.
//
// The memory DOS hands out starts at BLOCKS_BASE. Resident programs hold it from there up, in the
// order they went resident (31h); a program's own blocks lie above them, each where DOS's first
// fit puts it. Freeing a block inside the resident memory gives back that resident block and every
// one above it, as RELEASE does with what was made resident after its MARK.
#include <algorithm>
#include <iterator>
#include <map>
#include <vector>

#include "pc/dos/services.h"
#include "pc/drives/drive.h"
#include "pc/machine.h"

namespace pc {

namespace {

constexpr uint16_t BLOCKS_BASE = 0x4000;
constexpr uint8_t INVALID_BLOCK = 9;  // DOS's "memory block address invalid"

// This program's own blocks: segment -> paragraphs. They hold no data of the PC's.
std::map<uint16_t, uint32_t>& own_blocks() { return machine().memory_blocks; }

// The first segment above the resident programs, and the end of what the machine grants.
uint32_t resident_top() { return BLOCKS_BASE + machine().kernel->resident_bytes / 16; }
uint32_t memory_end() { return BLOCKS_BASE + machine().kernel->free_memory / 16; }

// The free stretches above the resident programs, lowest first: {segment, paragraphs}.
std::vector<std::pair<uint32_t, uint32_t>> gaps() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    uint32_t at = resident_top(), end = memory_end();
    for (const auto& [seg, size] : own_blocks()) {
        if (seg + size <= at) continue;  // below the resident top
        if (seg > at && at < end) out.push_back({at, std::min<uint32_t>(seg, end) - at});
        at = std::max<uint32_t>(at, seg + size);
    }
    if (at < end) out.push_back({at, end - at});
    return out;
}

uint16_t largest_gap() {
    uint32_t largest = 0;
    for (const auto& g : gaps()) largest = std::max(largest, g.second);
    return uint16_t(std::min<uint32_t>(largest, 0xFFFF));
}

// The first fit: a block of paragraphs, its segment or 0.
uint16_t first_fit(uint16_t paragraphs) {
    for (const auto& [seg, size] : gaps()) {
        if (size < paragraphs || seg > 0xFFFF) continue;
        own_blocks()[uint16_t(seg)] = paragraphs;
        return uint16_t(seg);
    }
    return 0;
}

// 48h: BX paragraphs; AX the block's segment, or error 8 with BX the largest block there is.
void allocate(Regs& r) {
    if (uint16_t seg = first_fit(r.bx)) {
        r.ax = seg;
        return r.ok();
    }
    r.bx = largest_gap();
    r.fail(doserr::INSUFFICIENT_MEMORY);
}

// 49h: ES the block. The program's PSP and environment are blocks of its own that DOS keeps.
void free_block(Regs& r) {
    if (own_blocks().erase(r.es)) return r.ok();
    if (r.es >= BLOCKS_BASE && r.es < resident_top()) {
        machine().kernel->resident_bytes = uint32_t(r.es - BLOCKS_BASE) * 16;
        return r.ok();
    }
    if (r.es == PSP_SEGMENT || r.es == ENV_SEGMENT) return r.ok();
    r.fail(INVALID_BLOCK);
}

// 4Ah: ES the block, BX its new size; error 8 with BX the most it can have. The program's own
// memory (its PSP block) may take up to the largest free block.
void resize_block(Regs& r) {
    auto& blocks = own_blocks();
    auto block = blocks.find(r.es);
    if (block == blocks.end()) {
        if (r.es != PSP_SEGMENT) return r.fail(INVALID_BLOCK);
        if (r.bx > largest_gap()) {
            r.bx = largest_gap();
            return r.fail(doserr::INSUFFICIENT_MEMORY);
        }
        return r.ok();
    }
    auto next = std::next(block);
    uint32_t end = next == blocks.end() ? memory_end() : next->first;
    uint32_t limit = end > block->first ? end - block->first : 0;
    if (r.bx > limit) {
        r.bx = uint16_t(std::min<uint32_t>(limit, 0xFFFF));
        return r.fail(doserr::INSUFFICIENT_MEMORY);
    }
    block->second = r.bx;
    r.ok();
}

}  // namespace

uint16_t memory_take(uint16_t paragraphs) { return first_fit(paragraphs); }

void memory_release(uint16_t segment) { own_blocks().erase(segment); }

void dos_memory(Regs& r) {
    switch (r.ah()) {
    case 0x48: allocate(r); break;
    case 0x49: free_block(r); break;
    case 0x4A: resize_block(r); break;
    default: r.set_al(0); break;
    }
}

}  // namespace pc
