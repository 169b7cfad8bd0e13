// PCTEST: the PC's own test program. Each verb exercises one service the way a DOS program does,
// through interrupts and its data segment, so that tests can prove the PC end to end.
//
//   PCTEST EXIT n              ends with errorlevel n
//   PCTEST ECHO text           prints text and CR LF (DOS 09h)
//   PCTEST TAIL                prints the command tail between brackets
//   PCTEST ENV NAME            prints NAME's value from the environment ("" when unset)
//   PCTEST KEY [n]             reads n keys (int 16h) and prints each as "key HHHH"
//   PCTEST LINE                reads a line (DOS 0Ah, at most 20 characters) and prints it in brackets
//   PCTEST WRITE FILE text     creates FILE holding text (3Ch, 40h, 3Eh)
//   PCTEST TYPE FILE           prints FILE's bytes (3Dh, 3Fh); DOS's error code on failure
//   PCTEST EXEC PATH [tail]    runs PATH as a child (4Bh) and prints its return code (4Dh)
//   PCTEST SPAWN PATH [tail]   runs PATH as a child (4Bh) and does not ask how it ended
//   PCTEST CHAIN PATH text     chains to PATH handing over text
//   PCTEST RECORD              prints the hand-over record it was chained with, or "no record"
//   PCTEST BEEP                sounds the speaker (BEL through DOS 02h)
//   PCTEST NAME                prints its own full name from behind the environment block
//   PCTEST TONE hz ticks       sounds a tone of hz for ticks of the clock
//   PCTEST OPEN FILE n         opens FILE up to n times (3Dh), keeping each open, and prints
//                              "opened k" and DOS's error code when one failed
//   PCTEST MAP D VOL:PATH      maps drive D to a NetWare directory (E2h 12h, base handle 0) and
//                              prints "map CODE" with NetWare's completion code
//   PCTEST FREE D              prints drive D's free space (36h) as "free AX BX CX DX"
//   PCTEST ATTR FILE [HH]      sets FILE's attributes to hex HH (43h 01h), then prints them
//                              (43h 00h) as "attr HH"; DOS's error code on failure
#include <cstdio>
#include <string>
#include <vector>

#include "pc/bios/bios.h"
#include "pc/machine.h"

namespace {

using pc::Regs;

pc::Memory& mem() { return pc::machine().mem; }

// Scratch areas in the data segment.
constexpr uint16_t NAME_AT = 0x0000;
constexpr uint16_t TEXT_AT = 0x0100;
constexpr uint16_t BUFFER_AT = 0x1000;
constexpr uint16_t PARAMS_AT = 0x0300;
constexpr uint16_t TAIL_AT = 0x0400;

Regs call21(Regs r) {
    pc::intr(0x21, r);
    return r;
}

void print(const std::string& text) {
    std::string s = text + "\r\n$";
    mem().write(pc::DATA_SEGMENT, TEXT_AT, s.data(), s.size());
    Regs r;
    r.ax = 0x0900;
    r.ds = pc::DATA_SEGMENT;
    r.dx = TEXT_AT;
    call21(r);
}

std::vector<std::string> words(const std::string& tail) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < tail.size()) {
        while (i < tail.size() && tail[i] == ' ') ++i;
        size_t start = i;
        while (i < tail.size() && tail[i] != ' ') ++i;
        if (i > start) out.push_back(tail.substr(start, i - start));
    }
    return out;
}

// The tail after the first n words.
std::string rest(const std::string& tail, int n) {
    size_t i = 0;
    for (int w = 0; w < n; ++w) {
        while (i < tail.size() && tail[i] == ' ') ++i;
        while (i < tail.size() && tail[i] != ' ') ++i;
    }
    if (i < tail.size() && tail[i] == ' ') ++i;
    return tail.substr(std::min(i, tail.size()));
}

Regs named(uint16_t ax, const std::string& name) {
    mem().write_asciiz(pc::DATA_SEGMENT, NAME_AT, name);
    Regs r;
    r.ax = ax;
    r.ds = pc::DATA_SEGMENT;
    r.dx = NAME_AT;
    return r;
}

std::string hex4(unsigned v) {
    char buf[8];
    snprintf(buf, sizeof buf, "%04X", v & 0xFFFF);
    return buf;
}

int write_file(const std::string& name, const std::string& text) {
    Regs r = call21(named(0x3C00, name));
    if (r.carry()) return print("error " + std::to_string(r.ax)), 1;
    uint16_t handle = r.ax;
    mem().write(pc::DATA_SEGMENT, BUFFER_AT, text.data(), text.size());
    Regs w;
    w.ax = 0x4000;
    w.bx = handle;
    w.cx = uint16_t(text.size());
    w.ds = pc::DATA_SEGMENT;
    w.dx = BUFFER_AT;
    w = call21(w);
    Regs c;
    c.ax = 0x3E00;
    c.bx = handle;
    call21(c);
    if (w.carry()) return print("error " + std::to_string(w.ax)), 1;
    return 0;
}

int type_file(const std::string& name) {
    Regs r = call21(named(0x3D00, name));
    if (r.carry()) return print("error " + std::to_string(r.ax)), 1;
    uint16_t handle = r.ax;
    std::string all;
    for (;;) {
        Regs rd;
        rd.ax = 0x3F00;
        rd.bx = handle;
        rd.cx = 4096;
        rd.ds = pc::DATA_SEGMENT;
        rd.dx = BUFFER_AT;
        rd = call21(rd);
        if (rd.carry()) return print("error " + std::to_string(rd.ax)), 1;
        if (rd.ax == 0) break;
        std::string part(rd.ax, '\0');
        mem().read(pc::DATA_SEGMENT, BUFFER_AT, part.data(), part.size());
        all += part;
    }
    Regs c;
    c.ax = 0x3E00;
    c.bx = handle;
    call21(c);
    print(all);
    return 0;
}

int exec_child(const std::string& path, const std::string& tail, bool ask_return_code = true) {
    std::string t = " " + tail;
    mem().write8(pc::DATA_SEGMENT, TAIL_AT, uint8_t(t.size()));
    mem().write(pc::DATA_SEGMENT, TAIL_AT + 1, t.data(), t.size());
    mem().write8(pc::DATA_SEGMENT, uint16_t(TAIL_AT + 1 + t.size()), 0x0D);
    mem().write16(pc::DATA_SEGMENT, PARAMS_AT, 0);  // a copy of our environment
    mem().write16(pc::DATA_SEGMENT, PARAMS_AT + 2, TAIL_AT);
    mem().write16(pc::DATA_SEGMENT, PARAMS_AT + 4, pc::DATA_SEGMENT);
    Regs r = named(0x4B00, path);
    r.es = pc::DATA_SEGMENT;
    r.bx = PARAMS_AT;
    r = call21(r);
    if (r.carry()) return print("exec error " + std::to_string(r.ax)), 1;
    if (!ask_return_code) return 0;
    Regs rc;
    rc.ax = 0x4D00;
    rc = call21(rc);
    print("return code " + std::to_string(rc.al()));
    return 0;
}

int open_many(const std::string& name, int n) {
    int opened = 0;
    for (; opened < n; ++opened) {
        Regs r = call21(named(0x3D00, name));
        if (r.carry()) return print("opened " + std::to_string(opened) + ", error " + std::to_string(r.ax)), 0;
    }
    return print("opened " + std::to_string(opened)), 0;
}

int pctest_main() {
    std::string tail = pc::command_tail();
    std::vector<std::string> w = words(tail);
    std::string verb = w.empty() ? "" : w[0];
    if (verb == "EXIT") return w.size() > 1 ? std::stoi(w[1]) : 0;
    if (verb == "ECHO") return print(rest(tail, 1)), 0;
    if (verb == "TAIL") return print("[" + tail + "]"), 0;
    if (verb == "ENV" && w.size() > 1) {
        // The environment block the PSP points at.
        uint16_t seg = mem().read16(pc::PSP_SEGMENT, 0x2C);
        std::string value;
        for (uint16_t off = 0; mem().read8(seg, off) != 0;) {
            std::string entry = mem().read_asciiz(seg, off, 1024);
            if (entry.compare(0, w[1].size() + 1, w[1] + "=") == 0) value = entry.substr(w[1].size() + 1);
            off = uint16_t(off + entry.size() + 1);
        }
        return print(w[1] + "=" + value), 0;
    }
    if (verb == "KEY") {
        int n = w.size() > 1 ? std::stoi(w[1]) : 1;
        for (int i = 0; i < n; ++i) {
            Regs r;
            r.ax = 0x0000;
            pc::intr(0x16, r);
            print("key " + hex4(r.ax));
        }
        return 0;
    }
    if (verb == "LINE") {
        mem().write8(pc::DATA_SEGMENT, BUFFER_AT, 21);
        Regs r;
        r.ax = 0x0A00;
        r.ds = pc::DATA_SEGMENT;
        r.dx = BUFFER_AT;
        call21(r);
        uint8_t n = mem().read8(pc::DATA_SEGMENT, BUFFER_AT + 1);
        std::string line(n, '\0');
        mem().read(pc::DATA_SEGMENT, BUFFER_AT + 2, line.data(), n);
        print("");
        return print("[" + line + "]"), 0;
    }
    if (verb == "WRITE" && w.size() > 1) return write_file(w[1], rest(tail, 2));
    if (verb == "TYPE" && w.size() > 1) return type_file(w[1]);
    if (verb == "EXEC" && w.size() > 1) return exec_child(w[1], rest(tail, 2));
    if (verb == "SPAWN" && w.size() > 1) return exec_child(w[1], rest(tail, 2), false);
    if (verb == "CHAIN" && w.size() > 1) {
        uint8_t e = pc::chain(w[1], "RECORD", rest(tail, 2));
        return print("chain error " + std::to_string(e)), 1;
    }
    if (verb == "RECORD") {
        auto record = pc::take_chain_record();
        return print(record ? "record [" + *record + "]" : "no record"), 0;
    }
    if (verb == "NAME") {
        uint16_t seg = mem().read16(pc::PSP_SEGMENT, 0x2C);
        uint16_t off = 0;
        while (mem().read8(seg, off) != 0) off = uint16_t(off + mem().read_asciiz(seg, off, 1024).size() + 1);
        ++off;
        uint16_t count = mem().read16(seg, off);
        return print("name " + std::to_string(count) + " " + mem().read_asciiz(seg, uint16_t(off + 2))), 0;
    }
    if (verb == "TONE" && w.size() > 2) {
        pc::tone(std::stoi(w[1]), std::stod(w[2]));
        return 0;
    }
    if (verb == "OPEN" && w.size() > 2) return open_many(w[1], std::stoi(w[2]));
    if (verb == "MAP" && w.size() > 2) {
        std::string path = w[2];
        std::vector<uint8_t> request = {84, 0, 0x12, 0, uint8_t(w[1][0]), uint8_t(path.size())};
        request.insert(request.end(), path.begin(), path.end());
        request.resize(86, 0);
        uint8_t reply[8] = {2};
        mem().write(pc::DATA_SEGMENT, BUFFER_AT, request.data(), request.size());
        mem().write(pc::DATA_SEGMENT, PARAMS_AT, reply, sizeof reply);
        Regs r;
        r.ax = 0xE200;
        r.ds = r.es = pc::DATA_SEGMENT;
        r.si = BUFFER_AT;
        r.di = PARAMS_AT;
        return print("map " + std::to_string(call21(r).al())), 0;
    }
    if (verb == "FREE" && w.size() > 1) {
        Regs r;
        r.ax = 0x3600;
        r.dx = uint16_t(w[1][0] - 'A' + 1);
        r = call21(r);
        return print("free " + hex4(r.ax) + " " + hex4(r.bx) + " " + hex4(r.cx) + " " + hex4(r.dx)), 0;
    }
    if (verb == "ATTR" && w.size() > 1) {
        if (w.size() > 2) {
            Regs set = named(0x4301, w[1]);
            set.cx = uint16_t(std::stoul(w[2], nullptr, 16));
            if ((set = call21(set)).carry()) return print("error " + std::to_string(set.ax)), 1;
        }
        Regs get = call21(named(0x4300, w[1]));
        if (get.carry()) return print("error " + std::to_string(get.ax)), 1;
        char text[8];
        snprintf(text, sizeof text, "%02X", unsigned(get.cx & 0xFF));
        return print(std::string("attr ") + text), 0;
    }
    if (verb == "BEEP") {
        Regs r;
        r.ax = 0x0200;
        r.dx = 0x07;  // DOS 02h writes DL
        call21(r);
        return 0;
    }
    print("PCTEST: unknown verb " + verb);
    return 1;
}

}  // namespace

int main(int argc, char** argv) { return pc::run_program(argc, argv, pctest_main); }
