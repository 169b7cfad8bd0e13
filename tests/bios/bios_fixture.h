// Helpers of the BIOS and console tests: keys as an operator types them, interrupts as a program
// raises them, and a screen filled with something to scroll.
#pragma once
#include <string>
#include <vector>

#include "pc/bios/bios.h"
#include "pc/keyscript.h"
#include "pc/machine.h"
#include "pc/screen_text.h"
#include "tests/support/machine.h"

namespace bios_test {

// Keys from pieces: "<ENTER>", "<F1>" name a key, anything else types its characters.
inline std::vector<pc::Key> keys(std::initializer_list<std::string> pieces) {
    std::vector<pc::Key> out;
    for (const std::string& p : pieces) {
        if (p.size() > 2 && p.front() == '<' && p.back() == '>') {
            out.push_back(*pc::named_key(p.substr(1, p.size() - 2)));
        } else {
            for (char c : p) out.push_back(pc::character_key(uint8_t(c)));
        }
    }
    return out;
}

inline pc::Regs video(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Regs r;
    r.ax = ax, r.bx = bx, r.cx = cx, r.dx = dx;
    pc::int10(r);
    return r;
}

inline uint16_t video_seg() { return pc::video_segment(pc::machine().kernel->display); }

inline uint8_t attr_at(int row, int col) {
    return pc::machine().mem.read8(video_seg(), uint16_t((row * 80 + col) * 2 + 1));
}

// Row r (0-24) holds 80 times the letter 'A' + r, in attribute 0x07.
inline void fill_rows() {
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col) {
            pc::machine().mem.write8(video_seg(), uint16_t((row * 80 + col) * 2), uint8_t('A' + row));
            pc::machine().mem.write8(video_seg(), uint16_t((row * 80 + col) * 2 + 1), 0x07);
        }
}

inline void set_cursor(int row, int col) { video(0x0200, 0, 0, uint16_t(row << 8 | col)); }

inline std::pair<int, int> cursor() {
    pc::Regs r = video(0x0300);
    return {r.dh(), r.dl()};
}

inline void type_ahead(const std::vector<pc::Key>& ks) {
    for (pc::Key k : ks) pc::key_put(k);
}

}  // namespace bios_test
