// The other coders that talvine_bench runs beside the library's back-ends,
// in the same process and on the same inputs.
#pragma once

#include <cstddef>
#include <span>

#include "inputs.h"

namespace talvine::bench {

// Runs one call over `in` into `out` (which holds a copy of in.text, for the
// rows that work in place); returns the count of bytes written.
using Coder = std::size_t (*)(const Input &in, char *out);

struct Peer {
    const char *name;
    Op op;
    Coder run;
    std::size_t max_size;  // larger inputs would take too long
};

// The peer libraries found when the benchmark was built, the plain loops
// and the naive bit-serial coder.
std::span<const Peer> peers();

}  // namespace talvine::bench
