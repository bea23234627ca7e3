// A console reporter that also keeps every rate, for a closing summary: each
// coder's GB/s and share of memcpy's rate, row by row, with the goals beside
// the rows they apply to.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace talvine::bench {

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override;

    // `ours` are the library's back-ends in the order of its list, `chosen`
    // the one it picks by itself; every other coder is a peer.
    void print_summary(std::FILE *out, const std::vector<std::string> &ours, const std::string &chosen) const;

private:
    struct Rate {
        std::string row;
        std::string coder;
        std::string size;
        double bytes_per_second;
        double calls_per_second;
    };
    // The best of repeated runs (--benchmark_repetitions), 0 when not measured.
    const Rate *find(const std::string &row, const std::string &coder, const std::string &size) const;
    // The rates of `row` at `size`, and the time per call when `per_call`.
    std::string figures(const std::string &row, const std::string &size, const std::vector<std::string> &ours,
                        const std::string &chosen, bool per_call) const;
    // The goals of `row` at `size`, or when it is null those that hold at
    // every size; counts them in `total` and those reached in `met`.
    void print_goals(std::FILE *out, const std::string &row, const std::string *size,
                     const std::vector<std::string> &sizes, const std::vector<std::string> &ours,
                     const std::string &chosen, int &met, int &total) const;

    std::vector<Rate> rates_;
};

}  // namespace talvine::bench
