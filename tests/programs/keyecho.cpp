// KEYECHO: a test program of the PC for orvanpc's headless runs.
//
//   KEYECHO [/C] [text]   prints "KEYECHO text", then reads keys with int 16h 00h until Esc:
//                         printable characters are echoed (DOS 02h), Enter as CR LF, F1 prints
//                         the first line of A:\DISK.TXT (or "A: error N"), other keys as [HHHH].
//                         Ends with errorlevel = the number of keys read before the Esc.
#include <cstdio>
#include <string>

#include "pc/machine.h"

namespace {

using pc::Regs;

constexpr uint16_t NAME_AT = 0x0000;
constexpr uint16_t BUFFER_AT = 0x0100;

Regs call(uint8_t n, Regs r) {
    pc::intr(n, r);
    return r;
}

void put_char(uint8_t c) {
    Regs r;
    r.ax = 0x0200;
    r.dx = c;
    call(0x21, r);
}

void print(const std::string& s) {
    for (char c : s) put_char(uint8_t(c));
}

// The first line of A:\DISK.TXT, or the DOS error that stopped the read.
std::string diskette_line() {
    pc::Memory& mem = pc::machine().mem;
    mem.write_asciiz(pc::DATA_SEGMENT, NAME_AT, "A:\\DISK.TXT");
    Regs r;
    r.ax = 0x3D00;
    r.ds = pc::DATA_SEGMENT;
    r.dx = NAME_AT;
    r = call(0x21, r);
    if (r.carry()) return "A: error " + std::to_string(r.ax);
    uint16_t handle = r.ax;
    Regs rd;
    rd.ax = 0x3F00;
    rd.bx = handle;
    rd.cx = 80;
    rd.ds = pc::DATA_SEGMENT;
    rd.dx = BUFFER_AT;
    rd = call(0x21, rd);
    Regs cl;
    cl.ax = 0x3E00;
    cl.bx = handle;
    call(0x21, cl);
    if (rd.carry()) return "A: error " + std::to_string(rd.ax);
    std::string text(rd.ax, '\0');
    mem.read(pc::DATA_SEGMENT, BUFFER_AT, text.data(), text.size());
    return text.substr(0, text.find_first_of("\r\n"));
}

int keyecho_main() {
    // Device errors fail the call instead of asking the operator.
    pc::FarPtr fail = pc::machine().host_address([](Regs& r) { r.set_al(3); });
    Regs v;
    v.ax = 0x2524;
    v.ds = fail.seg;
    v.dx = fail.off;
    call(0x21, v);

    std::string tail = pc::command_tail();
    size_t start = tail.find_first_not_of(' ');
    tail = start == std::string::npos ? "" : tail.substr(start);
    if (tail.compare(0, 2, "/C") == 0 || tail.compare(0, 2, "/c") == 0) tail = tail.substr(tail.size() > 2 ? 3 : 2);
    print("KEYECHO " + tail + "\r\n");

    int count = 0;
    for (;;) {
        Regs r;
        r.ax = 0x0000;
        r = call(0x16, r);
        uint8_t ascii = r.al(), scan = r.ah();
        if (ascii == 27) break;
        ++count;
        if (ascii == 13) {
            print("\r\n");
        } else if (ascii >= 32 && ascii != 127) {
            put_char(ascii);
        } else if (scan == 0x3B && ascii == 0) {
            print(diskette_line() + "\r\n");
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "[%04X]", unsigned(r.ax));
            print(buf);
        }
    }
    return count;
}

}  // namespace

int main(int argc, char** argv) { return pc::run_program(argc, argv, keyecho_main); }
