// Free space on a drive that holds many files: a run of a program that creates one file
// (`orvanpc run -- C:\PCTEST WRITE C:\A.TXT x`, boot included) on a drive holding 100,000 files
// in C:\BIG against the same on an empty drive, and DOS's 36h asked again and again, as a
// program that checks its room before each step does.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "bench/ratio_reporter.h"
#include "tests/support/dos_calls.h"
#include "tests/support/machine.h"

namespace fs = std::filesystem;

namespace {

constexpr int FILES = 100000;

struct Machines {
    testing_support::TestMachine empty{testing_support::config_with("size = \"32M\"", "size = \"1G\"")};
    testing_support::TestMachine full{testing_support::config_with("size = \"32M\"", "size = \"1G\"")};

    Machines() {
        for (auto* m : {&empty, &full}) m->stubs("C:\\", {"COMMAND", "PCTEST"});
        std::string big = full.drive_c() + "/BIG";
        fs::create_directories(big);
        for (int i = 0; i < FILES; ++i) {
            char name[24];
            std::snprintf(name, sizeof name, "/F%07d.DAT", i);
            std::ofstream(big + name) << "release 2 data";
        }
    }
};

Machines& machines() {
    static Machines m;
    return m;
}

// After a first run, which finds the drive as the user left it and measures it once.
void run_writer(benchmark::State& state, testing_support::TestMachine& m) {
    m.orvanpc({"run", "--", "C:\\PCTEST.EXE WRITE C:\\A.TXT x"});
    for (auto _ : state) {
        testing_support::RunResult r = m.orvanpc({"run", "--", "C:\\PCTEST.EXE WRITE C:\\A.TXT x"});
        if (r.status != 0) state.SkipWithError(("run failed: " + r.err).c_str());
    }
}

void BM_ProgramCreatesAFileOnAnEmptyDrive(benchmark::State& state) { run_writer(state, machines().empty); }
void BM_ProgramCreatesAFileBeside100000Files(benchmark::State& state) { run_writer(state, machines().full); }

// 36h on C: in a booted machine, asked again and again.
void BM_DiskFreeBeside100000Files(benchmark::State& state) {
    testing_support::TestMachine& m = machines().full;
    m.boot_here();
    for (auto _ : state) {
        pc::Regs r;
        r.ax = 0x3600;
        r.dx = 3;
        if (dos_calls::dos(r).ax == 0xFFFF) state.SkipWithError("no drive");
    }
    pc::detach();
}

BENCHMARK(BM_ProgramCreatesAFileOnAnEmptyDrive)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ProgramCreatesAFileBeside100000Files)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_DiskFreeBeside100000Files)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench_support::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.at_most("a program creating a file, 100,000 files elsewhere vs none",
                     "BM_ProgramCreatesAFileBeside100000Files/iterations:20",
                     "BM_ProgramCreatesAFileOnAnEmptyDrive/iterations:20", 1.2);
    benchmark::Shutdown();
    return 0;
}
