// The disk library's services against the DOS calls they wrap, measured in one run:
//   FIND.FIRST/FIND.NEXT over a folder of 10,000 files vs the same loop of raw 4Eh/4Fh calls that
//   take each found name from the transfer area;
//   FILE.IO reading a 10 MB file in 15360-byte blocks vs raw 3Fh reads of the same blocks.
// At the end the ratios are printed beside the limits they are held to.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "bench/ratio_reporter.h"
#include "common/startup.h"
#include "disklib/diskvars.h"
#include "disklib/fileserv.h"
#include "disklib/fileutil.h"
#include "tests/support/dos_calls.h"
#include "tests/support/machine.h"

namespace fs = std::filesystem;

namespace {

using namespace dos_calls;

constexpr int FILES = 10000;
constexpr uint16_t BLOCK = 15360;
constexpr size_t READ_BYTES = 10 << 20;

// One machine for the whole run, with a drive C: of 512M: a folder of 10,000 files and a 10 MB
// file to read.
struct Bench {
    testing_support::TestMachine m{testing_support::config_with("size = \"32M\"", "size = \"512M\"")};

    Bench() {
        std::string dir = m.drive_c() + "/MANY";
        fs::create_directories(dir);
        for (int i = 0; i < FILES; ++i) {
            char name[32];
            snprintf(name, sizeof name, "/F%05d.DAT", i);
            std::ofstream(dir + name) << "x";
        }
        std::string data(READ_BYTES, '\0');
        for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 2654435761u >> 24);
        m.write("C:\\BIG.DAT", data);
        m.boot_here();
    }
};

Bench& bench() {
    static Bench b;
    return b;
}

const int ENTRIES = FILES + 2;  // with "." and ".."

void BM_FindRaw(benchmark::State& state) {
    bench();
    set_dta();
    int64_t entries = 0;
    for (auto _ : state) {
        int found = 0;
        pc::Regs next;
        next.ax = 0x4F00;
        for (pc::Regs r = named(0x4E00, "C:\\MANY\\*.*", 0x16); !r.carry(); r = dos(next)) {
            benchmark::DoNotOptimize(mem().read_asciiz(pc::DATA_SEGMENT, DTA_AT + 30, 12));
            ++found;
        }
        if (found != ENTRIES) state.SkipWithError("wrong count of entries");
        entries += found;
    }
    state.SetItemsProcessed(entries);
}

void BM_FindDisklib(benchmark::State& state) {
    bench();
    int64_t entries = 0;
    for (auto _ : state) {
        int found = 0;
        orvan::lib.FILE_NAME = "C:\\MANY\\*.*";
        for (orvan::FIND_FIRST(); orvan::disk.FIND_FAIL == 0; orvan::FIND_NEXT()) {
            benchmark::DoNotOptimize(orvan::lib.FILE_NAME);
            ++found;
        }
        if (found != ENTRIES) state.SkipWithError("wrong count of entries");
        entries += found;
    }
    state.SetItemsProcessed(entries);
}

void BM_ReadRaw(benchmark::State& state) {
    bench();
    for (auto _ : state) {
        uint16_t handle = named(0x3D00, "C:\\BIG.DAT").ax;
        pc::Regs rd;
        rd.ax = 0x3F00, rd.bx = handle, rd.cx = BLOCK, rd.ds = pc::DATA_SEGMENT, rd.dx = BUFFER_AT;
        size_t total = 0;
        for (;;) {
            pc::Regs got = dos(rd);
            if (got.carry() || got.ax == 0) break;
            total += got.ax;
        }
        close_handle(handle);
        if (total != READ_BYTES) state.SkipWithError("short read");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(READ_BYTES));
}

void BM_ReadFileIo(benchmark::State& state) {
    bench();
    std::string name = std::string("C:\\BIG.DAT") + '\0';
    for (auto _ : state) {
        int16_t mode = 0, access = 0, attribute = 0, handle = 0, result = 0;
        orvan::FILE_OPEN(mode, name, access, attribute, handle, result);
        size_t total = 0;
        for (;;) {
            int16_t operation = 0, segment = -1, offset = int16_t(orvan::dataseg::TRANSFER), count = int16_t(BLOCK);
            int32_t position = 0;
            orvan::FILE_IO(handle, operation, position, segment, offset, count, result);
            if (result != 0 || count == 0) break;
            total += size_t(count);
        }
        std::string none;
        orvan::FILE_OPEN(mode, none, access, attribute, handle, result);
        if (total != READ_BYTES) state.SkipWithError("short read");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(READ_BYTES));
}

BENCHMARK(BM_FindRaw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindDisklib)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFileIo)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench_support::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printf("\n");
    reporter.at_most("FIND.FIRST/FIND.NEXT per entry vs raw 4Eh/4Fh, 10,000 files", "BM_FindDisklib", "BM_FindRaw", 1.3);
    reporter.at_least("FILE.IO read throughput vs raw 3Fh, 15360-byte blocks", "BM_ReadFileIo", "BM_ReadRaw", 0.8);
    benchmark::Shutdown();
    return 0;
}
