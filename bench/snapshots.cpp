// `orvanpc snapshot` and `orvanpc restore` of a machine holding 200 MB of data (600 files of
// varied sizes in folders on drives C: and D:), against `cp -a` of the same drive folders, in
// one run. Every step starts with nothing left to write back (sync), so each measures its own
// writing. TMPDIR chooses the file system: on one with reflinks, cp -a uses them as well, and
// `cp -a --reflink=never` shows what a copy of every byte takes there.
#include <benchmark/benchmark.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "bench/ratio_reporter.h"
#include "tests/support/harness.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

constexpr uint64_t TOTAL = 200ull << 20;
constexpr int FILES = 600;

// The machine, made once: sizes from a few hundred bytes to about 3 MB, most of them small, as
// a release-2 data folder's files are, and a few large ones that hold most of the bytes.
const std::string& machine() {
    static TempDir dir;
    static const std::string m = [] {
        std::string folder = dir / "machine";
        if (orvanpc({"new", folder}).status != 0) std::fprintf(stderr, "orvanpc new failed\n");
        write_file(folder + "/machine.toml",
                   read_file(folder + "/machine.toml") + "\n[drive.D]\nfolder = \"drives/D\"\nsize = \"512M\"\n");
        std::vector<uint64_t> sizes;
        uint32_t x = 2024;
        uint64_t sum = 0;
        for (int i = 0; i < FILES; ++i) {
            x = x * 1103515245 + 12345;
            uint64_t size = (i % 10 == 0) ? (1u << 20) + (x >> 12) % (2u << 20) : 300 + (x >> 8) % (120u << 10);
            sizes.push_back(size);
            sum += size;
        }
        std::string block(8u << 20, '\0');
        for (char& c : block) c = char((x = x * 1103515245 + 12345) >> 24);
        for (int i = 0; i < FILES; ++i) {
            uint64_t size = sizes[size_t(i)] * TOTAL / sum;
            std::string drive = i % 3 == 0 ? "D" : "C";
            std::string path = folder + "/drives/" + drive + "/DATA" + std::to_string(i % 12) + "/F" + std::to_string(i) + ".DAT";
            write_file(path, block.substr(size_t(i * 977) % (block.size() - size), size_t(size)));
        }
        sync();
        return folder;
    }();
    return m;
}

void check(benchmark::State& state, const RunResult& r, const char* what) {
    if (r.status != 0) state.SkipWithError((std::string(what) + " failed: " + r.err).c_str());
}

// cp -a of the drive folders, with what else it is given ("--reflink=never": a copy of every
// byte even where the file system has reflinks, which cp -a uses where it can).
void copy_a(benchmark::State& state, std::vector<std::string> cp) {
    const std::string& m = machine();
    std::string copy = m + "/../cp-a";
    cp.insert(cp.end(), {m + "/drives/C", m + "/drives/D", copy});
    for (auto _ : state) {
        fs::create_directories(copy);
        check(state, run_host(cp), "cp -a");
        state.PauseTiming();
        fs::remove_all(copy);
        sync();
        state.ResumeTiming();
    }
}

void BM_CopyA(benchmark::State& state) { copy_a(state, {"/bin/cp", "-a"}); }
void BM_CopyANoReflinks(benchmark::State& state) { copy_a(state, {"/bin/cp", "-a", "--reflink=never"}); }

void BM_Snapshot(benchmark::State& state) {
    const std::string& m = machine();
    for (auto _ : state) {
        check(state, orvanpc({"snapshot", "bench"}, m), "snapshot");
        state.PauseTiming();
        fs::remove_all(m + "/snapshots/bench");
        sync();
        state.ResumeTiming();
    }
}

// The host's free bytes where the machine is.
uint64_t free_bytes(const std::string& m) {
    struct statvfs v;
    return statvfs(m.c_str(), &v) == 0 ? uint64_t(v.f_bfree) * v.f_frsize : 0;
}

// Waits until the blocks of what a restore replaced are free again (the process that holds them
// has closed them: the host has as much room as before, give or take a tenth of the data), or 20 s
// have gone by, so that the next restore starts on a quiet host.
void wait_for_space(const std::string& m, uint64_t before) {
    for (int i = 0; i < 2000 && free_bytes(m) + TOTAL / 10 < before; ++i) usleep(10000);
    sync();
}

// A restore, until the machine is as the snapshot (the command has ended).
void BM_Restore(benchmark::State& state) {
    const std::string& m = machine();
    check(state, orvanpc({"snapshot", "kept"}, m), "snapshot");
    sync();
    for (auto _ : state) {
        state.PauseTiming();
        uint64_t before = free_bytes(m);
        state.ResumeTiming();
        check(state, orvanpc({"restore", "kept"}, m), "restore");
        state.PauseTiming();
        wait_for_space(m, before);
        state.ResumeTiming();
    }
    fs::remove_all(m + "/snapshots/kept");
}

// rm -rf of a copy of the same folders: what this host takes to free 200 MB, which a restore
// leaves to a process of its own.
void BM_RmRf(benchmark::State& state) {
    const std::string& m = machine();
    std::string copy = m + "/../rm-rf";
    for (auto _ : state) {
        state.PauseTiming();
        fs::create_directories(copy);
        check(state, run_host({"/bin/cp", "-a", m + "/drives/C", m + "/drives/D", copy}), "cp -a");
        sync();
        state.ResumeTiming();
        check(state, run_host({"/bin/rm", "-rf", copy}), "rm -rf");
        sync();
    }
}

}  // namespace

BENCHMARK(BM_CopyA)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CopyANoReflinks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Snapshot)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RmRf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench_support::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    const std::string copy = "BM_CopyA/iterations:5/real_time", full = "BM_CopyANoReflinks/iterations:5/real_time";
    reporter.at_most("snapshot of 200 MB vs cp -a of the same folders", "BM_Snapshot/iterations:5/real_time", copy, 1.5);
    reporter.at_most("restore of 200 MB vs cp -a of the same folders", "BM_Restore/iterations:5/real_time", copy, 1.5);
    reporter.at_most("  snapshot vs cp -a --reflink=never", "BM_Snapshot/iterations:5/real_time", full);
    reporter.at_most("  restore vs cp -a --reflink=never", "BM_Restore/iterations:5/real_time", full);
    // freeing the blocks on this host, which a restore leaves to a process of its own
    reporter.at_most("  rm -rf (then sync) vs cp -a", "BM_RmRf/iterations:5/real_time", copy);
    benchmark::Shutdown();
}
