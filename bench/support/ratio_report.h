// Runs the registered benchmarks and, after the usual console table, prints how each row compares
// with named reference rows of the same run: "<row> / <reference>: 1.23x the time", and for rows
// that move a known number of bytes per iteration their throughput in MB (10^6 bytes) per second.
// With --benchmark_repetitions=N the ratios and throughputs use the medians.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/console_options.h"

namespace k2bench {

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions the median stands for the row; otherwise its single run.
        for (const Run& run : runs) {
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                nanos_[name] = nanoseconds(run);
                medians_[name] = true;
            } else if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !medians_[name]) {
                nanos_[name] = nanoseconds(run);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Time of `row` divided by time of `reference` (both per iteration); below 1 means faster.
    void printRatio(const std::string& row, const std::string& reference) const {
        auto a = nanos_.find(row), b = nanos_.find(reference);
        if (a == nanos_.end() || b == nanos_.end() || b->second <= 0) return;
        std::printf("%-44s / %-28s %6.2fx the time\n", row.c_str(), reference.c_str(),
                    a->second / b->second);
    }

    // `bytes` moved per iteration of `row`, as MB (10^6 bytes) per second of real time.
    void printRate(const std::string& row, double bytes) const {
        auto a = nanos_.find(row);
        if (a == nanos_.end() || a->second <= 0) return;
        std::printf("%-44s %10.1f MB/s\n", row.c_str(), bytes / a->second * 1e3);
    }

  private:
    // Real time per iteration in nanoseconds, whatever time unit the row prints in.
    static double nanoseconds(const Run& run) {
        return run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
    }

    std::map<std::string, double> nanos_;
    std::map<std::string, bool> medians_;
};

// Runs the benchmarks, then prints the throughput of every (row, bytes per iteration) and every
// (row, reference) ratio. Use in place of BENCHMARK_MAIN.
inline int runWithRatesAndRatios(int argc, char** argv,
                                 const std::vector<std::pair<std::string, double>>& rates,
                                 const std::vector<std::pair<std::string, std::string>>& ratios) {
    const auto options = consoleOptions(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter(options);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (!rates.empty()) std::printf("\nThroughput (MB = 10^6 bytes):\n");
    for (const auto& [row, bytes] : rates) reporter.printRate(row, bytes);
    std::printf("\nRatios (time per item, lower is faster):\n");
    for (const auto& [row, reference] : ratios) reporter.printRatio(row, reference);
    benchmark::Shutdown();
    return 0;
}

// Runs the benchmarks, then prints every (row, reference) ratio. Use in place of BENCHMARK_MAIN.
inline int runWithRatios(int argc, char** argv,
                         const std::vector<std::pair<std::string, std::string>>& ratios) {
    return runWithRatesAndRatios(argc, argv, {}, ratios);
}

}  // namespace k2bench
