// The map's entries in the shapes that the block translators shuffle, the
// same for every register width.
#pragma once

#include <cstdint>

#include "platform/x86/vectors.h"
#include "translate/pair_map.h"

namespace talvine::translate {

struct Tables {
    // The replacements, sixteen byte values to a row.
    alignas(16) x86::Lane to[16];
    // The matched bytes as a bit set: byte x is in it when bit
    // (x >> 4) & 7 of rows[x >> 7][x & 15] is 1.
    alignas(16) x86::Lane rows[2];
};

// One pass over the entries: a shuffle parts each load of eight entries
// into their high bytes and their low ones (0xFF where a pair matched), two
// loads' halves joined give a row of `to` and the row's flags, and the
// unsigned minimum of the flags with the row's bit keeps that bit for the
// set.  (Shifts, masks and packs took two instructions a row more.)
TALVINE_TARGET_SSSE3 inline Tables tables_of(const PairMap &map) {
    using S = x86::Ssse3;
    Tables t;
    const S::Reg parted = _mm_setr_epi8(1, 3, 5, 7, 9, 11, 13, 15, 0, 2, 4, 6, 8, 10, 12, 14);
    S::Reg bits[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
#pragma GCC unroll 16
    for (int row = 0; row < 16; ++row) {
        const S::Reg first = S::shuffle(_mm_loadu_si128(reinterpret_cast<const S::Reg *>(map.entry + 16 * row)), parted);
        const S::Reg second =
            S::shuffle(_mm_loadu_si128(reinterpret_cast<const S::Reg *>(map.entry + 16 * row + 8)), parted);
        S::store(t.to[row].data(), _mm_unpacklo_epi64(first, second));
        const S::Reg flags = _mm_unpackhi_epi64(first, second);
        bits[row / 8] = bits[row / 8] | _mm_min_epu8(flags, S::splat8(static_cast<std::uint8_t>(1u << (row % 8))));
    }
    S::store(t.rows[0].data(), bits[0]);
    S::store(t.rows[1].data(), bits[1]);
    return t;
}

}  // namespace talvine::translate
