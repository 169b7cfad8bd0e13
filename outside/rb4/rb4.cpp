// RB4 (RESBTREE): the package's resident B-tree file manager (a stand-in).
//
//   RB4 [n | /INT=n]        n: the software interrupt to serve, 90-254 (default 124)
//
// It allocates its resident block (RB4_PARAGRAPHS of memory), points interrupt n at the block,
// writes its word RB4_WORD directly after the vector (at 4n+4), where every program of the
// package looks for it, and stays resident (DOS 31h) holding the block. Its requests are never
// served: nothing of the package calls them on this PC.
//
// It does not load, ending with error level 1 and a message, when n is no number in 90-254, when
// RB4 is loaded at n already, when there is not enough free memory, or when the current
// directory holds a file FAIL.RB4: the switch by which a test or a demonstration makes the
// loading fail.
#include <string>

#include "outside/dosio.h"

namespace {

using namespace outside;

constexpr uint16_t RB4_PARAGRAPHS = 0x0A00;  // 40 KiB
constexpr uint16_t RB4_WORD = 0x0400;        // release 4.00

// The interrupt the command line asks for, or -1 when it asks for one RB4 cannot serve.
int interrupt_asked(const std::string& tail) {
    std::vector<std::string> w = words(upper(tail));
    if (w.empty()) return RB4_DEFAULT_INTERRUPT;
    std::string number = w[0].compare(0, 5, "/INT=") == 0 ? w[0].substr(5) : w[0];
    if (number.empty() || number.size() > 3 || number.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    int n = std::stoi(number);
    return n >= RB4_FIRST_INTERRUPT && n <= RB4_LAST_INTERRUPT ? n : -1;
}

int load() {
    int n = interrupt_asked(pc::command_tail());
    if (n < 0) {
        println("RB4: the interrupt must be a number from 90 to 254; RB4 not loaded");
        return 1;
    }
    if (exists("FAIL.RB4")) {
        println("RB4: FAIL.RB4 asks for a failed load; RB4 not loaded");
        return 1;
    }
    if (rb4_loaded_at(n)) {
        println("RB4: already loaded at interrupt " + std::to_string(n));
        return 1;
    }
    uint16_t block = allocate(RB4_PARAGRAPHS);
    if (block == 0) {
        println("RB4: not enough memory; RB4 not loaded");
        return 1;
    }
    set_vector(uint8_t(n), {block, 0});
    mem().write16(uint32_t(n) * 4 + 4, RB4_WORD);
    println("RESBTREE (RB4) loaded at interrupt " + std::to_string(n));
    stay_resident(RB4_PARAGRAPHS, 0);
}

}  // namespace

int main(int argc, char** argv) { return pc::run_program(argc, argv, load); }
