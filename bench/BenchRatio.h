#pragma once

// Runs the registered benchmarks and prints, for each pair, how fast our path is against the bare
// library doing the same work in the same run (bare time / our time; 1.0 is as fast as bare).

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

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                cpuTime[run.benchmark_name()] = run.GetAdjustedCPUTime();
                realTime[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> cpuTime;
    std::map<std::string, double> realTime;
};

// `times`, when given, receives every run's CPU time by benchmark name.
inline int runWithRatios(int argc, char** argv, const std::vector<RatioPair>& pairs,
                         std::map<std::string, double>* times = nullptr)
{
    Log::setLevel(Log::Silent);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (times != nullptr) {
        *times = reporter.cpuTime;
        for (const auto& [name, time] : reporter.realTime)
            if (name.find("/real_time") != std::string::npos)
                (*times)[name] = time;
    }

    bool allMet = true;
    std::printf("\n");
    for (const RatioPair& pair : pairs) {
        const std::map<std::string, double>& measured = pair.realTime ? reporter.realTime : reporter.cpuTime;
        for (const auto& [name, ours] : measured) {
            if (name.rfind(pair.ours + "/", 0) != 0)
                continue;
            const std::string argument = name.substr(pair.ours.size());
            const auto bare = measured.find(pair.bare + argument);
            if (bare == measured.end() || ours <= 0)
                continue;
            const double ratio = bare->second / ours;
            allMet = allMet && ratio >= pair.target;
            std::printf("ratio %s vs %s%s: %.3f (target >= %.2f)%s\n", name.c_str(), pair.bare.c_str(),
                        argument.c_str(), ratio, pair.target, ratio >= pair.target ? "" : "  BELOW TARGET");
        }
    }
    std::fflush(stdout);
    // Timing varies from machine to machine: a missed target is reported, not failed.
    (void)allMet;
    return 0;
}

// The median of each benchmark's repetitions, by the benchmark's full name (with its
// arguments).
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.benchmark_name()].push_back(run.GetAdjustedCPUTime());
        ConsoleReporter::ReportRuns(runs);
    }
    double median(const std::string& name)
    {
        std::vector<double>& v = times[name];
        if (v.empty())
            return 0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    std::map<std::string, std::vector<double>> times;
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

} // namespace bench
