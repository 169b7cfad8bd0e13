// Starting a child program through a stub (DOS 4Bh) and waiting for it, against a plain
// posix_spawn and wait of the same host executable.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "pc/process/programs.h"
#include "tests/support/dos_calls.h"
#include "tests/support/machine.h"

extern char** environ;

namespace {

void BM_ExecThroughStub(benchmark::State& state) {
    testing_support::TestMachine machine;
    machine.stubs("C:\\", {"PCTEST"});
    machine.boot_here();
    for (auto _ : state)
        if (dos_calls::exec("C:\\PCTEST.EXE", " EXIT 0").carry()) state.SkipWithError("exec failed");
}

void BM_PlainSpawnAndWait(benchmark::State& state) {
    std::string exe = *pc::program_executable("PCTEST");
    char* argv[] = {exe.data(), nullptr};
    // Started outside a machine, the program says so on stderr and ends: its message goes nowhere.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid;
        if (posix_spawn(&pid, exe.c_str(), &quiet, nullptr, argv, environ) != 0) state.SkipWithError("spawn");
        int st;
        waitpid(pid, &st, 0);
    }
    posix_spawn_file_actions_destroy(&quiet);
}

}  // namespace

BENCHMARK(BM_ExecThroughStub)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainSpawnAndWait)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
