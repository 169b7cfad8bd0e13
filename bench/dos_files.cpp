// The DOS file services against the host calls they stand for, measured in one run:
//   find first/next over every file of a folder of 1,000 and 10,000 files vs readdir + stat;
//   open and close by a name in another case in a 10,000-file folder vs open and close by the
//   exact host name;
//   copying a 10 MB file in 15360-byte blocks with 3Fh/40h vs read and write.
// At the end the ratios are printed beside the limits they are held to.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

constexpr uint16_t BLOCK = 15360;
// Not a whole number of blocks: 10,485,760 bytes are 682 blocks of 15360 and a last one of 10,240,
// so the copy loops also go through a short read.
constexpr size_t COPY_BYTES = 10 << 20;

// One machine for the whole run, with a drive C: of 512M: two folders of 1,000 and 10,000
// files, and SOURCE.DAT to copy.
struct Bench {
    testing_support::TestMachine m{testing_support::config_with("size = \"32M\"", "size = \"512M\"")};
    // Initialised from `m`, so it must stay declared after it.
    std::string c = m.drive_c();

    // The files are put on the drive before the machine boots, and the benchmarks share them, so
    // none of them may add to or remove from the two counted folders.
    Bench() {
        for (int n : {1000, 10000}) {
            std::string dir = c + "/F" + std::to_string(n);
            fs::create_directories(dir);
            for (int i = 0; i < n; ++i) {
                char name[32];
                snprintf(name, sizeof name, "/f%05d.dat", i);  // lower case on the host
                std::ofstream(dir + name) << "x";
            }
        }
        std::string data(COPY_BYTES, '\0');
        // Takes bits 24 to 31 of the product, so neighbouring bytes differ: i = 1 gives 0x9E, i =
        // 2 gives 0x3C.
        for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 2654435761u >> 24);
        m.write("C:\\SOURCE.DAT", data);
        m.boot_here();
    }
};

// Built on the first call and kept until the program ends. Each benchmark calls this ahead of its
// timed loop, which keeps the cost of creating 11,000 files out of the measurements.
Bench& bench() {
    static Bench b;
    return b;
}

void BM_FindFirstNext(benchmark::State& state) {
    bench();
    int n = int(state.range(0));
    set_dta();
    std::string pattern = "C:\\F" + std::to_string(n) + "\\*.*";
    int64_t entries = 0;
    for (auto _ : state) {
        int found = 0;
        pc::Regs next;
        next.ax = 0x4F00;
        // Attribute 16h lets hidden, system and directory entries match as well as plain files.
        // Carry ends the walk, both when the entries run out and on an error, so the count below
        // is what tells the two apart.
        for (pc::Regs r = named(0x4E00, pattern, 0x16); !r.carry(); r = dos(next)) ++found;
        // The two extra entries are "." and "..": the folder of 1,000 files must give 1,002.
        if (found != n + 2) state.SkipWithError("wrong count of entries");
        entries += found;
    }
    // Counting entries rather than walks gives a rate per entry, which lets folders of different
    // sizes be compared.
    state.SetItemsProcessed(entries);
}

void BM_ReaddirStat(benchmark::State& state) {
    int n = int(state.range(0));
    std::string dir = bench().c + "/F" + std::to_string(n);
    int64_t entries = 0;
    for (auto _ : state) {
        DIR* d = opendir(dir.c_str());
        int dfd = dirfd(d);
        int found = 0;
        while (dirent* e = readdir(d)) {
            struct stat st;
            // Looks the name up relative to the open directory, so the folder's path is not
            // resolved again for each entry. The descriptor belongs to `d`, and closedir releases
            // it.
            fstatat(dfd, e->d_name, &st, 0);
            benchmark::DoNotOptimize(st.st_size);
            ++found;
        }
        closedir(d);
        entries += found;
    }
    state.SetItemsProcessed(entries);
}

// The drive's own share of a find: listing the folder once.
void BM_DriveList(benchmark::State& state) {
    bench();
    int n = int(state.range(0));
    // Drives are numbered from 0 for A:, so 2 is C:.
    pc::Drive* c = pc::machine().drive(2);
    pc::DosPath dir{"F" + std::to_string(n)};
    int64_t entries = 0;
    for (auto _ : state) {
        std::vector<pc::DirEntry> out;
        c->list(dir, out);
        // Adds "." and ".." so that the cost is divided by the same number of entries as in the
        // find loop.
        entries += int64_t(out.size()) + 2;
    }
    state.SetItemsProcessed(entries);
}

// The drive's own share of an open and close by name.
void BM_DriveOpenClose(benchmark::State& state) {
    bench();
    pc::Drive* c = pc::machine().drive(2);
    int i = 0;
    for (auto _ : state) {
        char name[16];
        // 7919 has no factor in common with 10000, so the first 10,000 passes open each file once,
        // in scattered order: 0, 7919, 5838, 3757. The other two open benchmarks step the same
        // way, which keeps the three comparable.
        snprintf(name, sizeof name, "F%05d.DAT", (i++ * 7919) % 10000);
        // Destroyed at the end of each pass, which puts the close inside the timed part.
        std::unique_ptr<pc::File> f;
        c->open({"F10000", name}, pc::OpenFor::read, f);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_OpenCloseOtherCase(benchmark::State& state) {
    bench();
    int i = 0;
    for (auto _ : state) {
        char name[40];
        snprintf(name, sizeof name, "C:\\F10000\\F%05d.DAT", (i++ * 7919) % 10000);
        pc::Regs o = named(0x3D00, name);
        // With carry set, AX holds an error code and not a handle, so the loop is left before the
        // close.
        if (o.carry()) {
            state.SkipWithError("open failed");
            break;
        }
        close_handle(o.ax);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_OpenCloseHostExact(benchmark::State& state) {
    std::string dir = bench().c + "/F10000";
    int i = 0;
    for (auto _ : state) {
        char name[40];
        // Must spell the names exactly as the constructor of `Bench` wrote them, lower case
        // included.
        snprintf(name, sizeof name, "/f%05d.dat", (i++ * 7919) % 10000);
        int fd = open((dir + name).c_str(), O_RDONLY | O_CLOEXEC);
        close(fd);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_CopyDos(benchmark::State& state) {
    bench();
    for (auto _ : state) {
        uint16_t src = named(0x3D00, "C:\\SOURCE.DAT").ax;
        // 3Ch empties a file that already exists, so every pass writes COPY.DAT from the start.
        uint16_t dst = named(0x3C00, "C:\\COPY.DAT").ax;
        pc::Regs rd, wr;
        // Reads and writes share one buffer, so each block has to be written out before the next
        // read replaces it.
        rd.ax = 0x3F00, rd.bx = src, rd.cx = BLOCK, rd.ds = pc::DATA_SEGMENT, rd.dx = BUFFER_AT;
        for (;;) {
            pc::Regs got = dos(rd);
            // Zero bytes read means end of file. Leaving here also keeps a count of 0 from
            // reaching 40h, where it would set the file's length instead of writing.
            if (got.carry() || got.ax == 0) break;
            // Writes the count just read, not BLOCK, so the last block adds 10,240 bytes and no
            // stale data.
            wr.ax = 0x4000, wr.bx = dst, wr.cx = got.ax, wr.ds = pc::DATA_SEGMENT, wr.dx = BUFFER_AT;
            dos(wr);
        }
        close_handle(src);
        close_handle(dst);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(COPY_BYTES));
}

void BM_CopyHost(benchmark::State& state) {
    std::string src = bench().c + "/SOURCE.DAT", dst = bench().c + "/HOSTCOPY.DAT";
    static char buf[BLOCK];
    for (auto _ : state) {
        int in = open(src.c_str(), O_RDONLY | O_CLOEXEC);
        // O_TRUNC matches what 3Ch does to an existing file, so both copies start from an empty
        // target.
        int out = open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ssize_t n;
        while ((n = read(in, buf, BLOCK)) > 0) write(out, buf, size_t(n));
        close(in);
        close(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(COPY_BYTES));
}

// Each Arg becomes part of the run's name, as in "BM_FindFirstNext/1000". The report in main looks
// results up by these names, so a changed argument or function name has to be changed there too.
BENCHMARK(BM_FindFirstNext)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReaddirStat)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DriveList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DriveOpenClose)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenCloseOtherCase)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenCloseHostExact)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyDos)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyHost)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench_support::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printf("\n");
    // A walk whose cost per entry does not depend on folder size gives a ratio near 1; one that
    // rescanned the folder at each step would come near 10.
    reporter.at_most("find per entry, 10,000 files vs 1,000", "BM_FindFirstNext/10000", "BM_FindFirstNext/1000", 1.5);
    reporter.at_most("find per entry vs readdir+stat, 1,000 files", "BM_FindFirstNext/1000", "BM_ReaddirStat/1000", 3);
    reporter.at_most("find per entry vs readdir+stat, 10,000 files", "BM_FindFirstNext/10000", "BM_ReaddirStat/10000",
                     3);
    reporter.at_most("open+close in another case vs exact host name", "BM_OpenCloseOtherCase", "BM_OpenCloseHostExact",
                     3);
    // Compares throughput, where higher is better, hence a lower bound: the DOS copy must reach
    // 80% of the host's rate.
    reporter.at_least("copy throughput 3Fh/40h vs read/write", "BM_CopyDos", "BM_CopyHost", 0.8);
    printf("of which the drive's own work:\n");
    // These three lines pass no limit; they split the ratios above into the drive's share and the
    // rest.
    reporter.at_most("  find per entry vs the drive's listing, 10,000 files", "BM_FindFirstNext/10000",
                     "BM_DriveList/10000");
    reporter.at_most("  open+close vs the drive's open+close", "BM_OpenCloseOtherCase", "BM_DriveOpenClose");
    reporter.at_most("  the drive's open+close vs exact host name", "BM_DriveOpenClose", "BM_OpenCloseHostExact");
    benchmark::Shutdown();
    return 0;
}
