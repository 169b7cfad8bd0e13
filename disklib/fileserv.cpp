#include "disklib/fileserv.h"

#include "pc/program.h"

namespace orvan {

namespace {

constexpr uint8_t CRITICAL_ERROR = 0x24;
constexpr uint8_t ANSWER_IGNORE = 0, ANSWER_FAIL = 3;

// The capture cell: cleared before each DOS call of a service, written only by the handlers.
int16_t capture_cell = 0;

// The handler of a rule: the device code (the low byte of DI) into the cell, then the answer.
template <CaptureRule RULE>
void capture_handler(pc::Regs& r) {
    int16_t code = int16_t(r.di & 0xFF);
    if (code == 0) code = RULE == CaptureRule::fail_unless_protected ? 0 : RC_WRITE_PROTECTED;
    capture_cell = code;
    r.set_al(RULE == CaptureRule::ignore ? ANSWER_IGNORE : ANSWER_FAIL);
}

pc::FarPtr handler_of(CaptureRule rule) {
    switch (rule) {
    case CaptureRule::ignore: return pc::host_address(capture_handler<CaptureRule::ignore>);
    case CaptureRule::fail_unless_protected: return pc::host_address(capture_handler<CaptureRule::fail_unless_protected>);
    default: return pc::host_address(capture_handler<CaptureRule::fail>);
    }
}

void set_critical_vector(pc::FarPtr handler) {
    pc::Regs r;
    r.ax = 0x2500 | CRITICAL_ERROR;
    r.ds = handler.seg;
    r.dx = handler.off;
    pc::intr(0x21, r);
}

// A call that gives back only AL, with DS:DX at the data segment.
uint8_t dos_al(uint16_t ax, uint16_t dx = 0) {
    pc::Regs r;
    r.ax = ax;
    r.ds = pc::DATA_SEGMENT;
    r.dx = dx;
    pc::intr(0x21, r);
    return r.al();
}

}  // namespace

void put_name(uint16_t offset, const std::string& name) {
    pc::memory().write_asciiz(pc::DATA_SEGMENT, offset, name.substr(0, 255));
}

CriticalCapture::CriticalCapture(CaptureRule rule) {
    pc::FarPtr handler = handler_of(rule);
    pc::Regs get;
    get.ax = 0x3500 | CRITICAL_ERROR;
    pc::intr(0x21, get);
    saved_ = {get.es, get.bx};
    if (saved_ == handler) return;
    set_critical_vector(handler);
    installed_ = true;
}

CriticalCapture::~CriticalCapture() {
    if (installed_) set_critical_vector(saved_);
}

int16_t CriticalCapture::call(pc::Regs& r, uint8_t interrupt) {
    capture_cell = 0;
    pc::intr(interrupt, r);
    if (capture_cell != 0) return capture_cell;
    if (r.carry()) return int16_t(RC_DOS + r.al());
    return 0;
}

void NET_DETECT(int16_t& result) {
    dos_al(0xC601);
    result = dos_al(0xC602);
}

void KEY_LINE(std::string& buffer) {
    if (buffer.size() < 2) buffer.resize(2, '\0');
    uint8_t max = static_cast<uint8_t>(buffer[0]);
    if (buffer.size() < size_t(2 + max)) buffer.resize(size_t(2 + max), '\0');
    pc::Memory& mem = pc::memory();
    mem.write(pc::DATA_SEGMENT, dataseg::LINE_BUFFER, buffer.data(), size_t(2 + max));
    dos_al(0x0A00, dataseg::LINE_BUFFER);
    mem.read(pc::DATA_SEGMENT, dataseg::LINE_BUFFER, buffer.data(), size_t(2 + max));
}

void NET_LOGREC(std::string& record_name, int16_t& result) {
    std::string name = record_name.substr(0, 99);  // the longest name the shell takes
    pc::Memory& mem = pc::memory();
    mem.write8(pc::DATA_SEGMENT, dataseg::NET_NAME, uint8_t(name.size()));
    mem.write(pc::DATA_SEGMENT, uint16_t(dataseg::NET_NAME + 1), name.data(), name.size());
    result = dos_al(0xD000, dataseg::NET_NAME);
}

}  // namespace orvan
