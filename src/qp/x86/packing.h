// Tables that pack the kept bytes of a piece of 8 bytes together, for the
// byte shuffle (pshufb), which picks each byte of a 16-byte lane by index.
#pragma once

#include <cstdint>

namespace talvine::qp::packing {

struct Tables {
    // For each 8-bit mask of kept bytes, the indices of the kept bytes in
    // order, then fillers whose shuffle gives zero.  `low` indexes a piece
    // that stands in bytes 0-7 of its lane, `high` one in bytes 8-15.
    alignas(8) std::uint8_t low[256][8];
    alignas(8) std::uint8_t high[256][8];
    // The number of kept bytes of each mask, in entries as wide as those of
    // `low`, so that one index register scaled by 8 reaches both.
    std::uint64_t kept[256];
};

inline constexpr Tables kTables = [] {
    constexpr std::uint8_t kZero = 0x80;  // a shuffle index that gives zero
    Tables t{};
    for (int mask = 0; mask < 256; ++mask) {
        int k = 0;
        for (int byte = 0; byte < 8; ++byte) {
            if ((mask >> byte & 1) == 0) continue;
            t.low[mask][k] = static_cast<std::uint8_t>(byte);
            t.high[mask][k] = static_cast<std::uint8_t>(8 + byte);
            ++k;
        }
        t.kept[mask] = static_cast<std::uint64_t>(k);
        for (; k < 8; ++k) t.low[mask][k] = t.high[mask][k] = kZero;
    }
    return t;
}();

}  // namespace talvine::qp::packing
