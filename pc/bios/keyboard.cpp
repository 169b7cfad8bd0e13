// The keyboard BIOS (int 16h) and its buffer in the BIOS data area.
//
// The buffer is a ring of 16 key words at 0040:001E-003D with a head (next key to take) and a tail
// (next free slot), both offsets from 0040h; it is empty when they are equal, so it holds 15 keys.
// It lives in the machine's shared memory and has one writer of each end: the program takes keys
// and moves the head, the front-end (another process) puts keys and moves the tail. The key word
// is written before the tail is published with release order, and read after the tail is loaded
// with acquire order, so a key is never seen half written.
#include <atomic>

#include "pc/bios/bios.h"
#include "pc/machine.h"

namespace pc {

namespace {

std::atomic_ref<uint16_t> word_at(uint32_t lin) {
    return std::atomic_ref<uint16_t>(*reinterpret_cast<uint16_t*>(machine().mem.ptr(lin)));
}

std::atomic_ref<uint16_t> head() { return word_at(bda::KBD_HEAD); }
std::atomic_ref<uint16_t> tail() { return word_at(bda::KBD_TAIL); }
std::atomic_ref<uint16_t> slot(uint16_t offset) { return word_at(0x400 + uint32_t(offset)); }

uint16_t next(uint16_t offset) {
    offset = uint16_t(offset + 2);
    return offset >= bda::KBD_BUFFER_END ? bda::KBD_BUFFER_START : offset;
}

// A pointer that strayed out of the buffer (a program poking the data area) counts as its start.
uint16_t in_buffer(uint16_t offset) {
    bool inside = offset >= bda::KBD_BUFFER_START && offset < bda::KBD_BUFFER_END && offset % 2 == 0;
    return inside ? offset : bda::KBD_BUFFER_START;
}

Key key_of(uint16_t word) { return {uint8_t(word), uint8_t(word >> 8)}; }

// Functions 00h and 01h give the keys of the old keyboard: the grey keys' E0h becomes 0.
Key old_keyboard(Key k) {
    if (k.ascii == 0xE0 && k.scan != 0) k.ascii = 0;
    return k;
}

}  // namespace

bool key_waiting(Key& k) {
    uint16_t h = in_buffer(head().load(std::memory_order_relaxed));
    uint16_t t = tail().load(std::memory_order_acquire);
    if (h == t) return false;
    k = key_of(slot(h).load(std::memory_order_relaxed));
    return true;
}

Key key_take() {
    Key k;
    while (!key_waiting(k)) {
        // Nothing typed ahead: the front-end delivers the next key of the operator or the script.
        if (!machine().console || !machine().console->wait_key()) {
            // No key will ever come: the program is broken off, as Ctrl-Break would end it.
            if (machine().kernel) machine().self().exit_type = 1;
            throw ProgramExit{NO_MORE_KEYS_EXIT};
        }
    }
    head().store(next(in_buffer(head().load(std::memory_order_relaxed))), std::memory_order_release);
    return k;
}

bool key_put(Key k) {
    uint16_t t = in_buffer(tail().load(std::memory_order_relaxed));
    uint16_t n = next(t);
    if (n == head().load(std::memory_order_acquire)) return false;  // full: the key is lost, as on a PC
    slot(t).store(k.word(), std::memory_order_relaxed);
    tail().store(n, std::memory_order_release);
    return true;
}

void key_flush() { head().store(tail().load(std::memory_order_acquire), std::memory_order_release); }

void int16(Regs& r) {
    Key k;
    switch (r.ah()) {
    case 0x00:
    case 0x10:
        k = key_take();
        r.ax = (r.ah() == 0x00 ? old_keyboard(k) : k).word();
        break;
    case 0x01:
    case 0x11:
        if (key_waiting(k)) {
            r.ax = (r.ah() == 0x01 ? old_keyboard(k) : k).word();
            r.set_zero(false);
        } else {
            r.set_zero(true);
        }
        break;
    case 0x02:
    case 0x12:
        r.set_al(machine().mem.read8(bda::KBD_FLAGS));
        break;
    default: break;
    }
}

}  // namespace pc
