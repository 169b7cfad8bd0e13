/*
 * Claims a software interrupt and a block of memory, then stays resident. The checks and the
 * allocation come before the first write to the vector table, so a refused load leaves the table
 * as it was and returns 1.
 */
#include "outside/rb4/rb4.h"

#include <string>

#include "outside/dos.h"
#include "outside/resident.h"
#include "pc/program.h"
#include "pc/text.h"

namespace outside {

namespace {

constexpr uint16_t RB4_PARAGRAPHS = 0x0A00;  // 40 KiB
constexpr uint16_t RB4_WORD = 0x0400;        // release 4.00

// The interrupt the command line asks for, or -1 when it asks for one RB4 cannot serve.
int interrupt_asked(const std::string& tail) {
    std::vector<std::string> w = pc::words(pc::upper(tail));
    if (w.empty()) return RB4_DEFAULT_INTERRUPT;
    // "/INT=124" and "124" both give "124". Words after the first are ignored.
    std::string number = w[0].compare(0, 5, "/INT=") == 0 ? w[0].substr(5) : w[0];
    // At most three digits get through to stoi, so it can neither throw nor overflow; a sign is
    // refused here too.
    if (number.empty() || number.size() > 3 || number.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    int n = std::stoi(number);
    return n >= RB4_FIRST_INTERRUPT && n <= RB4_LAST_INTERRUPT ? n : -1;
}

}  // namespace

int rb4_main() {
    int n = interrupt_asked(pc::command_tail());
    if (n < 0) {
        dos::println("RB4: the interrupt must be a number from 90 to 254; RB4 not loaded");
        return 1;
    }
    if (dos::exists("FAIL.RB4")) {
        dos::println("RB4: FAIL.RB4 asks for a failed load; RB4 not loaded");
        return 1;
    }
    if (rb4_loaded_at(n)) {
        dos::println("RB4: already loaded at interrupt " + std::to_string(n));
        return 1;
    }
    uint16_t block = dos::allocate(RB4_PARAGRAPHS);
    if (block == 0) {
        dos::println("RB4: not enough memory; RB4 not loaded");
        return 1;
    }
    dos::set_vector(uint8_t(n), {block, 0});
    // This is where the vector of n+1 begins: for 124 the word lies at 500, the offset half of
    // vector 125. With n at most 254 it is at 1020 or below, still inside the 1024-byte table.
    pc::memory().write16(uint32_t(n) * 4 + 4, RB4_WORD);
    dos::println("RESBTREE (RB4) loaded at interrupt " + std::to_string(n));
    dos::stay_resident(RB4_PARAGRAPHS, 0);
}

}  // namespace outside
