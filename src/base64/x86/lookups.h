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
// depends only on v's class: the classes follow from cheap vector steps,
// class = saturated(v - 51) + (v > 25), so 0..25 have class 0, 26..51
// class 1, and 52..63 get one class each, 2 to 13.
inline constexpr int kFirstSaturated = 51;
inline constexpr int kLastOfFirstClass = 25;

constexpr int encode_class(int v) { return (v > kFirstSaturated ? v - kFirstSaturated : 0) + (v > kLastOfFirstClass); }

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

// Decoding adds to each symbol an offset chosen by its high nibble.  Of the
// symbols that share a high nibble, one ('/' beside '+') needs another
// offset; it is found by comparison and moved to the table entry one below,
// which no symbol's high nibble uses.
inline constexpr std::uint8_t kLoneSymbol = '/';

inline constexpr Built kDecodeOffsets = [] {
    Built b;
    std::array<bool, 16> set{};
    for (int v = 0; v < 64; ++v) {
        const auto symbol = static_cast<std::uint8_t>(kAlphabet[v]);
        const int at = (symbol >> 4) - (symbol == kLoneSymbol);
        const auto offset = static_cast<std::uint8_t>(v - symbol);
        if (set[at] && b.table[at] != offset) b.fits = false;
        b.table[at] = offset;
        set[at] = true;
    }
    for (int symbol = 0; symbol < 256; ++symbol)
        if (is_symbol(static_cast<std::uint8_t>(symbol)) && (symbol >> 4) == (kLoneSymbol >> 4) - 1) b.fits = false;
    return b;
}();
static_assert(kDecodeOffsets.fits, "the alphabet needs another offset scheme");

// A byte x below 0x80 is a symbol when low[x & 15] & high[x >> 4] is not
// zero.  The high nibbles that make a symbol with some low nibble fall into
// classes by which low nibbles those are; each class gets a bit, set in
// high[] for its nibbles and in low[] for each low nibble that makes a
// symbol with that class.  Every symbol is below 0x80, so that a shuffle
// of low[] by the byte itself, which gives zero for the bytes from 0x80 on,
// needs no mask to find the low nibble.
struct SymbolSets {
    Lane low{};
    Lane high{};
    bool fits = true;  // at most 8 classes, one bit each, and no symbol from 0x80 on
};

inline constexpr SymbolSets kSymbolSets = [] {
    SymbolSets s;
    std::array<std::uint16_t, 16> symbol_lows{};  // per high nibble, low nibbles that make a symbol
    for (int x = 0; x < 256; ++x)
        if (is_symbol(static_cast<std::uint8_t>(x)))
            symbol_lows[x >> 4] = static_cast<std::uint16_t>(symbol_lows[x >> 4] | 1u << (x & 15));
    for (int h = 8; h < 16; ++h)
        if (symbol_lows[h] != 0) s.fits = false;

    std::array<std::uint16_t, 8> classes{};
    int count = 0;
    for (int h = 0; h < 16; ++h) {
        if (symbol_lows[h] == 0) continue;
        int c = 0;
        while (c < count && classes[c] != symbol_lows[h]) ++c;
        if (c == count) {
            if (count == 8) {
                s.fits = false;
                return s;
            }
            classes[count++] = symbol_lows[h];
        }
        s.high[h] = static_cast<std::uint8_t>(1u << c);
        for (int l = 0; l < 16; ++l)
            if (symbol_lows[h] >> l & 1) s.low[l] = static_cast<std::uint8_t>(s.low[l] | 1u << c);
    }
    return s;
}();
static_assert(kSymbolSets.fits, "the alphabet's nibble classes need more than 8 bits, or a symbol is above 0x7F");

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
