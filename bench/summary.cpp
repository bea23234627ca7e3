#include "summary.h"

#include <algorithm>

namespace talvine::bench {

void SummaryReporter::ReportRuns(const std::vector<Run> &runs) {
    for (const Run &run : runs) {
        const auto rate = run.counters.find("bytes_per_second");
        if (run.error_occurred || run.run_type != Run::RT_Iteration || rate == run.counters.end()) continue;
        // Names are operation/coder/size.
        const std::string name = run.benchmark_name();
        const auto first = name.find('/');
        const auto last = name.rfind('/');
        if (first == last) continue;
        Rate r{name.substr(0, first), name.substr(first + 1, last - first - 1), name.substr(last + 1),
               rate->second.value};
        // Of repeated runs (--benchmark_repetitions) the best one counts.
        const auto same = std::find_if(rates_.begin(), rates_.end(), [&](const Rate &k) {
            return k.operation == r.operation && k.coder == r.coder && k.size == r.size;
        });
        if (same == rates_.end())
            rates_.push_back(r);
        else
            same->bytes_per_second = std::max(same->bytes_per_second, r.bytes_per_second);
    }
    ConsoleReporter::ReportRuns(runs);
}

void SummaryReporter::print_summary(std::FILE *out, const std::vector<std::string> &ours,
                                    const std::string &chosen) const {
    std::fprintf(out, "\nSummary: GB/s over the bytes each call reads; (Nx) = %s is N times as fast as the peer\n",
                 chosen.c_str());
    std::vector<std::pair<std::string, std::string>> rows;  // operation and size, in the order run
    for (const Rate &r : rates_)
        if (std::find(rows.begin(), rows.end(), std::pair(r.operation, r.size)) == rows.end())
            rows.emplace_back(r.operation, r.size);

    for (const auto &[operation, size] : rows) {
        const auto rate_of = [&](const std::string &coder) {
            for (const Rate &r : rates_)
                if (r.operation == operation && r.size == size && r.coder == coder) return r.bytes_per_second;
            return 0.0;
        };
        const double reference = rate_of(chosen);
        std::fprintf(out, "%-11s %-5s", operation.c_str(), size.c_str());
        for (const std::string &coder : ours) std::fprintf(out, "  %s %7.3f", coder.c_str(), rate_of(coder) / 1e9);
        for (const Rate &r : rates_) {
            const bool ours_too = std::find(ours.begin(), ours.end(), r.coder) != ours.end();
            if (r.operation != operation || r.size != size || ours_too) continue;
            std::fprintf(out, "  | %s %7.3f (%.1fx)", r.coder.c_str(), r.bytes_per_second / 1e9,
                         reference / r.bytes_per_second);
        }
        std::fprintf(out, "\n");
    }
}

}  // namespace talvine::bench
