// The SIMD block translator, for any register width.
//
// Not a normal header: blocks.cpp includes it once per instruction set,
// inside that set's namespace, after defining TALVINE_TARGET and the alias V
// and after including what it uses.  The contract is the BlockTranslator's
// in pair_map.cpp.

// The bytes that a pair matched as a bit set in two registers, each lane
// the same: byte x is in it when bit (x >> 4) & 7 of byte x & 15 of the
// first (x < 128) or the second is 1.
struct SetRows {
    V::Reg low, high;
};

// Made from the map's rows of sixteen bytes, as many to a load as a
// register holds: a compare marks the bytes that no pair matched, the
// row's bit is kept for the others, and the rows of each half are or'ed
// together.
TALVINE_TARGET inline SetRows set_rows_of(const PairMap &map) {
    constexpr auto row_bits = [](int row) {
        x86::Lane lane;
        lane.fill(static_cast<std::uint8_t>(1u << (row % 8)));
        return lane;
    };
    constexpr int kRowsPerLoad = V::kBytes / 16;
    V::Reg half[2];
    for (int h = 0; h < 2; ++h) {
        V::Reg bits = V::splat8(0);
#pragma GCC unroll 8
        for (int row = 0; row < 8; row += kRowsPerLoad) {
            const V::Reg unmatched = V::equal8(V::load(map.to + 16 * (8 * h + row)), V::splat8(0));
            bits = bits | (~unmatched & V::lanes(row_bits(row), row_bits(row + 1)));
        }
        half[h] = V::or_of_lanes(bits);
    }
    return {half[0], half[1]};
}

// All ones in each byte of the block that is in the set of SetRows.
// A shuffle reads only bits 0 to 3 and 7 of its index and gives zero where
// bit 7 is set, so the byte itself picks its row from the first 16 entries
// and the byte with bit 7 flipped from the last 16; the byte's bits 4 to 6
// pick the bit within it.
TALVINE_TARGET inline V::Reg members(V::Reg bytes, V::Reg low_rows, V::Reg high_rows) {
    const V::Reg row = V::shuffle(low_rows, bytes) | V::shuffle(high_rows, bytes ^ V::splat8(0x80));
    constexpr x86::Lane kBitOf = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const V::Reg bit = V::shuffle(V::lanes(kBitOf), V::shift_right16_by4(bytes) & V::splat8(0x07));
    return V::equal8(row & bit, bit);
}

// to[b] for every byte b of the block, a row of sixteen to a shuffle: the
// index keeps bit 7 so that a row of the low half gives zero for bytes of
// the high half and the other way round, and bits 4 to 6 choose the row
// pair that counts for each byte.  Each pair is selected into the result
// in turn, a chain that the compiler cannot regroup into a tree of
// results held at once, which 32-bit code (8 vector registers) would spill.
TALVINE_TARGET inline V::Reg replacements(const PairMap &map, V::Reg bytes) {
    const V::Reg low_index = bytes & V::splat8(0x8F);
    const V::Reg high_index = low_index ^ V::splat8(0x80);
    const V::Reg row_of = bytes & V::splat8(0x70);
    V::Reg out = V::splat8(0);
#pragma GCC unroll 8
    for (int row = 0; row < 8; ++row) {
        const V::Reg pair = V::shuffle(V::lanes(map.to + 16 * row), low_index) |
                            V::shuffle(V::lanes(map.to + 16 * (row + 8)), high_index);
        out = V::select(V::equal8(row_of, V::splat8(static_cast<std::uint8_t>(row << 4))), pair, out);
    }
    return out;
}

// The bits of a block's top_bits() when every byte is set.
constexpr std::uint32_t kWhole = static_cast<std::uint32_t>((std::uint64_t{1} << V::kBytes) - 1);

// Stores byte i of `out` over byte i of the block where bit i of `matched`
// (not zero) is set, and nothing over the others.  A block in which every
// byte matches is stored whole.  In the others every byte is stored on its
// own, without a branch: a matched byte at its place with its replacement,
// a byte that nothing matches into a spill area of the same size, so that
// it is never stored in the buffer, not even with its own value.  (Aiming
// those at a matched byte of the block instead, with that byte's value,
// stores to some addresses twice, which ran at two thirds of the speed on
// AMD Zen 3; a masked store such as maskmovdqu ran at a twentieth there,
// bypasses the cache, and faults on a read-only page for masked-out
// bytes.)
TALVINE_TARGET inline void store_matched(std::uint8_t *block, V::Reg out, std::uint32_t matched, std::uint8_t *spill) {
    if (matched == kWhole) {
        V::store(block, out);
        return;
    }
    alignas(32) std::uint8_t replaced[V::kBytes];
    V::store(replaced, out);
    // 32-bit code would otherwise hold the spill area's address in a
    // register through the whole loop of translate_blocks, the one that the
    // few bytes' stores there need for their values.
    std::uint8_t *const spill_here = sizeof(void *) == 4 ? x86::unseen(spill) : spill;
#pragma GCC unroll 32
    for (std::size_t i = 0; i < V::kBytes; ++i) {
        std::uint8_t *const at = (matched >> i) & 1 ? block : spill_here;
        at[i] = replaced[i];
    }
}

// The bits of the block's bytes that are in the set of SetRows.
TALVINE_TARGET inline std::uint32_t matched_in(const std::uint8_t *block, const SetRows &rows) {
    return V::top_bits(members(V::load(block), rows.low, rows.high));
}

// Translates a block in which the bytes of `matched` (not zero) matched.
TALVINE_TARGET inline void translate_matched(const PairMap &map, std::uint8_t *block, std::uint32_t matched,
                                             std::uint8_t *spill) {
    // Text that is mostly not translated (Latin text with a word in another
    // script now and then) has blocks with a few matched bytes, which cost
    // less one by one; in text that is mostly translated, blocks with this
    // few are rare enough that the branch stays predictable.  Blocks of 16
    // bytes cost little more without a branch, and their instruction set
    // has no popcnt (it would be a library call).
    constexpr int kFew = V::kBytes == 32 ? 12 : 0;
    if constexpr (kFew > 0) {
        if (std::popcount(matched) <= kFew) {
            for (std::uint32_t left = matched; left != 0; left &= left - 1) {
                std::uint8_t &byte = block[std::countr_zero(left)];
                byte = map.becomes(byte);
            }
            return;
        }
    }
    // Sixteen bytes take as long to look up in registers as one by one.
    if (V::kBytes < 32 && matched != kWhole)
        translate_each(map, block, V::kBytes, spill);
    else
        store_matched(block, replacements(map, V::load(block)), matched, spill);
}

// A block in which no byte matches is only read, and the others are stored
// with store_matched, so that a buffer that nothing matches may be
// read-only, in whole or in part.
TALVINE_TARGET std::size_t translate_blocks(const PairMap &map, std::uint8_t *p, std::size_t n) {
    if (n < V::kBytes) return 0;
    const SetRows rows = set_rows_of(map);
    alignas(32) std::uint8_t spill[V::kBytes];
    std::size_t done = 0;
    // In 32-bit code (8 vector registers) a loop that also holds the
    // matched blocks' work reads a set row back from the stack at every
    // block.  There the scan over blocks that nothing matches is a loop of
    // its own, left for each pair of blocks of which one has a match, so
    // that it holds the rows in registers and the matched blocks' work has
    // all of them; two blocks to a step halve the scan's own work and its
    // branches.  Code for x86-64 keeps its rows in registers either way,
    // and ran slower so, with the extra branches.
    if constexpr (sizeof(void *) == 4) {
        while (n - done >= 2 * V::kBytes) {
            std::uint32_t first = 0, second = 0;
            for (; n - done >= 2 * V::kBytes; done += 2 * V::kBytes) {
                first = matched_in(p + done, rows);
                second = matched_in(p + done + V::kBytes, rows);
                if ((first | second) != 0) break;
            }
            if (n - done < 2 * V::kBytes) break;
            if (first != 0) translate_matched(map, p + done, first, spill);
            if (second != 0) translate_matched(map, p + done + V::kBytes, second, spill);
            done += 2 * V::kBytes;
        }
    }
    // Every block in code for x86-64; the last, unpaired one in 32-bit code.
    for (; n - done >= V::kBytes; done += V::kBytes) {
        const std::uint32_t matched = matched_in(p + done, rows);
        if (matched != 0) translate_matched(map, p + done, matched, spill);
    }
    // The spill area is never read; this keeps its stores, and with them the
    // choice of address, from being turned into a branch per byte.
    asm("" : : "r"(spill) : "memory");
    return done;
}

// Zeroes the map's entries with whole-register stores; the barrier keeps
// the compiler from making the loop a call to memset.
TALVINE_TARGET void clear_entries(PairMap &map) {
    for (std::size_t i = 0; i < sizeof map.to; i += V::kBytes) {
        V::store(map.to + i, V::splat8(0));
        asm("" ::: "memory");
    }
}
