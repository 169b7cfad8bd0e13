// ORVAN3: stands in for every program of the package's release 3. The release-3 diskette sets
// carry its stub under each program's own name (ORVMENU$.EXE, GLPOST.EXE, ...), padded to the
// program's size.
//
//   NAME [anything]
//
// It shows the full DOS name it was started by, which DOS puts behind the environment block,
// and "Orvan 3", and ends with error level 0.
#include <string>

#include "outside/dosio.h"

namespace {

using namespace outside;

// Behind the environment's closing zero byte: the word 1 and the program's full name.
std::string own_name() {
    uint16_t seg = mem().read16(pc::PSP_SEGMENT, 0x2C);
    uint16_t off = 0;
    while (off < pc::ENV_MAX && mem().read8(seg, off) != 0)
        off = uint16_t(off + mem().read_asciiz(seg, off, pc::ENV_MAX).size() + 1);
    ++off;
    if (off + 2 >= pc::ENV_MAX || mem().read16(seg, off) != 1) return "";
    return mem().read_asciiz(seg, uint16_t(off + 2));
}

int orvan3() {
    std::string name = own_name();
    println((name.empty() ? "" : name + "  ") + "Orvan 3");
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return pc::run_program(argc, argv, orvan3); }
