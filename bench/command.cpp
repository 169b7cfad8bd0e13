// COMMAND on big folders: REN *.DAT *.OLD and DEL *.OLD on 1,000 and 10,000 files, each run as
// an operator runs it (`orvanpc run -- line`), against the same renames and deletes made with
// plain host calls. The fixed cost of a run (booting the machine, starting COMMAND) is measured
// as a run of REM and taken off, so that what is compared is the time per file.
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <tuple>
#include <string>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;

namespace {

const std::string BIN = ORVAN_BIN;

int run(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int st = -1;
    if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ) == 0) waitpid(pid, &st, 0);
    posix_spawn_file_actions_destroy(&fa);
    return st;
}

// One machine for the whole run, its work folder C:\W emptied and filled by each benchmark.
struct BenchMachine {
    std::string dir;
    BenchMachine() {
        char tmpl[] = "/tmp/orvan-bench-command-XXXXXX";
        dir = mkdtemp(tmpl);
        fs::remove(dir);
        if (run({BIN + "/orvanpc", "new", dir}) != 0) throw std::runtime_error("orvanpc new failed");
        fs::create_directories(work());
    }
    ~BenchMachine() { fs::remove_all(dir); }
    std::string work() const { return dir + "/drives/C/W"; }
    void run_line(const std::string& line) const { run({BIN + "/orvanpc", "run", "-m", dir, "--", line}); }
    void fill(int n, const char* ext) const {
        fs::remove_all(work());
        fs::create_directories(work());
        char name[32];
        for (int i = 0; i < n; ++i) {
            std::snprintf(name, sizeof name, "/F%07d.%s", i, ext);
            std::ofstream(work() + name) << "release 2 data";
        }
    }
};

BenchMachine& machine() {
    static BenchMachine m;
    return m;
}

// The names in the work folder, read as a program would before renaming or deleting each.
std::vector<std::string> names() {
    std::vector<std::string> out;
    DIR* d = opendir(machine().work().c_str());
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') out.push_back(e->d_name);
    closedir(d);
    return out;
}

void BM_RunFixedCost(benchmark::State& state) {
    machine().fill(0, "DAT");
    for (auto _ : state) machine().run_line("REM");
}

// REN right after the folder changed (as in UNARC.BAT, where DEL lines come first), and REN on a
// folder left alone for a moment: a folder changed within the host clock's last tick is one whose
// name cache the drive cannot be sure of, and REN looks up a name it does not find for each file.
void BM_CommandRen(benchmark::State& state) {
    int n = int(state.range(0));
    bool settled = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        machine().fill(n, "DAT");
        if (settled) usleep(200000);
        state.ResumeTiming();
        machine().run_line("REN C:\\W\\*.DAT *.OLD");
    }
    std::vector<std::string> left = names();
    if (left.empty() || left.front().find(".OLD") == std::string::npos) state.SkipWithError("REN renamed nothing");
}

void BM_CommandDel(benchmark::State& state) {
    int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        machine().fill(n, "OLD");
        state.ResumeTiming();
        machine().run_line("DEL C:\\W\\*.OLD");
    }
    if (!names().empty()) state.SkipWithError("DEL left files");
}

void BM_HostRename(benchmark::State& state) {
    int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        machine().fill(n, "DAT");
        state.ResumeTiming();
        std::string w = machine().work() + "/";
        for (const std::string& name : names()) {
            std::string to = name.substr(0, name.size() - 3) + "OLD";
            std::rename((w + name).c_str(), (w + to).c_str());
        }
    }
}

void BM_HostUnlink(benchmark::State& state) {
    int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        machine().fill(n, "OLD");
        state.ResumeTiming();
        std::string w = machine().work() + "/";
        for (const std::string& name : names()) unlink((w + name).c_str());
    }
}

BENCHMARK(BM_RunFixedCost)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_CommandRen)->Args({1000, 0})->Args({10000, 0})->Args({1000, 1})->Args({10000, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CommandDel)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HostRename)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HostUnlink)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench_support::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double fixed = reporter.seconds("BM_RunFixedCost/iterations:10");
    if (fixed <= 0) return 0;
    auto per_file = [&](const std::string& key, int n, bool command) {
        double s = reporter.seconds(key);
        return s > 0 ? (s - (command ? fixed : 0.0)) / n : 0.0;
    };
    auto line = [&](const char* what, const std::string& command, const std::string& settle, const char* host) {
        double c1 = per_file(command + "/1000" + settle + "/iterations:3", 1000, true);
        double c10 = per_file(command + "/10000" + settle + "/iterations:3", 10000, true);
        double h1 = per_file(std::string(host) + "/1000/iterations:3", 1000, false);
        double h10 = per_file(std::string(host) + "/10000/iterations:3", 10000, false);
        if (c1 <= 0 || h1 <= 0 || h10 <= 0) return;
        std::printf("%-28s per file: %7.1f us at 1,000, %7.1f us at 10,000 (ratio %.2f, at most 1.5); "
                    "host %.1f / %.1f us (COMMAND/host %.2f and %.2f, at most 3)\n",
                    what, c1 * 1e6, c10 * 1e6, c10 / c1, h1 * 1e6, h10 * 1e6, c1 / h1, c10 / h10);
    };
    std::printf("\nfixed cost of a run: %.1f ms\n", fixed * 1e3);
    line("REN *.DAT *.OLD, fresh folder", "BM_CommandRen", "/0", "BM_HostRename");
    line("REN *.DAT *.OLD, settled", "BM_CommandRen", "/1", "BM_HostRename");
    line("DEL *.OLD", "BM_CommandDel", "", "BM_HostUnlink");
    return 0;
}
