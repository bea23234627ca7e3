// The translator's 256-entry map, built from a recode table once per call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/backend.h"

namespace talvine::translate {

enum class Direction { Forward, Reverse };

struct PairMap {
    std::uint8_t to[256];       // the replacement of each byte that a pair matched
    std::uint8_t matched[256];  // 1 where a pair matched, else 0
    // The matched bytes as a bit set that SIMD code can test with nibble
    // lookups: byte x is in the set when bit (x >> 4) & 7 of
    // rows[(x & 15) + 16 * (x >> 7)] is 1.
    alignas(16) std::uint8_t rows[32];
    bool any;                   // whether any pair matched at all
};

// Reads the pairs of the zero-terminated table; the earliest pair wins, and
// a last, unpaired byte of a table of odd length belongs to no pair.
void build(PairMap &map, const std::uint8_t *table, Direction direction);

// The back-end's block translator: translates whole blocks of p[0, n),
// storing map.to[b] over each byte b that a pair matched and touching no
// other byte, and returns the bytes done.  The portable back-end does none.
std::size_t translate_blocks(const PairMap &map, std::uint8_t *p, std::size_t n, const Backend &be);

// Stores map.to[b] over every byte b of buf[0, n) that a pair matched, and
// touches no other byte.
void apply(const PairMap &map, std::uint8_t *buf, std::size_t n, const Backend &be);

// The translation that both decoders run over their output: forward, over
// exactly n bytes.
void forward(const std::uint8_t *table, std::uint8_t *buf, std::size_t n, const Backend &be);

}  // namespace talvine::translate
