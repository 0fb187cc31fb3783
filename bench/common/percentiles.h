#pragma once

// The latency benchmarks time each round themselves and report the spread beside the mean.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace vantorel::bench {

inline void reportPercentiles(benchmark::State& state, std::vector<double> samplesUs)
{
    if (samplesUs.empty())
        return;
    std::sort(samplesUs.begin(), samplesUs.end());
    auto at = [&](double q) {
        return samplesUs[std::min(samplesUs.size() - 1, static_cast<std::size_t>(q * samplesUs.size()))];
    };
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = samplesUs.back();
}

}  // namespace vantorel::bench
