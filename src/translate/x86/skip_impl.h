// The SIMD skip over bytes that no pair matches, for any register width.
//
// Not a normal header: skip.cpp includes it once per instruction set, inside
// that set's namespace, after defining TALVINE_TARGET and the alias V and
// after including what it uses.  The contract is Backend::xlt_skip's.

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

TALVINE_TARGET std::size_t skip_unmatched(const std::uint8_t *p, std::size_t n, const std::uint8_t *rows) {
    x86::Lane low{};
    x86::Lane high{};
    std::memcpy(low.data(), rows, low.size());
    std::memcpy(high.data(), rows + low.size(), high.size());
    const V::Reg low_rows = V::lanes(low);
    const V::Reg high_rows = V::lanes(high);
    std::size_t done = 0;
    for (; n - done >= V::kBytes; done += V::kBytes)
        if (const std::uint32_t hits = members(V::load(p + done), low_rows, high_rows))
            return done + static_cast<std::size_t>(std::countr_zero(hits));
    return done;
}
