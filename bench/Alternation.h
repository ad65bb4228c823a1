#pragma once
// Comparisons on a shared, loaded machine: the sides take turns, one run of
// each per round (A B A B ...), so a burst of load falls on both rather
// than on whichever side happened to be running. Each side is reported as
// the median of its runs with the lowest and highest beside it, and each
// ratio as the median of the rounds' ratios.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace muralo::bench {

struct Samples {
    std::vector<double> values;

    double Median() const {
        if (values.empty()) return 0;
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    double Min() const {
        return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
    }
    double Max() const {
        return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
    }
};

// One side of a comparison: its name in the counters and one timed run,
// in milliseconds (negative when the run failed).
struct Side {
    std::string name;
    std::function<double()> run;
};

// Runs every side once per round, in turn, for `rounds` rounds. Empty when
// a run failed; `failed` then names the side.
inline std::vector<Samples> Alternate(const std::vector<Side>& sides, int rounds,
                                      std::string* failed = nullptr) {
    std::vector<Samples> out(sides.size());
    for (int r = 0; r < rounds; ++r)
        for (size_t i = 0; i < sides.size(); ++i) {
            const double ms = sides[i].run();
            if (ms < 0) {
                if (failed) *failed = sides[i].name;
                return {};
            }
            out[i].values.push_back(ms);
        }
    return out;
}

// The counters of one side: `name_ms` (median), `name_min`, `name_max`.
inline void Report(benchmark::State& state, const std::string& name, const Samples& s) {
    state.counters[name + "_ms"] = s.Median();
    state.counters[name + "_min"] = s.Min();
    state.counters[name + "_max"] = s.Max();
}

// The ratio a / b of each round: `name` (median), `name_min`, `name_max`.
inline void ReportRatio(benchmark::State& state, const std::string& name, const Samples& a,
                        const Samples& b) {
    Samples r;
    for (size_t i = 0; i < a.values.size() && i < b.values.size(); ++i)
        if (b.values[i] > 0) r.values.push_back(a.values[i] / b.values[i]);
    state.counters[name] = r.Median();
    state.counters[name + "_min"] = r.Min();
    state.counters[name + "_max"] = r.Max();
}

} // namespace muralo::bench
