// The SIMD block translator, for any register width.
//
// Not a normal header: blocks.cpp includes it once per instruction set,
// inside that set's namespace, after defining TALVINE_TARGET and the alias V
// and after including what it uses.  The contract is the BlockTranslator's in pair_map.cpp.

// One bit per byte of the block: whether the byte is in the set `rows` of
// PairMap.  A shuffle whose index has its top bit set gives zero, so keeping
// bit 7 in the index picks the row of a byte from the first 16 entries or
// from the last 16, and the byte's bits 4 to 6 pick the bit within it.
TALVINE_TARGET inline std::uint32_t members(V::Reg bytes, V::Reg low_rows, V::Reg high_rows) {
    const V::Reg index = bytes & V::splat8(0x8F);
    const V::Reg row = V::shuffle(low_rows, index) | V::shuffle(high_rows, index ^ V::splat8(0x80));
    constexpr x86::Lane kBitOf = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const V::Reg bit = V::shuffle(V::lanes(kBitOf), V::shift_right16_by4(bytes) & V::splat8(0x07));
    return V::top_bits(V::equal8(row & bit, bit));
}

// A block in which no byte matches is only read.  In the others each
// matched byte is looked up and stored on its own, so no other byte is
// written: a buffer that nothing matches may be read-only, and bytes that
// nothing matches are never stored, not even with their own value.
TALVINE_TARGET std::size_t translate_blocks(const PairMap &map, std::uint8_t *p, std::size_t n) {
    x86::Lane low{};
    x86::Lane high{};
    std::memcpy(low.data(), map.rows, low.size());
    std::memcpy(high.data(), map.rows + low.size(), high.size());
    const V::Reg low_rows = V::lanes(low);
    const V::Reg high_rows = V::lanes(high);
    std::size_t done = 0;
    for (; n - done >= V::kBytes; done += V::kBytes) {
        for (std::uint32_t hits = members(V::load(p + done), low_rows, high_rows); hits != 0; hits &= hits - 1) {
            std::uint8_t &byte = p[done + static_cast<std::size_t>(std::countr_zero(hits))];
            byte = map.to[byte];
        }
    }
    return done;
}
