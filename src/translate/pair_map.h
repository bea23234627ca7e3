// The translator's 256-entry map, built from a recode table once per call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/backend.h"

namespace talvine::translate {

enum class Direction { Forward, Reverse };

struct PairMap {
    // One entry per byte value: 0xFF00 | the replacement where a pair
    // matched the byte, else 0.  Flag and replacement side by side are
    // written with a single store.
    std::uint16_t entry[256];
    bool any;  // whether any pair matched at all

    bool matches(std::uint8_t b) const { return entry[b] > 0xFF; }
    std::uint8_t becomes(std::uint8_t b) const { return static_cast<std::uint8_t>(entry[b]); }
};

// Reads the pairs of the zero-terminated table; the earliest pair wins, and
// a last, unpaired byte of a table of odd length belongs to no pair.
void build(PairMap &map, const std::uint8_t *table, Direction direction, const Backend &be);

// The back-end's block translator: translates whole blocks of p[0, n),
// storing map.becomes(b) over each byte b that a pair matched and touching
// no other byte, and returns the bytes done.  The portable back-end does
// none.
std::size_t translate_blocks(const PairMap &map, std::uint8_t *p, std::size_t n, const Backend &be);

// Stores map.becomes(b) over every byte b of buf[0, n) that a pair matched,
// and touches no other byte.
void apply(const PairMap &map, std::uint8_t *buf, std::size_t n, const Backend &be);

// The translation that both decoders run over their output: forward, over
// exactly n bytes.
void forward(const std::uint8_t *table, std::uint8_t *buf, std::size_t n, const Backend &be);

}  // namespace talvine::translate
