// What the benchmark measures: the operations, and the other coders that
// run them in the same process beside the library's back-ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace talvine::bench {

enum class Op { Encode, EncodeLines, Decode, DecodeLines, DecodeQp, Translate };

// Runs one call over in[0, n) (zero-terminated at n) into out; returns the
// bytes it produced.
using Coder = std::size_t (*)(const std::uint8_t *in, std::size_t n, std::uint8_t *out);

struct Peer {
    const char *name;
    Op op;
    Coder run;
};

// The peer libraries found when the benchmark was built, and the naive
// bit-serial baseline.
std::span<const Peer> peers();

}  // namespace talvine::bench
