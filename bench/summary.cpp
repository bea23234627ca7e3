/*
 * Collects the throughput of benchmark runs as they are reported, then prints them as a table with
 * the performance goals checked against it. ReportRuns fills rates_ with one entry per row, coder
 * and size, and the rest only reads that list. print_summary therefore has to come after the runs.
 * It walks the rows and sizes in the order first seen, gets each line from figures, and lets
 * print_goals judge the goals that belong there while it adds to the shared tallies. A combination
 * that was not measured shows up as a null from find, which the callers test before use.
 */
#include "summary.h"

#include <algorithm>
#include <optional>

#include "goals.h"

namespace talvine::bench {
namespace {

// memcpy is measured as the row "memcpy" of the coder "libc".
constexpr char kMemcpyRow[] = "memcpy";
constexpr char kMemcpyCoder[] = "libc";

// Decimal gigabytes: 2.5e9 bytes per second gives 2.50, not a figure in units of 2^30.
double gigabytes(double bytes_per_second) { return bytes_per_second / 1e9; }

// The arguments go straight to snprintf, so strings must be passed as c_str(). Text beyond 159
// characters is cut off.
template <typename... Args>
std::string cell(const char *format, Args... args) {
    char text[160];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// "0.43 of memcpy (goal >= 0.50)", or without the figure "of memcpy >= 0.50".
std::string describe(const Goal &goal, std::optional<double> figure = std::nullopt) {
    // The goal's `other` may be null, for instance where the comparison needs no second name, and
    // a std::string must not be built from null.
    const std::string other = goal.other ? goal.other : "";
    std::string what;
    std::string unit;
    switch (goal.versus) {
        case Versus::kMemcpy: what = " of memcpy"; break;
        case Versus::kCoder:
            what = " " + other;
            unit = "x";
            break;
        case Versus::kRow: what = " of " + other; break;
        case Versus::kRate: unit = " GB/s"; break;
        case Versus::kTimeOf:
            what = " the time per call of " + other;
            unit = "x";
            break;
    }
    // A time is better when smaller, so that goal is an upper bound; the others are lower bounds.
    const char *relation = goal.versus == Versus::kTimeOf ? "<=" : ">=";
    // With a figure of 2.5 against a coder "glib" and a target of 2, this gives "2.50x glib (goal
    // >= 2.00x)".
    if (figure)
        return cell("%.2f%s%s (goal %s %.2f%s)", *figure, unit.c_str(), what.c_str(), relation, goal.target,
                    unit.c_str());
    // Each non-empty `what` begins with a space, needed after a figure; here it comes first, so
    // the space is stepped over.
    return cell("%s %s %.2f%s", what.c_str() + (what.empty() ? 0 : 1), relation, goal.target, unit.c_str());
}

template <typename T>
void add_unique(std::vector<T> &list, const T &item) {
    // A linear search instead of a set keeps the order in which items were first seen, which the
    // summary prints in.
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

}  // namespace

void SummaryReporter::ReportRuns(const std::vector<Run> &runs) {
    for (const Run &run : runs) {
        const auto bytes = run.counters.find("bytes_per_second");
        const auto calls = run.counters.find("items_per_second");
        // Aggregates such as mean and median are left out, since they would compete with the real
        // runs for the best rate. The two counters are there only if the benchmark set them.
        if (run.error_occurred || run.run_type != Run::RT_Iteration || bytes == run.counters.end() ||
            calls == run.counters.end())
            continue;
        // Names are row/coder/size.
        const std::string name = run.benchmark_name();
        const auto first = name.find('/');
        const auto last = name.rfind('/');
        // Equal positions mean one slash or none (both npos), so the name does not have three
        // parts.
        if (first == last) continue;
        // Splitting at the first and last slash leaves any further slashes in the coder: "a/b/c/8"
        // gives row "a", coder "b/c", size "8".
        const Rate r{name.substr(0, first), name.substr(first + 1, last - first - 1), name.substr(last + 1),
                     bytes->second.value, calls->second.value};
        const auto same = std::find_if(rates_.begin(), rates_.end(), [&](const Rate &k) {
            return k.row == r.row && k.coder == r.coder && k.size == r.size;
        });
        if (same == rates_.end()) {
            rates_.push_back(r);
        } else {
            // Repetitions share one entry, and each of the two rates keeps its own maximum.
            same->bytes_per_second = std::max(same->bytes_per_second, r.bytes_per_second);
            same->calls_per_second = std::max(same->calls_per_second, r.calls_per_second);
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

// The pointer leads into rates_, so it holds only until ReportRuns adds another entry.
const SummaryReporter::Rate *SummaryReporter::find(const std::string &row, const std::string &coder,
                                                   const std::string &size) const {
    for (const Rate &r : rates_)
        if (r.row == row && r.coder == coder && r.size == size) return &r;
    return nullptr;
}

void SummaryReporter::print_summary(std::FILE *out, const std::vector<std::string> &ours,
                                    const std::string &chosen) const {
    std::vector<std::string> rows;  // in the order run
    std::vector<std::string> sizes;
    for (const Rate &r : rates_) {
        if (r.row != kMemcpyRow) add_unique(rows, r.row);
        add_unique(sizes, r.size);
    }
    std::fprintf(out,
                 "\nSummary: GB/s over the bytes each call reads, the best of the runs made; [r] = r times memcpy's"
                 " rate\nat the same size; (Nx) = %s is N times as fast as the peer; ns = %s's time per call\n",
                 chosen.c_str(), chosen.c_str());
    std::string line;
    for (const std::string &size : sizes)
        if (const Rate *m = find(kMemcpyRow, kMemcpyCoder, size))
            line += cell("  %s %.2f", size.c_str(), gigabytes(m->bytes_per_second));
    if (!line.empty()) std::fprintf(out, "%-16s%s\n", kMemcpyRow, line.c_str());

    int met = 0;
    int total = 0;
    for (const std::string &row : rows) {
        for (const std::string &size : sizes) {
            // The time per call is asked for at the first size only. An empty line means no coder
            // ran this row at this size, and the goals for that size are then neither printed nor
            // counted.
            line = figures(row, size, ours, chosen, size == sizes.front());
            if (line.empty()) continue;
            std::fprintf(out, "%-16s %-5s%s\n", row.c_str(), size.c_str(), line.c_str());
            print_goals(out, row, &size, sizes, ours, chosen, met, total);
        }
        // A null size selects the goals that span every size, printed once below the row's lines.
        print_goals(out, row, nullptr, sizes, ours, chosen, met, total);
    }
    std::fprintf(out, "Goals met: %d of %d\n", met, total);
}

std::string SummaryReporter::figures(const std::string &row, const std::string &size,
                                     const std::vector<std::string> &ours, const std::string &chosen,
                                     bool per_call) const {
    const Rate *memcpy_rate = find(kMemcpyRow, kMemcpyCoder, size);
    const auto share = [&](const Rate &r) {
        // Without a memcpy rate at this size the share is shown as 0.00.
        return memcpy_rate ? r.bytes_per_second / memcpy_rate->bytes_per_second : 0.0;
    };
    std::string line;
    for (const std::string &coder : ours)
        if (const Rate *r = find(row, coder, size))
            line += cell("  %s %6.2f [%.2f]", coder.c_str(), gigabytes(r->bytes_per_second), share(*r));
    const Rate *reference = find(row, chosen, size);
    // 2e6 calls per second come out as 500 ns.
    if (reference && per_call) line += cell("  %.0f ns", 1e9 / reference->calls_per_second);
    for (const Rate &r : rates_) {
        // A peer is whatever was measured here and is not in `ours`, so peers need no list of
        // their own.
        if (r.row != row || r.size != size || std::find(ours.begin(), ours.end(), r.coder) != ours.end()) continue;
        // With the chosen back-end at 12 GB/s and a peer at 3, this prints (4.0x); it prints
        // (0.0x) if the chosen one was not measured.
        line += cell("  | %s %.2f [%.2f] (%.1fx)", r.coder.c_str(), gigabytes(r.bytes_per_second), share(r),
                     reference ? reference->bytes_per_second / r.bytes_per_second : 0.0);
    }
    return line;
}

void SummaryReporter::print_goals(std::FILE *out, const std::string &row, const std::string *size,
                                  const std::vector<std::string> &sizes, const std::vector<std::string> &ours,
                                  const std::string &chosen, int &met, int &total) const {
    for (const Goal &goal : goals()) {
        if (goal.row != row || (size ? !goal.size || *size != goal.size : goal.size != nullptr)) continue;
        // A goal that names no coder is about the chosen back-end.
        std::vector<std::string> coders{goal.coder ? goal.coder : chosen};
        // This relies on `ours` having the portable back-end first.
        if (goal.coder && std::string(goal.coder) == "*")
            coders.assign(ours.begin() + 1, ours.end());  // all but the portable one
        const std::vector<std::string> at = size ? std::vector{*size} : sizes;
        const bool at_most = goal.versus == Versus::kTimeOf;

        // The worst figure over the coders and sizes the goal speaks of.
        std::optional<double> worst;
        std::string worst_coder;
        std::string worst_size;
        for (const std::string &coder : coders)
            for (const std::string &s : at) {
                const Rate *r = find(row, coder, s);
                const Rate *other = nullptr;
                switch (goal.versus) {
                    case Versus::kMemcpy: other = find(kMemcpyRow, kMemcpyCoder, s); break;
                    case Versus::kCoder:
                    case Versus::kTimeOf: other = find(row, goal.other, s); break;
                    case Versus::kRow: other = find(goal.other, coder, s); break;
                    // An absolute rate has nothing to compare with; pointing at the same entry
                    // lets it pass the null test below.
                    case Versus::kRate: other = r; break;
                }
                if (!r || !other) continue;
                // Time per call is the inverse of calls per second, so the quotient is turned
                // round: 2e6 calls against the other's 4e6 gives 2.0, twice the time.
                const double value = goal.versus == Versus::kRate     ? gigabytes(r->bytes_per_second)
                                     : goal.versus == Versus::kTimeOf ? other->calls_per_second / r->calls_per_second
                                                                      : r->bytes_per_second / other->bytes_per_second;
                // Worst means largest for a time and smallest otherwise: of 0.62 and 0.43 of
                // memcpy, 0.43 is kept, and it misses a target of 0.50.
                if (!worst || (at_most ? value > *worst : value < *worst)) {
                    worst = value;
                    worst_coder = coder;
                    worst_size = s;
                }
            }

        // A goal with nothing measured counts in the total but not as met.
        const bool reached = worst && (at_most ? *worst <= goal.target : *worst >= goal.target);
        ++total;
        met += reached;
        const std::string scope = row + (size ? " " + *size : ", every size");
        if (!worst)
            std::fprintf(out, "    goal %s: %s not measured\n", scope.c_str(), describe(goal).c_str());
        else
            std::fprintf(out, "    goal %s: %s %s%s  %s\n", scope.c_str(), worst_coder.c_str(),
                         describe(goal, *worst).c_str(), size ? "" : (", worst at " + worst_size).c_str(),
                         reached ? "met" : "NOT MET");
    }
}

}  // namespace talvine::bench
