// What the benchmarks that run the PC in their own process share: a machine folder in a
// temporary folder, booted and attached as the outermost program, and the start of a child
// program through DOS's exec (4Bh).
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "pc/config.h"
#include "pc/dos/services.h"
#include "pc/machine.h"

namespace bench_support {

// A machine with drive C: on drives/C (toml: its machine.toml), removed at the end. Files put on
// C: after the boot are seen by the drive as they are.
struct Machine {
    std::string root, c;

    explicit Machine(const std::string& toml = pc::default_config_text()) {
        char tmpl[] = "/tmp/orvan-bench-XXXXXX";
        if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
        root = tmpl;
        c = root + "/drives/C";
        std::filesystem::create_directories(c);
        std::ofstream(root + "/machine.toml") << toml;
        pc::boot(pc::load_config(root), root + "/state");
        pc::attach(root + "/state", std::make_unique<pc::LocalConsole>(), 0);
    }
    ~Machine() {
        pc::detach();
        std::filesystem::remove_all(root);
    }
    Machine(const Machine&) = delete;

    // A file on C: ("KIT/X.EXE").
    void put(const std::string& rel, const std::string& bytes) const {
        std::ofstream(c + "/" + rel, std::ios::binary) << bytes;
    }
};

// Puts the program's name, its command tail and an exec parameter block (this program's
// environment, no FCBs) into the data segment, for exec_child.
inline void prepare_exec(const std::string& program, const std::string& tail) {
    pc::Memory& mem = pc::machine().mem;
    mem.write_asciiz(pc::DATA_SEGMENT, 0, program);
    mem.write8(pc::DATA_SEGMENT, 0x400, uint8_t(tail.size()));
    mem.write(pc::DATA_SEGMENT, 0x401, tail.data(), tail.size());
    mem.write8(pc::DATA_SEGMENT, uint16_t(0x401 + tail.size()), 0x0D);
    mem.write16(pc::DATA_SEGMENT, 0x300, 0);
    mem.write16(pc::DATA_SEGMENT, 0x302, 0x400);
    mem.write16(pc::DATA_SEGMENT, 0x304, pc::DATA_SEGMENT);
}

// Runs the prepared program as a child and waits for it; false when DOS could not start it.
inline bool exec_child() {
    pc::Regs r;
    r.ax = 0x4B00;
    r.ds = pc::DATA_SEGMENT;
    r.es = pc::DATA_SEGMENT;
    r.bx = 0x300;
    pc::int21(r);
    return !r.carry();
}

}  // namespace bench_support
