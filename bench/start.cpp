// START from its start to the chain, against starting PRIMER (which does only the start-up) on the
// same machine. START chains to PRIMER, so its run is START's whole work plus a chained PRIMER;
// the ratio of START's own share is (StartChainingToPrimer - Primer) / Primer.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "pc/config.h"
#include "pc/dos/services.h"
#include "pc/machine.h"
#include "pc/process/programs.h"

namespace {

struct Machine {
    std::string folder;
    Machine() {
        char tmpl[] = "/tmp/orvan-bench-XXXXXX";
        folder = mkdtemp(tmpl);
        std::filesystem::create_directories(folder + "/drives/C");
        std::ofstream(folder + "/machine.toml")
            << pc::default_config_text() << "\n[rb4]\ninterrupt = 124\nsegment = 0x2000\nword = 0x0001\n";
        for (const char* name : {"START", "PRIMER"})
            std::ofstream(folder + "/drives/C/" + name + ".EXE", std::ios::binary) << pc::stub_text(name);
        pc::boot(pc::load_config(folder), folder + "/state");
        pc::attach(folder + "/state", std::make_unique<pc::LocalConsole>(), 0);
    }
    ~Machine() {
        pc::detach();
        std::filesystem::remove_all(folder);
    }
};

// Runs program with tail as a child (DOS 4Bh) and waits for it.
void run_child(benchmark::State& state, const std::string& program, const std::string& tail) {
    Machine machine;
    pc::Memory& mem = pc::machine().mem;
    mem.write_asciiz(pc::DATA_SEGMENT, 0, program);
    mem.write8(pc::DATA_SEGMENT, 0x400, uint8_t(tail.size()));
    mem.write(pc::DATA_SEGMENT, 0x401, tail.data(), tail.size());
    mem.write8(pc::DATA_SEGMENT, uint16_t(0x401 + tail.size()), 0x0D);
    mem.write16(pc::DATA_SEGMENT, 0x300, 0);
    mem.write16(pc::DATA_SEGMENT, 0x302, 0x400);
    mem.write16(pc::DATA_SEGMENT, 0x304, pc::DATA_SEGMENT);
    for (auto _ : state) {
        pc::Regs r;
        r.ax = 0x4B00;
        r.ds = pc::DATA_SEGMENT;
        r.es = pc::DATA_SEGMENT;
        r.bx = 0x300;
        pc::int21(r);
        if (r.carry()) state.SkipWithError("exec failed");
        pc::Regs code;
        code.ax = 0x4D00;
        pc::int21(code);
        if (code.al() != 0) state.SkipWithError("the program did not end with 0");
    }
}

void BM_Primer(benchmark::State& state) { run_child(state, "C:\\PRIMER.EXE", ""); }

void BM_StartChainingToPrimer(benchmark::State& state) {
    run_child(state, "C:\\START.EXE", " PRIMER /ID=AB /F=7/P=4 /PR=HP LASER /@76=\"\\DATA\"");
}

}  // namespace

BENCHMARK(BM_Primer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StartChainingToPrimer)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
