#pragma once

// Prints each measured figure beside its floor or peer from the same run, as a ratio, after
// Google Benchmark's usual table. The variants are interleaved (random interleaving over
// repetitions) so both sides of a pair see the same machine load, and each side is the median
// of its repetitions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace vantorel::bench {

struct Pair {
    std::string subject;  // benchmark name as registered
    std::string peer;
    std::string counter;  // a counter to compare instead of the time per iteration ("" = time)
};

class PairedReporter : public benchmark::ConsoleReporter {
public:
    explicit PairedReporter(std::vector<Pair> pairs)
        : _pairs(std::move(pairs))
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.error_occurred)
                continue;
            // With repetitions the library's own median is used; a single run stands for itself.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median)
                continue;
            auto& figures = (median ? _medians : _samples)[run.run_name.function_name];
            figures.time.push_back(run.GetAdjustedRealTime());
            figures.unit = benchmark::GetTimeUnitString(run.time_unit);
            for (const auto& [name, counter] : run.counters)
                figures.counters[name].push_back(counter.value);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-60s %14s %14s %8s\n", "figure (median of repetitions)", "subject", "floor/peer", "ratio");
        for (const auto& pair : _pairs) {
            const auto subject = median(pair.subject, pair.counter);
            const auto peer = median(pair.peer, pair.counter);
            if (subject.value < 0 || peer.value < 0)
                continue;
            std::printf("%-60s %11.3f %-2s %11.3f %-2s %8.2f\n", (pair.subject + " / " + pair.peer).c_str(),
                        subject.value, subject.unit.c_str(), peer.value, peer.unit.c_str(), subject.value / peer.value);
        }
        std::fflush(stdout);
    }

private:
    struct Samples {
        std::vector<double> time;
        std::string unit;
        std::map<std::string, std::vector<double>> counters;
    };
    struct Figure {
        double value = -1;
        std::string unit;
    };

    Figure median(const std::string& name, const std::string& counter) const
    {
        auto found = _medians.find(name);
        if (found == _medians.end())
            found = _samples.find(name);
        if (found == _samples.end())
            return {};
        std::vector<double> values = found->second.time;
        std::string unit = found->second.unit;
        if (!counter.empty()) {
            const auto c = found->second.counters.find(counter);
            if (c == found->second.counters.end())
                return {};
            values = c->second;
            unit = "";
        }
        if (values.empty())
            return {};
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        return {n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2, unit};
    }

    std::vector<Pair> _pairs;
    std::map<std::string, Samples> _samples;
    std::map<std::string, Samples> _medians;
};

// Runs the registered benchmarks interleaved over repetitions unless the command line chose
// otherwise, and prints the pairs at the end.
inline int runPaired(int argc, char** argv, std::vector<Pair> pairs, int repetitions = 9)
{
    std::vector<std::string> defaults
        = {"--benchmark_enable_random_interleaving=true", "--benchmark_repetitions=" + std::to_string(repetitions),
           "--benchmark_report_aggregates_only=true"};
    std::vector<char*> args(argv, argv + argc);
    for (auto& flag : defaults) {
        const std::string key = flag.substr(0, flag.find('='));
        const bool given = std::any_of(args.begin() + 1, args.end(),
                                       [&](const char* a) { return std::string(a).rfind(key, 0) == 0; });
        if (!given)
            args.insert(args.begin() + 1, flag.data());
    }
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    PairedReporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace vantorel::bench
