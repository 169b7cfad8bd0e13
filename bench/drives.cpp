// Opening a file of a 10,000-file host folder by a DOS name whose host name is in another case
// (found through the directory's name cache), against one whose host name is the DOS name itself.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "bench/ratio_reporter.h"
#include "pc/drives/host_folder.h"

namespace {

constexpr int FILES = 10000;

// Half the files with upper-case host names ("U0000000.DAT"), half with lower-case ones
// ("l0000001.dat"), interleaved as a host tool might leave them.
struct Folder {
    std::string path;
    Folder() {
        char tmpl[] = "/tmp/orvan-bench-drives-XXXXXX";
        path = mkdtemp(tmpl);
        for (int i = 0; i < FILES; ++i) std::ofstream(path + "/" + host_name(i)) << "x";
    }
    ~Folder() { std::filesystem::remove_all(path); }
    static std::string host_name(int i) {
        char name[16];
        std::snprintf(name, sizeof name, i % 2 ? "l%07d.dat" : "U%07d.DAT", i);
        return name;
    }
    static std::string dos_name(int i) {
        char name[16];
        std::snprintf(name, sizeof name, i % 2 ? "L%07d.DAT" : "U%07d.DAT", i);
        return name;
    }
};

Folder& folder() {
    static Folder f;
    return f;
}

void open_and_close(benchmark::State& state, int first) {
    pc::HostFolder drive(folder().path, 1ull << 30, 2048, "BENCH");
    std::vector<pc::DosPath> paths;
    for (int i = first; i < FILES; i += 2) paths.push_back({Folder::dos_name(i)});
    size_t next = 0;
    for (auto _ : state) {
        std::unique_ptr<pc::File> f;
        if (!drive.open(paths[next], pc::OpenFor::read, f).ok()) state.SkipWithError("open failed");
        f.reset();
        next = (next + 1) % paths.size();
    }
}

void BM_OpenByExactHostName(benchmark::State& state) { open_and_close(state, 0); }
void BM_OpenByNameInAnotherCase(benchmark::State& state) { open_and_close(state, 1); }

}  // namespace

BENCHMARK(BM_OpenByExactHostName)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenByNameInAnotherCase)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench_support::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.at_most("open by a name in another case vs by the exact host name", "BM_OpenByNameInAnotherCase",
                     "BM_OpenByExactHostName", 3);
    benchmark::Shutdown();
}
