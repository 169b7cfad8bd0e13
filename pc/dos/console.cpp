// DOS's console: the keyboard and screen functions of int 21h (01h 02h 06h 07h 08h 09h 0Ah 0Bh
// 0Ch) and the CON device that handles read and write.
//
// Output goes through the BIOS teletype, with tabs expanded to the next multiple of 8 columns as
// DOS's CON does. Input takes keys from the BIOS buffer, each read blocking until the front-end
// delivers a key. Ctrl-C and Ctrl-Break are not looked for: no key of the PC's scripts makes them.
#include "pc/dos/console.h"
#include "pc/dos/handles.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "pc/bios/bios.h"
#include "pc/dos/services.h"
#include "pc/machine.h"

namespace pc {

namespace {

// A function or cursor key read by 01h, 06h, 07h or 08h gives 0 first and its scan code at the
// next read, so that a program sees the two bytes DOS gives for it. The scan code waits in the
// kernel's CON state, as the rest of a line read by handle does.
uint8_t& pending_scan() { return machine().kernel->con_pending_scan; }

bool extended(Key k) { return k.ascii == 0 || (k.ascii == 0xE0 && k.scan != 0); }

uint8_t column() { return machine().mem.read8(bda::CURSOR_POS); }

void write_char(uint8_t c) { tty_write(&c, 1, true); }

void write_text(const char* s) { tty_write(reinterpret_cast<const uint8_t*>(s), std::strlen(s), true); }

uint8_t char_of(Key k) {
    if (!extended(k)) return k.ascii;
    pending_scan() = k.scan;
    return 0;
}

// One character of the keyboard, waiting for it.
uint8_t read_char() {
    if (pending_scan()) return std::exchange(pending_scan(), 0);
    if (uint8_t c; redirected_input(c)) return c;
    return char_of(key_take());
}

// 06h's input: a character only when one is waiting.
bool poll_char(uint8_t& c) {
    Key k;
    if (pending_scan()) c = std::exchange(pending_scan(), 0);
    else if (redirected_input(c)) return true;
    else if (key_waiting(k)) c = char_of(key_take());
    else return false;
    return true;
}

// Removes the echo of one character of the line: width columns of it.
void rub_out(int width) {
    for (int i = 0; i < width; ++i) write_text("\b \b");
}

// A line for 0Ah: from the keyboard, or from the file standard input is redirected to (up to its
// CR; an LF after it is passed over; its end ends the line). What the file gives is echoed to
// standard output as typed keys are, so "Are you sure (Y/N)?" shows the answer it was given.
std::string redirected_line(uint8_t max, const std::string& template_line) {
    uint8_t c;
    if (!redirected_input(c)) return console_line(max, template_line);
    auto echo = [](uint8_t e) { standard_output(&e, 1); };
    std::string line;
    for (; c != '\r' && c != 0x1A; redirected_input(c)) {
        if (c == '\n' || line.size() >= max) continue;
        line.push_back(char(c));
        if (c < 0x20 && c != '\t') {
            echo('^');
            echo(uint8_t(c + '@'));
        } else {
            echo(c);
        }
    }
    if (c == '\r') echo('\r');
    return line;
}

// 0Ah: DS:DX the buffer: its size (with the CR), the count of characters, the characters. What
// the buffer holds already, when its count fits and a CR ends it, is the template of the line.
void buffered_input(Regs& r) {
    Memory& mem = machine().mem;
    uint8_t size = mem.read8(r.ds, r.dx);
    if (size == 0) return;
    uint8_t count = mem.read8(r.ds, uint16_t(r.dx + 1));
    std::string template_line;
    if (count < size && mem.read8(r.ds, uint16_t(r.dx + 2 + count)) == '\r') {
        template_line.resize(count);
        mem.read(r.ds, uint16_t(r.dx + 2), template_line.data(), count);
    }
    std::string line = redirected_line(uint8_t(size - 1), template_line);
    mem.write8(r.ds, uint16_t(r.dx + 1), uint8_t(line.size()));
    mem.write(r.ds, uint16_t(r.dx + 2), line.data(), line.size());
    mem.write8(r.ds, uint16_t(r.dx + 2 + line.size()), '\r');
}

}  // namespace

void console_write(const uint8_t* data, uint32_t n) { tty_write(data, n, true); }

namespace {

// Scan codes of DOS's editing keys.
constexpr uint8_t F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F6 = 0x40;
constexpr uint8_t LEFT = 0x4B, RIGHT = 0x4D, INS = 0x52, DEL = 0x53;

// One line being typed against its template, as DOS 3.3 edits it: each character typed stands
// over one character of the template (unless Ins is on), and the function keys copy from the
// template or skip over it at that place.
class LineEditor {
public:
    LineEditor(uint8_t max, const std::string& template_line) : max_(max), template_(template_line), start_(column()) {}

    std::string run() {
        for (;;) {
            Key k = key_take();
            if (extended(k)) {
                edit(k.scan);
                continue;
            }
            switch (k.ascii) {
            case '\r': tty_out('\r'); return line_;
            case '\b': rub_out_last(); break;
            case 0x1B: afresh("\\"); break;  // the line is cancelled; the template stays
            case '\n': write_text("\r\n"); break;  // a new screen line within the same input line
            default: type(k.ascii, !inserting_); break;
            }
        }
    }

private:
    uint8_t max_;
    std::string template_;
    const uint8_t start_;
    std::string line_;
    std::vector<int> widths_;     // columns each character's echo took
    std::vector<bool> stood_;     // each character stood over a character of the template
    size_t at_ = 0;               // the template's character the next key stands over
    bool inserting_ = false;

    void edit(uint8_t scan) {
        switch (scan) {
        case F1:
        case RIGHT: copy(at_ + 1); break;
        case F2: copy(found_after(key_take())); break;
        case F3: copy(template_.size()); break;
        case F4: at_ = found_after(key_take()); break;
        case F5:  // the line so far becomes the template, and is typed afresh
            template_ = line_;
            afresh("@");
            break;
        case F6: type(0x1A, !inserting_); break;
        case INS: inserting_ = !inserting_; break;
        case DEL:
            if (at_ < template_.size()) ++at_;
            break;
        case LEFT: rub_out_last(); break;
        default: break;  // no other key edits a DOS line
        }
    }

    // Where the template holds the character of key k after the next one stands (the end when
    // it holds none there: F2 and F4 then do nothing).
    size_t found_after(Key k) {
        if (extended(k) || at_ >= template_.size()) return at_;
        size_t i = template_.find(char(k.ascii), at_ + 1);
        return i == std::string::npos ? at_ : i;
    }

    // The template's characters up to (not including) position end onto the line.
    void copy(size_t end) {
        end = std::min(end, template_.size());
        while (at_ < end)
            if (!type(uint8_t(template_[at_]), true)) break;
    }

    // One character onto the line, echoed; over the template's next one when over is set.
    bool type(uint8_t c, bool over) {
        if (line_.size() >= max_) {
            beep();  // full: only Enter (and editing) is taken now
            return false;
        }
        uint8_t before = column();
        if (c == '\t') {
            write_char(c);
        } else if (c < 0x20) {
            tty_out('^');
            tty_out(uint8_t(c + '@'));
        } else {
            tty_out(c);
        }
        widths_.push_back(column() >= before ? column() - before : 1);
        line_.push_back(char(c));
        bool stands = over && at_ < template_.size();
        stood_.push_back(stands);
        if (stands) ++at_;
        return true;
    }

    void rub_out_last() {
        if (line_.empty()) return;
        rub_out(widths_.back());
        if (stood_.back()) --at_;
        line_.pop_back();
        widths_.pop_back();
        stood_.pop_back();
    }

    // The mark, and the line typed afresh on a new line under where it began.
    void afresh(const char* mark) {
        write_text(mark);
        write_text("\r\n");
        while (column() < start_) tty_out(' ');
        line_.clear();
        widths_.clear();
        stood_.clear();
        at_ = 0;
        inserting_ = false;
    }
};

}  // namespace

std::string console_line(uint8_t max, const std::string& template_line) {
    return LineEditor(max, template_line).run();
}

uint32_t console_read(uint8_t* to, uint32_t n) {
    Kernel* k = machine().kernel;
    if (n == 0) return 0;
    if (k->con_rest_size == 0) {
        std::string line = console_line(127, machine().con_template);
        machine().con_template = line;
        tty_out('\n');
        // Ctrl-Z marks the end of the input: what stands before it is the last of it.
        size_t end = line.find('\x1A');
        std::string rest = end == std::string::npos ? line + "\r\n" : line.substr(0, end);
        std::copy(rest.begin(), rest.end(), k->con_rest);
        k->con_rest_size = uint8_t(rest.size());
    }
    uint32_t count = std::min<uint32_t>(n, k->con_rest_size);
    std::copy_n(k->con_rest, count, to);
    std::copy(k->con_rest + count, k->con_rest + k->con_rest_size, k->con_rest);
    k->con_rest_size = uint8_t(k->con_rest_size - count);
    return count;
}

void dos_console(Regs& r) {
    Memory& mem = machine().mem;
    switch (r.ah()) {
    case 0x01: {
        bool scan_code = pending_scan() != 0;  // the second byte of a function key is not echoed
        uint8_t c = read_char();
        if (c != 0 && !scan_code) write_char(c);
        r.set_al(c);
        break;
    }
    case 0x02: {
        uint8_t c = r.dl();
        standard_output(&c, 1);
        r.set_al(c);
        break;
    }
    case 0x06: {
        if (r.dl() != 0xFF) {
            uint8_t c = r.dl();
            standard_output(&c, 1);
            r.set_al(c);
            break;
        }
        uint8_t c = 0;
        bool got = poll_char(c);
        r.set_al(c);
        r.set_zero(!got);
        break;
    }
    case 0x07:
    case 0x08: r.set_al(read_char()); break;
    case 0x09: {
        std::string text;
        for (uint16_t off = r.dx; mem.read8(r.ds, off) != '$'; ++off) {
            text.push_back(char(mem.read8(r.ds, off)));
            if (uint16_t(off + 1) == r.dx) break;  // a whole segment without '$'
        }
        standard_output(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
        r.set_al('$');
        break;
    }
    case 0x0A: buffered_input(r); break;
    case 0x0B: {
        Key k;
        r.set_al(pending_scan() || key_waiting(k) ? 0xFF : 0x00);
        break;
    }
    case 0x0C: {
        key_flush();
        pending_scan() = 0;
        uint8_t then = r.al();
        if (then == 0x01 || then == 0x06 || then == 0x07 || then == 0x08 || then == 0x0A) {
            r.set_ah(then);
            dos_console(r);
            r.set_ah(0x0C);
        } else {
            r.set_al(0);
        }
        break;
    }
    default: break;
    }
}

}  // namespace pc
