// The short translator: a call of one or two blocks, kBytes <= n <=
// 2 * kBytes, translated straight from the pairs, without a map.
//
// Not a normal header: blocks.cpp includes it after blocks_impl.h in the
// AVX2 namespace only.  SSSE3 has no blend instruction (a select takes
// three), and its calls of 16 to 32 bytes ran at half the speed of a map.
// The contract is the ShortTranslator's in pair_map.cpp.

// The blocks are compared with each pair's byte from the last pair to the
// first, and the pair's replacement selected where it matches, so that the
// earliest pair is selected last and holds; what no pair matched stays 0,
// which no pair makes.  Every block is read before any is stored, so where
// two overlap their common bytes are looked up with their first values,
// and stored twice with their replacements.  This costs some 2 cycles a
// pair, where a map costs 256 bytes cleared, a store a pair, and a wait
// for those stores before any row of it can be read.
template <std::size_t kBlocks>
TALVINE_TARGET inline void translate_from_pairs(const std::uint8_t *table, std::size_t pairs, Direction direction,
                                                std::uint8_t *const (&blocks)[kBlocks]) {
    V::Reg bytes[kBlocks], out[kBlocks];
    for (std::size_t b = 0; b < kBlocks; ++b) {
        bytes[b] = V::load(blocks[b]);
        out[b] = V::splat8(0);
    }
    const std::size_t from = direction == Direction::Forward ? 0 : 1;
    for (std::size_t k = pairs; k != 0; --k) {
        const V::Reg match = V::splat8(table[2 * k - 2 + from]);
        const V::Reg onto = V::splat8(table[2 * k - 1 - from]);
        for (std::size_t b = 0; b < kBlocks; ++b) out[b] = V::select(V::equal8(bytes[b], match), onto, out[b]);
    }
    alignas(32) std::uint8_t spill[V::kBytes];
#pragma GCC unroll 2
    for (std::size_t b = 0; b < kBlocks; ++b) {
        const std::uint32_t matched = ~V::top_bits(V::equal8(out[b], V::splat8(0))) & kWhole;
        if (matched != 0) store_matched(blocks[b], out[b], matched, spill);
    }
    // See translate_blocks.
    asm("" : : "r"(spill) : "memory");
}

// One block, or the first and the last, which overlap unless n is
// 2 * kBytes.
TALVINE_TARGET bool translate_short(const std::uint8_t *table, std::size_t pairs, Direction direction, std::uint8_t *p,
                                    std::size_t n) {
    if (n == V::kBytes) {
        std::uint8_t *const block[] = {p};
        translate_from_pairs(table, pairs, direction, block);
        return true;
    }
    if (n < V::kBytes || n > 2 * V::kBytes) return false;
    std::uint8_t *const blocks[] = {p, p + n - V::kBytes};
    translate_from_pairs(table, pairs, direction, blocks);
    return true;
}
