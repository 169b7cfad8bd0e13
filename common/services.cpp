/*
 * Passes DOS and NetWare requests to interrupt 21h through one helper, which returns AL; data goes
 * by way of a buffer in the program's data segment.
 */
#include "common/services.h"

#include "common/doscall.h"
#include "pc/memory.h"
#include "pc/program.h"
#include "pc/regs.h"

namespace orvan {

namespace {

uint8_t dos(uint16_t ax, uint16_t dx = 0) {
    pc::Regs r;
    r.ax = ax;
    r.dx = dx;
    r.ds = pc::DATA_SEGMENT;
    pc::intr(0x21, r);
    return r.al();
}

}  // namespace

void NET_DETECT(int16_t& result) {
    dos(0xC601);
    result = dos(0xC602);
}

void KEY_LINE(std::string& buffer) {
    if (buffer.size() < 2) buffer.resize(2, '\0');
    // Taken as unsigned, so limits above 127 work. A limit of 10 makes 12 bytes, copied in whole
    // because DOS reads the limit from the first byte, then copied back.
    uint8_t max = static_cast<uint8_t>(buffer[0]);
    if (buffer.size() < size_t(2 + max)) buffer.resize(size_t(2 + max), '\0');
    pc::Memory& mem = pc::memory();
    mem.write(pc::DATA_SEGMENT, dataseg::LINE_BUFFER, buffer.data(), size_t(2 + max));
    dos(0x0A00, dataseg::LINE_BUFFER);
    mem.read(pc::DATA_SEGMENT, dataseg::LINE_BUFFER, buffer.data(), size_t(2 + max));
}

void NET_CAPTURE_END() { dos(0xDF00, 0x0001); }
void NET_EOJ() { dos(0xD600); }
void NET_ERRMODE(int16_t mode) { dos(0xDD00, uint16_t(mode & 0xFF)); }
void NET_LOCKMODE(int16_t mode) { dos(uint16_t(0xC600 | (mode & 0xFF))); }
void NET_REOPEN(int16_t value) { dos(0xE800, uint16_t(value & 0xFF)); }

}  // namespace orvan
