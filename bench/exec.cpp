// Starting a child program through a stub (DOS 4Bh) and waiting for it, against a plain
// posix_spawn and wait of the same host executable.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "pc/config.h"
#include "pc/dos/services.h"
#include "pc/machine.h"
#include "pc/process/programs.h"

extern char** environ;

namespace {

struct Bench {
    std::string folder;
    Bench() {
        char tmpl[] = "/tmp/orvan-bench-XXXXXX";
        folder = mkdtemp(tmpl);
        std::filesystem::create_directories(folder + "/drives/C");
        std::ofstream(folder + "/machine.toml") << pc::default_config_text();
        std::ofstream(folder + "/drives/C/PCTEST.EXE", std::ios::binary) << pc::stub_text("PCTEST");
        pc::boot(pc::load_config(folder), folder + "/state");
        pc::attach(folder + "/state", std::make_unique<pc::LocalConsole>(), 0);
    }
    ~Bench() {
        pc::detach();
        std::filesystem::remove_all(folder);
    }
};

void BM_ExecThroughStub(benchmark::State& state) {
    Bench b;
    pc::Memory& mem = pc::machine().mem;
    mem.write_asciiz(pc::DATA_SEGMENT, 0, "C:\\PCTEST.EXE");
    std::string tail = " EXIT 0";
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
    }
}

void BM_PlainSpawnAndWait(benchmark::State& state) {
    std::string exe = *pc::program_executable("PCTEST");
    char* argv[] = {exe.data(), nullptr};
    for (auto _ : state) {
        pid_t pid;
        if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ) != 0) state.SkipWithError("spawn");
        int st;
        waitpid(pid, &st, 0);
    }
}

}  // namespace

BENCHMARK(BM_ExecThroughStub)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainSpawnAndWait)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
