// KEYECHO: a test program of the PC for orvanpc's runs, headless and on a terminal.
//
//   KEYECHO [/C] [/PAINT] [/CURSOR hhhh] [/PROGRESS n] [text]
//       prints "KEYECHO text", then reads keys with int 16h 00h until Esc: printable characters
//       are echoed (DOS 02h), Enter as CR LF, F1 prints the first line of A:\DISK.TXT (or
//       "A: error N"), other keys as [HHHH]. Ends with errorlevel = the number of keys read
//       before the Esc. Before the keys, through int 10h:
//   /PAINT        rows 3-18 show the 256 attributes, each as " XY " in attribute XY; row 20 the
//                 characters C9 CD BB BA C8 BC B0 B1 B2 DB DC DF FF 01 03 E1; the cursor goes
//                 to row 22
//   /CURSOR hhhh  sets the cursor type (int 10h 01h, CX = hhhh: start line, end line)
//   /PROGRESS n   draws a bar of n steps on row 24 ("[##..] k/n"), one step each time the file
//                 C:\NEXT appears (the program deletes it), reading no keys meanwhile
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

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

// Writes text at row, col in attr (int 10h 02h and 09h); the cursor is left after it.
void put_at(int row, int col, const std::string& text, uint8_t attr) {
    for (char c : text) {
        Regs at;
        at.ax = 0x0200;
        at.dx = uint16_t(row << 8 | col++);
        call(0x10, at);
        Regs w;
        w.ax = uint16_t(0x0900 | uint8_t(c));
        w.bx = attr;
        w.cx = 1;
        call(0x10, w);
    }
}

void set_cursor(int row, int col) {
    Regs at;
    at.ax = 0x0200;
    at.dx = uint16_t(row << 8 | col);
    call(0x10, at);
}

void paint() {
    static const char hex[] = "0123456789ABCDEF";
    for (int a = 0; a < 256; ++a) {
        std::string cell = std::string(" ") + hex[a >> 4] + hex[a & 15] + " ";
        put_at(2 + a / 16, (a % 16) * 5, cell, uint8_t(a));
    }
    const std::string glyphs = "\xC9\xCD\xBB\xBA\xC8\xBC\xB0\xB1\xB2\xDB\xDC\xDF\xFF\x01\x03\xE1";
    put_at(19, 0, glyphs, 0x07);
    set_cursor(21, 0);
}

// A bar that moves while the program works: a step each time C:\NEXT appears.
void progress(int steps) {
    Regs where;
    where.ax = 0x0300;
    where = call(0x10, where);
    pc::machine().mem.write_asciiz(pc::DATA_SEGMENT, NAME_AT, "C:\\NEXT");
    for (int done = 0;; ++done) {
        std::string bar = "[" + std::string(size_t(done), '#') + std::string(size_t(steps - done), '.') + "] " +
                          std::to_string(done) + "/" + std::to_string(steps);
        put_at(23, 0, bar, 0x07);
        set_cursor(where.dh(), where.dl());
        if (done == steps) break;
        for (;;) {
            Regs del;
            del.ax = 0x4100;
            del.ds = pc::DATA_SEGMENT;
            del.dx = NAME_AT;
            if (!call(0x21, del).carry()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

// Takes the switch /NAME off the front of tail; true when it was there.
bool take_switch(std::string& tail, const std::string& name) {
    if (tail.size() < name.size() || (tail.size() > name.size() && tail[name.size()] != ' ')) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(tail[i])) != name[i]) return false;
    tail = tail.substr(std::min(tail.size(), name.size() + 1));
    return true;
}

// The word at the front of tail, taken off.
std::string take_word(std::string& tail) {
    size_t end = tail.find(' ');
    std::string word = tail.substr(0, end);
    tail = end == std::string::npos ? "" : tail.substr(end + 1);
    return word;
}

int keyecho_main() {
    // Device errors fail the call instead of asking the operator.
    pc::FarPtr fail = pc::host_address([](Regs& r) { r.set_al(3); });
    Regs v;
    v.ax = 0x2524;
    v.ds = fail.seg;
    v.dx = fail.off;
    call(0x21, v);

    std::string tail = pc::command_tail();
    size_t start = tail.find_first_not_of(' ');
    tail = start == std::string::npos ? "" : tail.substr(start);
    take_switch(tail, "/C");
    bool paint_chart = false;
    int steps = -1;
    long cursor_type = -1;
    for (bool more = true; more;) {
        more = false;
        if (take_switch(tail, "/PAINT")) more = paint_chart = true;
        if (take_switch(tail, "/CURSOR")) more = true, cursor_type = std::strtol(take_word(tail).c_str(), nullptr, 16);
        if (take_switch(tail, "/PROGRESS")) more = true, steps = std::atoi(take_word(tail).c_str());
    }
    print("KEYECHO " + tail + "\r\n");
    if (paint_chart) paint();
    if (cursor_type >= 0) {
        Regs c;
        c.ax = 0x0100;
        c.cx = uint16_t(cursor_type);
        call(0x10, c);
    }
    if (steps >= 0) progress(steps);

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
