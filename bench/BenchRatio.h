#pragma once

// Runs the registered benchmarks and checks, for each pair, how fast our path is against the bare
// library doing the same work in the same run (bare time / our time; 1.0 is as fast as bare).

#include "Figures.h"
#include "foundation/Log.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct RatioPair {
    std::string ours; // benchmark name without its argument, e.g. "BM_zwEncrypt"
    std::string bare;
    double target;
    // Compares wall time rather than processor time: the work waits for the disk.
    bool realTime = false;
};

// Runs the registered benchmarks `repetitions` times, interleaved so that a busy machine weighs on
// all of them alike, and checks each pair's ratio of medians against its target. `times`, when
// given, receives every benchmark's median CPU time by name. Answers the program's exit code.
inline int runWithRatios(int argc, char** argv, const std::vector<RatioPair>& pairs,
                         std::map<std::string, double>* times = nullptr, int repetitions = 3);

// The median of each benchmark's repetitions, by the benchmark's full name (with its
// arguments).
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                times[run.benchmark_name()].push_back(run.GetAdjustedCPUTime());
                realTimes[run.benchmark_name()].push_back(run.GetAdjustedRealTime());
            }
        ConsoleReporter::ReportRuns(runs);
    }
    double median(const std::string& name) const { return medianOf(times, name); }
    double realMedian(const std::string& name) const { return medianOf(realTimes, name); }
    std::map<std::string, std::vector<double>> times;
    std::map<std::string, std::vector<double>> realTimes;

private:
    static double medianOf(const std::map<std::string, std::vector<double>>& from, const std::string& name)
    {
        const auto found = from.find(name);
        return found == from.end() ? 0 : bench::median(found->second);
    }
};

// Runs the registered benchmarks repeated and interleaved, so that a busy machine weighs on all
// of them alike; the reporter then has their medians. Answers non-zero for unknown arguments.
inline int runWithMedians(int argc, char** argv, int repetitions, MedianReporter& reporter)
{
    std::vector<char*> args(argv, argv + argc);
    std::string repeat = "--benchmark_repetitions=" + std::to_string(repetitions);
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    char aggregates[] = "--benchmark_report_aggregates_only=false";
    args.insert(args.begin() + 1, {repeat.data(), interleaving, aggregates});
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

inline int runWithRatios(int argc, char** argv, const std::vector<RatioPair>& pairs,
                         std::map<std::string, double>* times, int repetitions)
{
    Log::setLevel(Log::Silent);
    MedianReporter reporter;
    if (runWithMedians(argc, argv, repetitions, reporter) != 0)
        return 1;
    std::map<std::string, double> medians;
    std::map<std::string, double> realMedians;
    for (const auto& entry : reporter.times) {
        medians[entry.first] = reporter.median(entry.first);
        realMedians[entry.first] = reporter.realMedian(entry.first);
    }
    if (times != nullptr) {
        *times = medians;
        for (const auto& [name, time] : realMedians)
            if (name.find("/real_time") != std::string::npos)
                (*times)[name] = time;
    }

    std::printf("\n");
    for (const RatioPair& pair : pairs) {
        const std::map<std::string, double>& measured = pair.realTime ? realMedians : medians;
        for (const auto& [name, ours] : measured) {
            // The benchmark itself, or one of its arguments.
            if (name != pair.ours && name.rfind(pair.ours + "/", 0) != 0)
                continue;
            const std::string argument = name.substr(pair.ours.size());
            const auto bare = measured.find(pair.bare + argument);
            if (bare == measured.end() || ours <= 0)
                continue;
            figures().atLeast("ratio " + name + " vs " + pair.bare + argument + " (bare / ours)",
                              bare->second / ours, pair.target);
        }
    }
    return figures().exitCode();
}

} // namespace bench
