// The 16-byte shuffle tables of the SIMD Base64 kernels, derived from the
// alphabet at compile time.  Each builder checks that the alphabet fits its
// scheme, so a changed alphabet fails to compile instead of decoding wrong.
#pragma once

#include <bit>

#include "base64/alphabet.h"
#include "platform/x86/vectors.h"

namespace talvine::base64::lookups {

using x86::Lane;

// Encoding maps a value v (0 to 63) to its symbol by adding an offset that
// depends only on v's class, the low nibble of max(v, 51) + (v > 25): 3 for
// 0..25, 4 for 26..51, and one each for 52..63, 5 to 15 and then 0 (64).
// The shuffle that reads the offsets heeds just those 4 bits (bit 7 is
// clear).  A saturating subtract, v - 51, would serve as well, but on the
// Zen 3 cores we measure on it runs on two of the four vector pipes, those
// that the encoder's multiplies and blends take too; the maximum on all
// four.
inline constexpr int kClassFloor = 51;
inline constexpr int kLastOfFirstClass = 25;

constexpr int encode_class(int v) { return ((v > kClassFloor ? v : kClassFloor) + (v > kLastOfFirstClass)) & 15; }

struct Built {
    Lane table{};
    bool fits = true;  // no two members of a class ask for different entries
};

inline constexpr Built kEncodeOffsets = [] {
    Built b;
    std::array<bool, 16> set{};
    for (int v = 0; v < 64; ++v) {
        const int c = encode_class(v);
        const auto offset = static_cast<std::uint8_t>(kAlphabet[v] - v);
        if (set[c] && b.table[c] != offset) b.fits = false;
        b.table[c] = offset;
        set[c] = true;
    }
    return b;
}();
static_assert(kEncodeOffsets.fits, "the alphabet needs another class scheme");

// Decoding classifies each byte x below 0x80 by its nibbles: its class bits
// low[x & 15] & high[x >> 4] are zero where x is no symbol and a single bit
// where it is one.  A class is a set of low nibbles; the symbols of one high
// nibble that share an offset to their values (value = x + offset) form a
// group, whose class is the low nibbles it takes; a class serves every
// group that takes the same ones.  A symbol's offset is offsets[(x >> 4) +
// bits], read by a shuffle, which heeds bits 0-3 and 7 of its index: a
// class whose bit is 16, 32 or 64 leaves the index at the high nibble, one
// of 1, 2, 4 or 8 moves it to another entry, and so two groups of one high
// nibble ('+' and '/') find two offsets.  Every symbol is below 0x80, so
// that a shuffle of low[] by the byte itself, which gives zero for the
// bytes from 0x80 on, needs no mask to find the low nibble.
struct DecodeTables {
    Lane low{};
    Lane high{};
    Lane offsets{};
    bool fits = true;  // at most 7 classes, and bits for them under which no two groups ask one entry for two offsets
};

inline constexpr DecodeTables kDecodeTables = [] {
    struct Group {
        int high;
        std::uint8_t offset;
        std::uint16_t lows;
        int cls;
    };
    std::array<Group, 64> groups{};
    int group_count = 0;
    std::array<std::uint16_t, 7> classes{};
    int class_count = 0;
    DecodeTables t;
    for (int v = 0; v < 64; ++v) {
        const auto symbol = static_cast<std::uint8_t>(kAlphabet[v]);
        const auto offset = static_cast<std::uint8_t>(v - symbol);
        if (symbol >= 0x80) t.fits = false;
        int g = 0;
        while (g < group_count && !(groups[g].high == symbol >> 4 && groups[g].offset == offset)) ++g;
        if (g == group_count) groups[group_count++] = {symbol >> 4, offset, 0, 0};
        groups[g].lows = static_cast<std::uint16_t>(groups[g].lows | 1u << (symbol & 15));
    }
    if (!t.fits) return t;
    for (int g = 0; g < group_count; ++g) {
        int c = 0;
        while (c < class_count && classes[c] != groups[g].lows) ++c;
        if (c == class_count) {
            if (class_count == 7) {
                t.fits = false;
                return t;
            }
            classes[class_count++] = groups[g].lows;
        }
        groups[g].cls = c;
    }

    // Bits for the classes, one each, found by trying them in order (those
    // that leave the index as it is first) and going back on a clash.
    constexpr std::array<int, 7> kBits = {16, 32, 64, 1, 2, 4, 8};
    std::array<int, 7> bit_of{};   // per class, its index in kBits
    std::array<int, 16> entry{};   // per offsets entry, 1 + its offset, or 0
    const auto place = [&](int c) {
        entry.fill(0);
        for (int g = 0; g < group_count; ++g) {
            if (groups[g].cls > c) continue;
            const int at = (groups[g].high + kBits[bit_of[groups[g].cls]]) & 15;
            if (entry[at] != 0 && entry[at] != 1 + groups[g].offset) return false;
            entry[at] = 1 + groups[g].offset;
        }
        for (int d = 0; d < c; ++d)
            if (bit_of[d] == bit_of[c]) return false;
        return true;
    };
    int c = 0;
    bit_of[0] = 0;
    while (c < class_count) {
        if (place(c)) {
            if (++c < class_count) bit_of[c] = 0;
            continue;
        }
        while (c >= 0 && ++bit_of[c] == 7) --c;
        if (c < 0) {
            t.fits = false;
            return t;
        }
    }
    place(class_count - 1);
    for (int at = 0; at < 16; ++at) t.offsets[at] = static_cast<std::uint8_t>(entry[at] - 1);
    for (int g = 0; g < group_count; ++g) {
        const auto bit = static_cast<std::uint8_t>(kBits[bit_of[groups[g].cls]]);
        t.high[groups[g].high] = static_cast<std::uint8_t>(t.high[groups[g].high] | bit);
        for (int l = 0; l < 16; ++l)
            if (groups[g].lows >> l & 1) t.low[l] = static_cast<std::uint8_t>(t.low[l] | bit);
    }
    return t;
}();
static_assert(kDecodeTables.fits, "the alphabet needs another class scheme for decoding");

// Packing the symbols of 8 bytes whose non-symbols are the set bits of m:
// kPack[m] lists the positions of the symbols, lowest first, as shuffle
// indexes (the rest give zero); kPackHigh[m] the same for the upper 8 bytes
// of a 16-byte register; kKept[m] counts them.
using PackOrder = std::array<std::uint8_t, 8>;

constexpr std::array<PackOrder, 256> pack_orders(std::uint8_t first) {
    std::array<PackOrder, 256> t{};
    for (int m = 0; m < 256; ++m) {
        int k = 0;
        for (int i = 0; i < 8; ++i)
            if (!(m >> i & 1)) t[m][k++] = static_cast<std::uint8_t>(first + i);
        for (; k < 8; ++k) t[m][k] = 0x80;
    }
    return t;
}

alignas(64) inline constexpr std::array<PackOrder, 256> kPack = pack_orders(0);
alignas(64) inline constexpr std::array<PackOrder, 256> kPackHigh = pack_orders(8);
alignas(64) inline constexpr std::array<std::uint8_t, 256> kKept = [] {
    std::array<std::uint8_t, 256> t{};
    for (int m = 0; m < 256; ++m) t[m] = static_cast<std::uint8_t>(8 - std::popcount(static_cast<unsigned>(m)));
    return t;
}();

}  // namespace talvine::base64::lookups
