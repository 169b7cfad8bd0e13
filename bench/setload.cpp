// LOAD.SET of the whole System set (its two passes, the root and then PGMS, as the program
// loading runs them) from 1.2M diskette folders into C:\ORVAN on a host-folder drive, each
// diskette put into the drive before the Enter that answers its request, the working box, the
// progress bar and the list drawn; against a host copy of the same files into a host folder (read
// in 64 KiB blocks, written to new files). Between two rounds each side's copies are deleted
// (the load's through DOS), as the program loading finds the program directory once the old
// programs are removed. Beside them, the same files copied through DOS's own calls alone, which
// tells the PC's share from the load's, and the host copy in the kit's 15360-byte blocks, which
// tells what the block size costs the host itself. At the end the ratios are printed, the first
// beside its limit.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/host_work.h"
#include "bench/ratio_reporter.h"
#include "common/startup.h"
#include "disklib/diskvars.h"
#include "disklib/fileserv.h"
#include "disklib/module_table.h"
#include "disklib/setload.h"
#include "disklib/workbox.h"
#include "pc/keyscript.h"
#include "pc/machine.h"
#include "tests/support/dos_calls.h"
#include "tests/support/machine.h"

namespace fs = std::filesystem;

namespace {

// Answers each request with Enter, having put the next diskette of the set into A: first.
class Operator : public pc::LocalConsole {
public:
    std::vector<std::string> diskettes;  // host paths, in the order they are asked for
    size_t next = 0;
    bool wait_key() override {
        if (next < diskettes.size()) pc::set_diskette(pc::machine().kernel->drives[0], diskettes[next++]);
        keys.push_back(*pc::named_key("ENTER"));
        return LocalConsole::wait_key();
    }
};

// One machine for the run: C: of 32M, a 1.2M drive A:, the sets of `orvanpc sets`.
struct Bench {
    testing_support::TestMachine m;
    std::string sets = m.path("sets");
    std::vector<std::string> diskettes;    // DISK1, DISK2, ... of the System set
    std::vector<fs::path> files;           // every file of the set but QPPLUS.ID
    int64_t bytes = 0;
    testing_support::TempDir host_copies;  // where the host copy goes
    Operator* console = nullptr;

    Bench() {
        auto made = testing_support::orvanpc({"sets", "--stamp", "03-01-1990 08:00:00", sets});
        if (made.status != 0) std::fprintf(stderr, "orvanpc sets failed: %s\n", made.err.c_str());
        for (int n = 1; fs::exists(sets + "/QX/DISK" + std::to_string(n)); ++n)
            diskettes.push_back(sets + "/QX/DISK" + std::to_string(n));
        for (const std::string& d : diskettes)
            for (const auto& e : fs::recursive_directory_iterator(d))
                if (e.is_regular_file() && e.path().filename() != "QPPLUS.ID" && e.path().filename().string()[0] != '.') {
                    files.push_back(e.path());
                    bytes += int64_t(e.file_size());
                }
        fs::create_directories(m.host("C:\\ORVAN"));
        m.boot_here();
        auto op = std::make_unique<Operator>();
        op->diskettes = diskettes;
        console = op.get();
        pc::machine().console = std::move(op);
    }
};

Bench& bench() {
    static Bench b;
    return b;
}

// One pass of the System set, as the program loading asks for it.
int16_t load(const std::string& pattern, bool second_pass) {
    using orvan::disk;
    disk.SET_SRC = pattern;
    disk.SET_DEST = "C:\\ORVAN";
    disk.SET_BUFSIZE = 15360;
    disk.SET_NAME = std::string(orvan::MODULE_TABLE[0].MOD_NAME);
    disk.SET_MOD = 0;
    disk.DISK_IN = second_pass ? orvan::TRUE : orvan::FALSE;
    disk.PGMS_PASS = second_pass ? orvan::TRUE : orvan::FALSE;
    disk.FLOPPY = "A:";
    disk.PGM_DIR = "C:\\ORVAN\\";
    orvan::LOAD_SET();
    disk.PGMS_PASS = orvan::FALSE;
    return orvan::lib.RC;
}

// Deletes what the last round loaded into C:\ORVAN, through DOS.
void delete_loaded(const Bench& b) {
    for (const fs::path& f : b.files) {
        std::string name = "C:\\ORVAN\\" + f.filename().string() + '\0';
        int16_t result = 0;
        orvan::FILE_DELETE(name, result);
    }
}

void BM_LoadSystemSet(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) {
        state.PauseTiming();
        delete_loaded(b);
        state.ResumeTiming();
        b.console->next = 0;
        orvan::BOX_OPEN();
        if (load("A:\\*.*", false) != 0 || load("A:\\PGMS\\*.*", true) != 0) state.SkipWithError("the load failed");
        if (b.console->next != b.diskettes.size()) state.SkipWithError("not every diskette was asked for");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * b.bytes);
}

// The same files copied through DOS alone (3Dh, 3Ch, 3Fh and 40h in blocks of 15360 bytes, 3Eh)
// into C:\DOSCOPY, each diskette put into A: in turn: what the PC's file services take.
void BM_DosCopyOfTheFiles(benchmark::State& state) {
    using namespace dos_calls;
    Bench& b = bench();
    fs::create_directories(b.m.host("C:\\DOSCOPY"));
    // Each file's diskette and its DOS names, made before the timing: the copy's own work only.
    struct Copy {
        std::string diskette, from, to;
    };
    std::vector<Copy> copies;
    for (const fs::path& f : b.files) {
        std::string within = fs::relative(f, b.sets + "/QX").string();  // DISK1/PGMS/X.EXE
        std::string rest = within.substr(within.find('/'));
        for (char& c : rest)
            if (c == '/') c = '\\';
        copies.push_back({b.sets + "/QX/" + within.substr(0, within.find('/')), "A:" + rest,
                          "C:\\DOSCOPY\\" + f.filename().string()});
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (const Copy& c : copies) named(0x4100, c.to);
        state.ResumeTiming();
        std::string in_drive;
        for (const Copy& c : copies) {
            if (c.diskette != in_drive) pc::set_diskette(pc::machine().kernel->drives[0], in_drive = c.diskette);
            pc::Regs in = named(0x3D00, c.from);
            pc::Regs out = named(0x3C00, c.to);
            if (in.carry() || out.carry()) state.SkipWithError("open failed");
            for (;;) {
                pc::Regs rd;
                rd.ax = 0x3F00, rd.bx = in.ax, rd.cx = 15360, rd.ds = pc::DATA_SEGMENT, rd.dx = BUFFER_AT;
                pc::Regs got = dos(rd);
                if (got.carry() || got.ax == 0) break;
                pc::Regs wr;
                wr.ax = 0x4000, wr.bx = out.ax, wr.cx = got.ax, wr.ds = pc::DATA_SEGMENT, wr.dx = BUFFER_AT;
                dos(wr);
            }
            close_handle(in.ax);
            close_handle(out.ax);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * b.bytes);
}

// The host copy in blocks of block_size bytes: 64 KiB, the baseline; the load's 15360 beside it
// tells what the kit's block size alone costs on the host.
void host_copy(benchmark::State& state, size_t block_size) {
    Bench& b = bench();
    for (auto _ : state) {
        state.PauseTiming();
        for (const fs::path& f : b.files) fs::remove(b.host_copies / f.filename().string());
        state.ResumeTiming();
        for (const fs::path& f : b.files)
            if (!bench_support::host_copy_file(f.string(), b.host_copies / f.filename().string(), block_size))
                state.SkipWithError("copy failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * b.bytes);
}

void BM_HostCopyOfTheFiles(benchmark::State& state) { host_copy(state, 65536); }
void BM_HostCopyInTheKitsBlocks(benchmark::State& state) { host_copy(state, 15360); }

BENCHMARK(BM_LoadSystemSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DosCopyOfTheFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostCopyOfTheFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostCopyInTheKitsBlocks)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench_support::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printf("\n");
    reporter.at_least("LOAD.SET of the System set vs a host copy of its files", "BM_LoadSystemSet", "BM_HostCopyOfTheFiles",
                      0.7);
    // where the time goes: the PC's file services alone, and what the load adds to them
    reporter.at_least("  a copy through DOS alone vs the host copy", "BM_DosCopyOfTheFiles", "BM_HostCopyOfTheFiles");
    reporter.at_least("  LOAD.SET vs the copy through DOS alone", "BM_LoadSystemSet", "BM_DosCopyOfTheFiles");
    // what the kit's 15360-byte blocks cost the host itself, and the load against that copy
    reporter.at_least("  a host copy in 15360-byte blocks vs the host copy", "BM_HostCopyInTheKitsBlocks",
                      "BM_HostCopyOfTheFiles");
    reporter.at_least("  LOAD.SET vs a host copy in 15360-byte blocks", "BM_LoadSystemSet", "BM_HostCopyInTheKitsBlocks");
    benchmark::Shutdown();
    return 0;
}
