// The screen: scrolling it up one line through int 10h against a memmove of the 24 rows of video
// memory such a scroll moves; TYPE of a 4 MB text file and DIR of 10,000 files to the screen
// against the same commands to NUL, each run as an operator runs it (`orvanpc run -- line`).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "bench/ratio_reporter.h"
#include "pc/bios/bios.h"
#include "tests/support/machine.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t TEXT_BYTES = 4 << 20;
constexpr int DIR_FILES = 10000;

// One machine for the whole run: C:\BIG.TXT, lines of 20 to 79 characters, and C:\D of 10,000
// files.
struct Bench {
    testing_support::TestMachine m;
    Bench() {
        m.stubs("C:\\", {"COMMAND"});
        std::string text;
        text.reserve(TEXT_BYTES + 100);
        uint32_t seed = 12345;
        while (text.size() < TEXT_BYTES) {
            seed = seed * 1103515245 + 12345;
            size_t length = 20 + (seed >> 16) % 60;
            for (size_t i = 0; i < length; ++i) text.push_back(char('a' + (seed >> (i % 16)) % 26));
            text += "\r\n";
        }
        m.write("C:\\BIG.TXT", text);
        fs::create_directories(m.drive_c() + "/D");
        for (int i = 0; i < DIR_FILES; ++i) {
            char name[24];
            std::snprintf(name, sizeof name, "/D/F%07d.DAT", i);
            std::ofstream(m.drive_c() + name) << "x";
        }
    }
    void run(const std::string& line) {
        testing_support::RunResult r = m.orvanpc({"run", "--", line});
        if (r.status != 0) std::fprintf(stderr, "%s: status %d\n%s", line.c_str(), r.status, r.err.c_str());
    }
};

Bench& bench() {
    static Bench b;
    return b;
}

void BM_ScrollUpInt10(benchmark::State& state) {
    testing_support::TestMachine m;
    m.boot_here();
    for (auto _ : state) {
        pc::Regs r;
        r.ax = 0x0601;
        r.bx = 0x0700;
        r.cx = 0x0000;
        r.dx = 0x184F;
        pc::intr(0x10, r);
        benchmark::ClobberMemory();
    }
}

void BM_MemmoveRows(benchmark::State& state) {
    static uint8_t screen[4000];
    for (auto _ : state) {
        benchmark::DoNotOptimize(screen);
        std::memmove(screen, screen + 160, 24 * 160);
        benchmark::ClobberMemory();
    }
}

// The teletype's own share of a TYPE: 32 KB of text at a time, as TYPE writes it.
void BM_TeletypeText(benchmark::State& state) {
    testing_support::TestMachine m;
    m.boot_here();
    std::string text = bench().m.read("C:\\BIG.TXT").substr(0, 32768);
    for (auto _ : state) pc::tty_write(reinterpret_cast<const uint8_t*>(text.data()), text.size(), true);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_TypeToScreen(benchmark::State& state) {
    bench();
    for (auto _ : state) bench().run("TYPE C:\\BIG.TXT");
}

void BM_TypeToNul(benchmark::State& state) {
    bench();
    for (auto _ : state) bench().run("TYPE C:\\BIG.TXT >NUL");
}

void BM_DirToScreen(benchmark::State& state) {
    bench();
    for (auto _ : state) bench().run("DIR C:\\D");
}

void BM_DirToNul(benchmark::State& state) {
    bench();
    for (auto _ : state) bench().run("DIR C:\\D >NUL");
}

BENCHMARK(BM_ScrollUpInt10)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_MemmoveRows)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_TeletypeText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypeToScreen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TypeToNul)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DirToScreen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DirToNul)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench_support::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.at_most("scroll up one line (int 10h) vs memmove of 24 rows", "BM_ScrollUpInt10", "BM_MemmoveRows", 3);
    reporter.at_most("TYPE of 4 MB to the screen vs to NUL", "BM_TypeToScreen/iterations:5", "BM_TypeToNul/iterations:5", 2);
    reporter.at_most("DIR of 10,000 files to the screen vs to NUL", "BM_DirToScreen/iterations:5", "BM_DirToNul/iterations:5");
    benchmark::Shutdown();
    return 0;
}
