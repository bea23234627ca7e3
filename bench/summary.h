// A console reporter that also keeps every rate, for a closing summary of
// the library's back-ends against the peers.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace talvine::bench {

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override;

    // One line per operation and size: the best rate of each of `ours` and of
    // each peer in GB/s, and for each peer how many times faster `chosen`
    // (the library's default back-end) is.
    void print_summary(std::FILE *out, const std::vector<std::string> &ours, const std::string &chosen) const;

private:
    struct Rate {
        std::string operation;
        std::string coder;
        std::string size;
        double bytes_per_second;
    };
    std::vector<Rate> rates_;
};

}  // namespace talvine::bench
