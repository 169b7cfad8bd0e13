// START from its start to the chain, against starting PRIMER (which does only the start-up) on the
// same machine. START chains to PRIMER, so its run is START's whole work plus a chained PRIMER;
// the ratio of START's own share is (StartChainingToPrimer - Primer) / Primer.
#include <benchmark/benchmark.h>

#include "bench/bench_machine.h"
#include "pc/process/programs.h"

namespace {

// Runs program with tail as a child (DOS 4Bh) and waits for it, on a machine with RB4 loaded.
void run_child(benchmark::State& state, const std::string& program, const std::string& tail) {
    bench_support::Machine machine(pc::default_config_text() +
                           "\n[rb4]\ninterrupt = 124\nsegment = 0x2000\nword = 0x0001\n");
    for (const char* name : {"START", "PRIMER"}) machine.put(std::string(name) + ".EXE", pc::stub_text(name));
    bench_support::prepare_exec(program, tail);
    for (auto _ : state) {
        if (!bench_support::exec_child()) state.SkipWithError("exec failed");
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
