// Repetition figures of Google Benchmark cases: each case runs as repetitions of one
// iteration, shows its median, minimum and maximum, and a reporter keeps the medians (wall
// and processor) and the extremes by case name for the summary a bench prints at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace bench {

inline double lowest(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}
inline double highest(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// `reps` repetitions of `iterations` iterations each, in milliseconds of wall time per
// iteration, shown as their median, minimum and maximum (with the mean and deviation Google
// Benchmark adds).
inline benchmark::internal::Benchmark* repeated(benchmark::internal::Benchmark* b, int reps,
                                                int iterations = 1) {
    return b->Unit(benchmark::kMillisecond)
        ->Iterations(iterations)
        ->Repetitions(reps)
        ->UseRealTime()
        ->DisplayAggregatesOnly(true)
        ->ComputeStatistics("min", lowest)
        ->ComputeStatistics("max", highest);
}

// Milliseconds by case (function) name, filled by MedianReporter.
struct Figures {
    std::map<std::string, double> median, medianCpu, min, max;
    // The user counters of a case's median (state.counters), by case and counter name.
    std::map<std::string, std::map<std::string, double>> counters;
};
inline Figures& figures() {
    static Figures f;
    return f;
}

class MedianReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        Figures& f = figures();
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Aggregate) continue;
            const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
            const double ms = run.GetAdjustedRealTime() / unit * 1000.0;
            const std::string name = run.run_name.function_name;
            if (run.aggregate_name == "median") {
                f.median[name] = ms;
                f.medianCpu[name] = run.GetAdjustedCPUTime() / unit * 1000.0;
                for (const auto& [counter, value] : run.counters)
                    f.counters[name][counter] = value.value;
            }
            if (run.aggregate_name == "min") f.min[name] = ms;
            if (run.aggregate_name == "max") f.max[name] = ms;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace bench
