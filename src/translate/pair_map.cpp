#include "translate/pair_map.h"

#include <bit>
#include <cstring>

#include "platform/text.h"

#ifdef TALVINE_X86
#include "translate/x86/blocks.h"
#endif

namespace talvine::translate {
namespace {

using BlockTranslator = std::size_t (*)(const PairMap &map, std::uint8_t *p, std::size_t n);

std::size_t no_blocks(const PairMap &, std::uint8_t *, std::size_t) { return 0; }

// In the order of BackendId.
constexpr BlockTranslator kBlockTranslators[kBackendCount] = {
    no_blocks,
#ifdef TALVINE_X86
    ssse3::translate_blocks,
    avx2::translate_blocks,
#endif
};

}  // namespace

std::size_t translate_blocks(const PairMap &map, std::uint8_t *p, std::size_t n, const Backend &be) {
    return be.in(kBlockTranslators)(map, p, n);
}

namespace {

// Cleared sixteen bytes at a time, with the compiler kept from joining the
// pieces: a larger memset becomes a string instruction (rep stos) whose
// start-up costs more than the rest of the build, or a call into the C
// runtime.
void clear_entries_scalar(PairMap &map) {
    for (std::size_t i = 0; i < 256; i += 16) {
        std::memset(&map.to[i], 0, 16);
        asm("" ::: "memory");
    }
}

using Clear = void (*)(PairMap &map);

// In the order of BackendId.
constexpr Clear kClears[kBackendCount] = {
    clear_entries_scalar,
#ifdef TALVINE_X86
    ssse3::clear_entries,
    avx2::clear_entries,
#endif
};

// The SIMD back-ends clear with their registers: 32-bit code has no vector
// registers of its own and would clear four bytes a store, and AVX2 halves
// the stores of x86-64's SSE2 ones, which a short call waits behind (a
// 64-byte call through the real Cyrillic table went from 97 to 91 ns when
// the map took 512 bytes).
void clear_entries(PairMap &map, const Backend &be) { be.in(kClears)(map); }

// The table read a word of the machine's width at a time: 32-bit code has
// no 64-bit shifts, and building four pairs out of a pair of registers
// (shrd, and a spill) cost more than a load for every two.
using Word = std::size_t;
constexpr std::size_t kPairsPerWord = sizeof(Word) / 2;
static_assert(kPairsPerWord == 2 || kPairsPerWord == 4);

// A word of the table, its first byte lowest.
Word little_endian_word(const std::uint8_t *p) {
    Word w = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&w, p, sizeof w);
    } else {
        for (int i = sizeof w - 1; i >= 0; --i) w = w << 8 | p[i];
    }
    return w;
}

// Pair `pair` (its first byte lowest) into the map: the byte it replaces
// and what that byte becomes.
template <Direction kDirection>
void write_pair(PairMap &map, Word pair) {
    const auto first = static_cast<std::uint8_t>(pair), second = static_cast<std::uint8_t>(pair >> 8);
    if constexpr (kDirection == Direction::Forward)
        map.to[first] = second;
    else
        map.to[second] = first;
}

// From the last pair to the first: where several pairs match a byte, the
// earliest is written last and holds, with no test.  The pairs are read a
// word to a load, so that few loads wait behind the stores.
template <Direction kDirection>
void write_pairs(PairMap &map, const std::uint8_t *table, std::size_t pairs) {
    std::size_t k = pairs;
    for (; k % kPairsPerWord != 0; --k) write_pair<kDirection>(map, Word{table[2 * k - 2]} | table[2 * k - 1] << 8);
    for (; k != 0; k -= kPairsPerWord) {
        // The offset as an int: x86-64 code then folds it into the load's
        // address, where an unsigned one costs a test a turn.
        const Word word = little_endian_word(table + 2 * k - static_cast<int>(2 * kPairsPerWord));
        if constexpr (kPairsPerWord == 4) {
            write_pair<kDirection>(map, word >> 16 * (kPairsPerWord - 1));
            write_pair<kDirection>(map, word >> 16 * (kPairsPerWord - 2));
        }
        write_pair<kDirection>(map, word >> 16);
        write_pair<kDirection>(map, word);
    }
}

// build() for a table of `pairs` pairs.
void build_pairs(PairMap &map, const std::uint8_t *table, std::size_t pairs, Direction direction, const Backend &be) {
    clear_entries(map, be);
    if (direction == Direction::Forward)
        write_pairs<Direction::Forward>(map, table, pairs);
    else
        write_pairs<Direction::Reverse>(map, table, pairs);
    map.any = pairs != 0;
}

// Translates p[0, n) straight from the first `pairs` pairs of the table,
// with the contract of apply(), when n suits the back-end, and returns
// whether it did.  Only AVX2 has such a way (see x86/short_impl.h).
using ShortTranslator = bool (*)(const std::uint8_t *table, std::size_t pairs, Direction direction, std::uint8_t *p,
                                 std::size_t n);

bool no_short(const std::uint8_t *, std::size_t, Direction, std::uint8_t *, std::size_t) { return false; }

// In the order of BackendId.
constexpr ShortTranslator kShortTranslators[kBackendCount] = {
    no_short,
#ifdef TALVINE_X86
    no_short,
    avx2::translate_short,
#endif
};

// The short translators cost some 2 cycles a pair where a map costs a
// store a pair and a fixed part, the more as more of the text is
// translated.  64 bytes through AVX2: text that is mostly translated ran
// faster straight from the pairs up to some 100 pairs, text with a word
// in twenty translated only up to some 40; at 70 pairs (an alphabet of 33
// letters, both cases, and a few signs) the one gained 9 ns, the other
// lost 6.
constexpr std::size_t kShortPairs = 80;

}  // namespace

void build(PairMap &map, const std::uint8_t *table, Direction direction, const Backend &be) {
    build_pairs(map, table, text_length(table, be) / 2, direction, be);
}

void apply(const PairMap &map, std::uint8_t *buf, std::size_t n, const Backend &be) {
    if (!map.any) return;
    alignas(8) std::uint8_t spill[64];
    for (std::size_t i = translate_blocks(map, buf, n, be); i < n; i += sizeof spill)
        translate_each(map, buf + i, n - i < sizeof spill ? n - i : sizeof spill, spill);
    // The spill area is never read; this keeps its stores, and with them
    // the arithmetic choice of address, as they stand.
    asm("" : : "r"(spill) : "memory");
}

void translate(const std::uint8_t *table, Direction direction, std::uint8_t *buf, std::size_t n, const Backend &be) {
    const std::size_t pairs = text_length(table, be) / 2;
    if (pairs == 0) return;
    if (pairs <= kShortPairs && be.in(kShortTranslators)(table, pairs, direction, buf, n)) return;
    PairMap map;
    build_pairs(map, table, pairs, direction, be);
    apply(map, buf, n, be);
}

void forward(const std::uint8_t *table, std::uint8_t *buf, std::size_t n, const Backend &be) {
    translate(table, Direction::Forward, buf, n, be);
}

}  // namespace talvine::translate
