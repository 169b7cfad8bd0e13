// The data-file access and AUDITR against the host work they stand for, measured in one run:
//   OP.READKEY of the system record vs pread, XOR and sum done directly on the host file;
//   AUDITR over a data folder whose APJRNL.DAT holds 100,000 and 500,000 records (every month
//   closed, so every record is read) vs a plain sequential read of that file in 96-byte records.
// At the end the ratios are printed beside the limits they are held to.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "bench/ratio_reporter.h"
#include "common/datafile.h"
#include "common/files.h"
#include "common/parmblock.h"
#include "common/startup.h"
#include "tests/support/machine.h"
#include "tools/fixture.h"

extern char** environ;

namespace {

constexpr int64_t SMALL_JOURNAL = 100000, LARGE_JOURNAL = 500000;

// A machine folder with C:\DATA (the system file) and C:\J100000, C:\J500000 (AP data folders),
// booted and attached in this process for the access's benchmarks.
struct Bench {
    testing_support::TestMachine m{testing_support::config_with("size = \"32M\"", "size = \"512M\"")};
    std::string root = m.folder(), c = m.drive_c();

    Bench() {
        m.stubs("C:\\", {"COMMAND", "AUDITR"});
        fixture::write_data_folder(c + "/DATA", fixture::parse_description("modules = [\"PB\", \"GL\", \"AP\"]\n"));
        for (int64_t n : {SMALL_JOURNAL, LARGE_JOURNAL}) {
            fixture::DataFolder d;
            d.modules = {"AP"};
            d.ap_journal = n;
            fixture::write_data_folder(journal_folder(n), d);
        }
        m.boot_here();
    }
    std::string journal_folder(int64_t n) const { return c + "/J" + std::to_string(n); }
};

Bench& bench() {
    static Bench b;
    return b;
}

void BM_ReadKey(benchmark::State& state) {
    using namespace orvan;
    bench();
    CLOSE_ALL();
    data = DataAccess{};
    lib = Library{};
    shared.DATADRV = "C:\\DATA\\";
    lib.FILE_OP = OP_OPEN;
    FILE_ACCESS();
    for (auto _ : state) {
        data.FILE_KEY = "CL";
        lib.FILE_OP = OP_READKEY;
        FILE_ACCESS();
        benchmark::DoNotOptimize(REC_BUF().data());
    }
    if (MOD_PRESENT().substr(0, 10) != "1000011000") state.SkipWithError("wrong system record");
    lib.FILE_OP = OP_CLOSE;
    FILE_ACCESS();
    state.SetItemsProcessed(state.iterations());
}

// The same work on the host: read the record, XOR it with its key, add up bytes 10-320 and
// compare with the stored sum.
void BM_HostReadKey(benchmark::State& state) {
    int fd = open((bench().c + "/DATA/ORVAN.DAT").c_str(), O_RDONLY);
    char record[orvan::SYSTEM_RECORD_LENGTH];
    for (auto _ : state) {
        if (pread(fd, record, sizeof record, 0) != ssize_t(sizeof record)) state.SkipWithError("short read");
        char key = record[0];
        for (size_t i = 1; i < sizeof record; ++i) record[i] ^= key;
        unsigned long sum = 0;
        for (size_t i = 9; i < sizeof record; ++i) sum += uint8_t(record[i]);
        double stored;
        std::memcpy(&stored, record + 1, 8);
        benchmark::DoNotOptimize(stored == double(sum));
    }
    close(fd);
    state.SetItemsProcessed(state.iterations());
}

// AUDITR as VERLIFT runs it: through the command interpreter, with OK.OK naming the folder.
void BM_AuditrJournal(benchmark::State& state) {
    int64_t n = state.range(0);
    Bench& b = bench();
    std::string orvanpc = testing_support::bin_dir() + "/orvanpc";
    std::string folder = "C:\\J" + std::to_string(n) + "\\";
    for (auto _ : state) {
        b.m.write("C:\\OK.OK", folder + "\r\n");
        std::vector<std::string> args = {orvanpc, "run", "-m", b.root, "--", "AUDITR"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid;
        if (posix_spawn(&pid, orvanpc.c_str(), &actions, nullptr, argv.data(), environ) != 0) state.SkipWithError("spawn");
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("AUDITR did not run to its end");
        if (!b.m.exists("C:\\OK.OK")) state.SkipWithError("the folder failed its checks");
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_SequentialRead96(benchmark::State& state) {
    int64_t n = state.range(0);
    std::string path = bench().journal_folder(n) + "/APJRNL.DAT";
    for (auto _ : state) {
        int fd = open(path.c_str(), O_RDONLY);
        char record[96];
        bool open_month = false;
        while (read(fd, record, sizeof record) == ssize_t(sizeof record))
            if (record[82] == 'N') open_month = true;
        close(fd);
        benchmark::DoNotOptimize(open_month);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Wall-clock time throughout: AUDITR's work is done in processes of its own.
BENCHMARK(BM_ReadKey)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_HostReadKey)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_AuditrJournal)->Arg(SMALL_JOURNAL)->Arg(LARGE_JOURNAL)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SequentialRead96)->Arg(SMALL_JOURNAL)->Arg(LARGE_JOURNAL)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench_support::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.at_most("OP.READKEY vs pread+XOR+sum", "BM_ReadKey/real_time", "BM_HostReadKey/real_time", 2);
    reporter.at_most("AUDITR per record vs sequential 96-byte reads, 500,000", "BM_AuditrJournal/500000/real_time",
                     "BM_SequentialRead96/500000/real_time", 2);
    reporter.at_most("AUDITR per record vs sequential 96-byte reads, 100,000", "BM_AuditrJournal/100000/real_time",
                     "BM_SequentialRead96/100000/real_time");
    reporter.at_most("AUDITR per record, 500,000 records vs 100,000 (linear: 1)", "BM_AuditrJournal/500000/real_time",
                     "BM_AuditrJournal/100000/real_time");
    benchmark::Shutdown();
    return 0;
}
