// The translator's 256-entry map, built from a recode table once per call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/backend.h"

namespace talvine::translate {

enum class Direction { Forward, Reverse };

struct PairMap {
    // What each byte value becomes where a pair matched it, else 0: the
    // bytes of a table's pairs are never zero.  One byte to a pair keeps the
    // stores of the build few, and the SIMD block translators shuffle rows
    // of `to` where they lie.
    alignas(32) std::uint8_t to[256];
    bool any;  // whether any pair matched at all

    bool matches(std::uint8_t b) const { return to[b] != 0; }
    // All ones where a pair matched b, else zero.
    std::uintptr_t keep(std::uint8_t b) const { return std::uintptr_t{0} - (to[b] != 0); }
    std::uint8_t becomes(std::uint8_t b) const { return to[b]; }
};

// `keep` (all ones or zero) ? buffer : spill, picked with arithmetic:
// compilers turn a plain choice into a branch, which text mispredicts at
// every other word.  Stores of bytes that nothing matches go to a spill
// area, so that no such byte is stored in the buffer.
inline std::uint8_t *place_for(std::uintptr_t keep, std::uint8_t *buffer, std::uint8_t *spill) {
    const auto to = reinterpret_cast<std::uintptr_t>(buffer);
    const auto away = reinterpret_cast<std::uintptr_t>(spill);
    return reinterpret_cast<std::uint8_t *>(away ^ ((to ^ away) & keep));
}

// Stores map.becomes(b) over each byte b of p[0, n) that map.matches(b),
// without a branch on the bytes: one store per byte, a matched one at its
// place and any other into spill[0, n).
inline void translate_each(const PairMap &map, std::uint8_t *p, std::size_t n, std::uint8_t *spill) {
#pragma GCC unroll 8
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = p[i];
        place_for(map.keep(b), p, spill)[i] = map.becomes(b);
    }
}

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

// The whole translation of buf[0, n) through the zero-terminated table:
// straight from the pairs where the back-end has a way for a call this
// short, else through a map built for the call.  Touches no byte that no
// pair matched.
void translate(const std::uint8_t *table, Direction direction, std::uint8_t *buf, std::size_t n, const Backend &be);

// The translation that both decoders run over their output: forward, over
// exactly n bytes.
void forward(const std::uint8_t *table, std::uint8_t *buf, std::size_t n, const Backend &be);

}  // namespace talvine::translate
