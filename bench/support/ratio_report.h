// Runs the registered benchmarks and, after the usual console table, prints how each row compares
// with named reference rows of the same run: "<row> / <reference>: 1.23x the time". With
// --benchmark_repetitions=N the ratios use the medians.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace k2bench {

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions the median stands for the row; otherwise its single run.
        for (const Run& run : runs) {
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                nanos_[name] = run.GetAdjustedRealTime();
                medians_[name] = true;
            } else if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !medians_[name]) {
                nanos_[name] = run.GetAdjustedRealTime();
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

  private:
    std::map<std::string, double> nanos_;
    std::map<std::string, bool> medians_;
};

// Runs the benchmarks, then prints every (row, reference) ratio. Use in place of BENCHMARK_MAIN.
inline int runWithRatios(int argc, char** argv,
                         const std::vector<std::pair<std::string, std::string>>& ratios) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios (time per item, lower is faster):\n");
    for (const auto& [row, reference] : ratios) reporter.printRatio(row, reference);
    benchmark::Shutdown();
    return 0;
}

}  // namespace k2bench
