// What the library's speed is to reach: one table, which the summary sets
// beside the rates measured, row by row.
#pragma once

#include <span>

namespace talvine::bench {

enum class Versus {
    kMemcpy,  // rate over memcpy's at the same size: at least `target`
    kCoder,   // rate over coder `other`'s (a peer or a back-end): at least `target`
    kRow,     // rate over the same coder's on row `other`: at least `target`
    kRate,    // GB/s: at least `target`
    kTimeOf,  // time per call over coder `other`'s: at most `target`
};

struct Goal {
    const char *row;
    const char *size;   // nullptr: at every size, the worst one counting
    const char *coder;  // nullptr: the back-end the library chooses; "*": each SIMD back-end
    Versus versus;
    const char *other;
    double target;
};

std::span<const Goal> goals();

}  // namespace talvine::bench
