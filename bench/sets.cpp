// `orvanpc sets` writing all 13 sets as 1.44M images, against a host copy of the same images'
// bytes into image files (read in 64 KiB blocks, written to new files, folder by folder).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "bench/host_work.h"
#include "bench/ratio_reporter.h"
#include "tests/support/harness.h"

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> OPTIONS = {"sets", "--type", "1.44M", "--images", "--stamp", "03-01-1990 08:00:00"};

testing_support::RunResult make_sets(const std::string& dir) {
    std::vector<std::string> args = OPTIONS;
    args.push_back(dir);
    return testing_support::orvanpc(args);
}

// The images of one run of the set maker, to copy.
const std::string& made_images() {
    // Declared ahead of the path, so the temporary folder exists when the initializer below writes
    // into it, and both last until the program exits.
    static testing_support::TempDir dir;
    // Runs on the first call only; later calls return the same path. A failed run is reported on
    // stderr and the path is returned all the same.
    static const std::string sets = [] {
        std::string s = dir / "sets";
        if (make_sets(s).status != 0) std::fprintf(stderr, "orvanpc sets failed\n");
        return s;
    }();
    return sets;
}

void BM_SetMakerImages(benchmark::State& state) {
    testing_support::TempDir dir;
    std::string sets = dir / "sets";
    for (auto _ : state) {
        if (make_sets(sets).status != 0) state.SkipWithError("orvanpc sets failed");
        // Deleting the images is kept off the clock, and each round starts without the folder.
        state.PauseTiming();
        fs::remove_all(sets);
        state.ResumeTiming();
    }
}

void BM_HostCopyOfTheImages(benchmark::State& state) {
    // Called ahead of the loop, so making the images and listing them is not timed.
    const std::string& from = made_images();
    std::vector<fs::path> images;
    for (auto& e : fs::recursive_directory_iterator(from))
        if (e.is_regular_file()) images.push_back(fs::relative(e.path(), from));
    testing_support::TempDir dir;
    std::string to = dir / "copy";
    for (auto _ : state) {
        fs::create_directory(to);
        for (const fs::path& image : images) {
            // Makes one level below the copy's root; for a folder an earlier image already made,
            // it does nothing.
            fs::create_directory(fs::path(to) / image.parent_path());
            if (!bench_support::host_copy_file((fs::path(from) / image).string(), (fs::path(to) / image).string())) state.SkipWithError("copy failed");
        }
        state.PauseTiming();
        fs::remove_all(to);
        state.ResumeTiming();
    }
}

}  // namespace

// UseRealTime adds "/real_time" to the reported name, which the lookups in main must match.
BENCHMARK(BM_SetMakerImages)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HostCopyOfTheImages)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench_support::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // Neither benchmark counts items or bytes, so this compares real seconds per iteration: 900 ms
    // against 400 ms prints 2.25 beside the limit 3.00. The limit is only printed, and a benchmark
    // that was filtered out or failed leaves no line.
    reporter.at_most("the set maker writing 13 sets on images vs a host copy of them", "BM_SetMakerImages/real_time",
                     "BM_HostCopyOfTheImages/real_time", 3);
    benchmark::Shutdown();
}
