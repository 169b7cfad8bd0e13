// START from its start to the chain, against starting PRIMER (which does only the start-up) on the
// same machine. START chains to PRIMER, so its run is START's whole work plus a chained PRIMER;
// the ratio of START's own share is (StartChainingToPrimer - Primer) / Primer.
#include <benchmark/benchmark.h>

#include "tests/support/dos_calls.h"
#include "tests/support/machine.h"

namespace {

// Runs program with tail as a child (DOS 4Bh) and waits for it, on a machine with RB4 loaded.
void run_child(benchmark::State& state, const std::string& program, const std::string& tail) {
    testing_support::TestMachine machine(
        testing_support::config_with("", "", "\n[rb4]\ninterrupt = 124\nsegment = 0x2000\nword = 0x0001\n"));
    machine.stubs("C:\\", {"START", "PRIMER"});
    machine.boot_here();
    for (auto _ : state) {
        if (dos_calls::exec(program, tail).carry()) state.SkipWithError("exec failed");
        if (dos_calls::child_end().al() != 0) state.SkipWithError("the program did not end with 0");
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
