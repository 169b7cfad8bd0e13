// Directory searches as a program walks a directory while it works on what it finds:
//   4Eh/4Fh over *.DAT in folders of 1,000, 3,000 and 10,000 files, with one exact-name 4Eh of
//   the entry just found between two entries (the record copied away and put back around it, as
//   the kit's FIND.NEXT does), against the same walk without it;
//   a wildcard 4Eh in an unchanged folder of 10,000 files against a plain readdir of it.
// At the end the ratios are printed beside the limits they are held to.
#include <benchmark/benchmark.h>
#include <dirent.h>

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

using namespace dos_calls;

constexpr size_t RECORD = 43;

// One machine for the whole run, drive C: of 512M with folders D1000, D3000 and D10000.
struct Bench {
    testing_support::TestMachine m{testing_support::config_with("size = \"32M\"", "size = \"512M\"")};

    Bench() {
        for (int n : {1000, 3000, 10000}) {
            std::string dir = m.drive_c() + "/D" + std::to_string(n);
            fs::create_directories(dir);
            for (int i = 0; i < n; ++i) {
                char name[32];
                std::snprintf(name, sizeof name, "/F%07d.DAT", i);
                std::ofstream(dir + name) << "x";
            }
        }
        m.boot_here();
    }
};

Bench& bench() {
    static Bench b;
    return b;
}

std::string found_name() {
    return mem().read_asciiz(pc::DATA_SEGMENT, uint16_t(DTA_AT + 30), 13);
}

// Walks C:\Dn\*.DAT; with `inner`, looks up each entry found by its exact name before going on.
void walk(benchmark::State& state, bool inner) {
    bench();
    int n = int(state.range(0));
    std::string dir = "C:\\D" + std::to_string(n) + "\\";
    set_dta();
    int64_t entries = 0;
    uint8_t record[RECORD];
    for (auto _ : state) {
        int found = 0;
        pc::Regs next;
        next.ax = 0x4F00;
        for (pc::Regs r = named(0x4E00, dir + "*.DAT", 0x16); !r.carry(); r = dos(next)) {
            ++found;
            if (!inner) continue;
            mem().read(pc::DATA_SEGMENT, DTA_AT, record, RECORD);
            if (named(0x4E00, dir + found_name(), 0x16).carry()) state.SkipWithError("the entry is gone");
            mem().write(pc::DATA_SEGMENT, DTA_AT, record, RECORD);
        }
        if (found != n) state.SkipWithError("wrong count of entries");
        entries += found;
    }
    state.SetItemsProcessed(entries);
}

void BM_Walk(benchmark::State& state) { walk(state, false); }
void BM_WalkWithExactFind(benchmark::State& state) { walk(state, true); }

// One exact-name 4Eh, as the walk makes between two entries.
void BM_ExactFind(benchmark::State& state) {
    bench();
    set_dta();
    int i = 0;
    for (auto _ : state) {
        char name[32];
        std::snprintf(name, sizeof name, "C:\\D1000\\F%07d.DAT", i++ % 1000);
        if (named(0x4E00, name, 0x16).carry()) state.SkipWithError("not found");
    }
}

void BM_WildcardFindFirst(benchmark::State& state) {
    bench();
    set_dta();
    for (auto _ : state)
        if (named(0x4E00, "C:\\D10000\\*.DAT", 0x16).carry()) state.SkipWithError("nothing found");
}

void BM_Readdir(benchmark::State& state) {
    std::string dir = bench().m.drive_c() + "/D10000";
    for (auto _ : state) {
        DIR* d = opendir(dir.c_str());
        int entries = 0;
        while (readdir(d)) ++entries;
        closedir(d);
        benchmark::DoNotOptimize(entries);
    }
}

BENCHMARK(BM_Walk)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkWithExactFind)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExactFind)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WildcardFindFirst)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Readdir)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench_support::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (int n : {1000, 3000, 10000})
        if (double with = reporter.seconds("BM_WalkWithExactFind/" + std::to_string(n)); with > 0)
            std::printf("per entry at %5d files: %7.2f us with the exact find between, %7.2f us without\n", n,
                        with * 1e6, reporter.seconds("BM_Walk/" + std::to_string(n)) * 1e6);
    reporter.at_most("walk with an exact find between, per entry, 10,000 vs 1,000", "BM_WalkWithExactFind/10000",
                     "BM_WalkWithExactFind/1000", 1.5);
    reporter.at_most("walk with an exact find between vs without, 10,000 files", "BM_WalkWithExactFind/10000",
                     "BM_Walk/10000", 2);
    reporter.at_most("walk with an exact find between vs without, 1,000 files", "BM_WalkWithExactFind/1000",
                     "BM_Walk/1000", 2);
    reporter.at_most("wildcard 4Eh in an unchanged folder of 10,000 vs readdir of it", "BM_WildcardFindFirst",
                     "BM_Readdir", 0.3);
    benchmark::Shutdown();
    return 0;
}
