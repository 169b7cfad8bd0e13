// The console reporter every benchmark binary prints its ratios with: it keeps what each
// benchmark cost, in real seconds per unit (per item or byte when the benchmark counts them, else
// per iteration), and prints one benchmark's cost against a baseline's measured in the same run.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench_support {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(1) ? OO_Defaults : OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            // A rate counter is divided by the time the run reports (CPU time unless it uses real or
            // manual time, which real_accumulated_time then holds): multiplied back, it is the count.
            double timed = run.run_name.time_type.empty() ? run.cpu_accumulated_time : run.real_accumulated_time;
            double units = double(run.iterations);
            for (const char* counted : {"items_per_second", "bytes_per_second"})
                if (auto it = run.counters.find(counted); it != run.counters.end() && it->second.value > 0)
                    units = it->second.value * timed;
            seconds_[run.benchmark_name()] = run.real_accumulated_time / units;
        }
    }

    // Real seconds per unit of a benchmark that ran, else 0.
    double seconds(const std::string& name) const {
        auto it = seconds_.find(name);
        return it == seconds_.end() ? 0 : it->second;
    }

    // ours' cost over the baseline's, beside its upper limit (none when 0).
    void at_most(const char* what, const std::string& ours, const std::string& baseline, double limit = 0) const {
        print(what, seconds(ours), seconds(baseline), "at most", limit);
    }

    // A throughput against the baseline's: the baseline's cost over ours, beside its lower limit.
    void at_least(const char* what, const std::string& ours, const std::string& baseline, double limit = 0) const {
        print(what, seconds(baseline), seconds(ours), "at least", limit);
    }

private:
    std::map<std::string, double> seconds_;

    static void print(const char* what, double over, double under, const char* bound, double limit) {
        if (over <= 0 || under <= 0) return;
        double ratio = over / under;
        std::printf(ratio < 0.1 ? "%-62s %7.3f" : "%-62s %7.2f", what, ratio);
        if (limit > 0) std::printf("   (%s %.2f)", bound, limit);
        std::printf("\n");
    }
};

}  // namespace bench_support
