// The SIMD Base64 block kernels, written once for any register width.
//
// Not a normal header: kernels.cpp includes it once per instruction set,
// inside that set's namespace, after defining TALVINE_TARGET (the target
// attribute) and the alias V (x86::Ssse3 or x86::Avx2), and after including
// what it uses.  Each lane of V holds four groups: 12 bytes, 16 symbols.
//
// The contracts are those of Kernels::encode_groups and decode_groups (base64/kernels.h): whole
// blocks only, the progress reported, and no byte read or written outside
// the ranges given.

// Symbol values of four groups per lane: each group's 3 bytes s0 s1 s2 are
// spread to the 32-bit word s1 s0 s2 s1, whose low half holds s0:s1 (values
// a and b) and whose high half s1:s2 (values c and d); multiplies then move
// every value into a byte of its own, in the order a b c d.  `spread` picks
// the groups' bytes out of each lane (see spread_for).
TALVINE_TARGET inline V::Reg values_of_groups(V::Reg bytes, V::Reg spread) {
    const V::Reg words = V::shuffle(bytes, spread);
    // a sits at bits 10-15 of the low half, c at bits 6-11 of the high half;
    // the high half of a product by 2^6 or 2^10 shifts them down to bit 0.
    const V::Reg ac = V::mul_high_u16(words & V::splat32(0xFC00u | 0x0FC0u << 16), V::splat32(1u << 6 | 1u << 10 << 16));
    // b sits at bits 4-9 of the low half, d at bits 0-5 of the high half;
    // products by 2^4 and 2^8 lift them to bit 8.
    const V::Reg bd = V::mul_low_16(words & V::splat32(0x03F0u | 0x003Fu << 16), V::splat32(1u << 4 | 1u << 8 << 16));
    return ac | bd;
}

// The spread shuffle for lanes whose 12 bytes start `first_lane_at` bytes
// into the first lane and at the start of every other lane.
TALVINE_TARGET inline V::Reg spread_for(std::uint8_t first_lane_at) {
    constexpr x86::Lane kSpread = {1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10};
    x86::Lane first = kSpread;
    for (auto &i : first) i = static_cast<std::uint8_t>(i + first_lane_at);
    return V::lanes(first, kSpread);
}

// The symbol of each value: the value plus an offset that its class picks.
TALVINE_TARGET inline V::Reg symbols_of_values(V::Reg values) {
    using namespace lookups;
    const V::Reg saturated = V::sub_saturated_u8(values, V::splat8(kFirstSaturated));
    // The comparison gives -1 where v > 25, so subtracting it adds 1.
    const V::Reg classes = V::sub8(saturated, V::greater_s8(values, V::splat8(kLastOfFirstClass)));
    return V::add8(values, V::shuffle(V::lanes(kEncodeOffsets.table), classes));
}

// The symbols of the block at `at`, loaded from V::kLoadBack bytes before it.
TALVINE_TARGET inline V::Reg encode_block(const std::uint8_t *at, V::Reg spread) {
    return symbols_of_values(values_of_groups(V::load(at - V::kLoadBack), spread));
}

// A block is V::kBytes / 4 groups: kBlock bytes become V::kBytes symbols.
// After the first block every load starts V::kLoadBack bytes before its
// block, so that one unaligned load puts each lane's 12 bytes in place
// (the bytes before a block are input too); it reaches V::kLoadReach bytes
// from the block's start.  The first block is loaded lane by lane instead.
TALVINE_TARGET std::size_t encode_groups(const std::uint8_t *src, std::size_t n, std::uint8_t *dst) {
    constexpr std::size_t kBlock = V::kBytes / 4 * 3;
    constexpr std::size_t kReach = V::kBytes - V::kLoadBack;
    if (n < V::kLoad12Reach) return 0;
    V::store(dst, symbols_of_values(values_of_groups(V::load_12_per_lane(src), spread_for(0))));
    const V::Reg spread = spread_for(V::kLoadBack);
    std::size_t done = kBlock;
    dst += V::kBytes;
    // Two blocks a turn keep the shuffle and multiply units busy with
    // independent work; every load of the turn ends by kReach bytes past
    // its block's start, at most n.
    for (; n - done >= kBlock + kReach; done += 2 * kBlock, dst += 2 * V::kBytes) {
        const V::Reg s0 = encode_block(src + done, spread);
        const V::Reg s1 = encode_block(src + done + kBlock, spread);
        V::store(dst, s0);
        V::store(dst + V::kBytes, s1);
    }
    for (; n - done >= kReach; done += kBlock, dst += V::kBytes) V::store(dst, encode_block(src + done, spread));
    return done;
}

TALVINE_TARGET inline V::Reg high_nibbles_of(V::Reg text) { return V::shift_right16_by4(text) & V::splat8(0x0F); }

// One bit per byte of the block, set where the byte is no symbol.
TALVINE_TARGET inline std::uint32_t non_symbols(V::Reg text) {
    using namespace lookups;
    const V::Reg low = V::shuffle(V::lanes(kNonSymbol.low), text & V::splat8(0x0F));
    const V::Reg high = V::shuffle(V::lanes(kNonSymbol.high), high_nibbles_of(text));
    constexpr std::uint32_t kAllBytes = static_cast<std::uint32_t>((std::uint64_t{1} << V::kBytes) - 1);
    return ~V::top_bits(V::equal8(low & high, V::splat8(0))) & kAllBytes;
}

TALVINE_TARGET inline V::Reg values_of_symbols(V::Reg text) {
    using namespace lookups;
    // The comparison gives -1 for the lone symbol, moving it one entry down.
    const V::Reg at = V::add8(high_nibbles_of(text), V::equal8(text, V::splat8(kLoneSymbol)));
    return V::add8(text, V::shuffle(V::lanes(kDecodeOffsets.table), at));
}

// Four values a b c d per 32-bit word become the 24-bit number abcd (a the
// highest): first pairs, a * 2^6 + b (byte weights 2^6 and 1 in each 16-bit
// half), then pairs of pairs, ab * 2^12 + cd (half weights 2^12 and 1).  Its
// bytes stand in the word lowest first, so a shuffle reverses each group's
// three and moves the groups together.
TALVINE_TARGET inline V::Reg bytes_of_values(V::Reg values) {
    constexpr std::uint32_t kPairWeights = (1u << 6 | 1u << 8) * 0x00010001u;
    constexpr std::uint32_t kQuadWeights = 1u << 12 | 1u << 16;
    const V::Reg pairs = V::mul_add_u8s8(values, V::splat32(kPairWeights));
    const V::Reg words = V::mul_add_16(pairs, V::splat32(kQuadWeights));
    constexpr std::uint8_t kNone = 0x80;  // a shuffle index that gives zero
    constexpr x86::Lane kGather = {2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, kNone, kNone, kNone, kNone};
    return V::shuffle(words, V::lanes(kGather));
}

TALVINE_TARGET DecodeProgress decode_groups(const std::uint8_t *src, std::size_t n, std::uint8_t *dst) {
    DecodeProgress p{0, 0};
    // Each block is loaded and checked whole before its bytes are stored,
    // and the stores write exactly the 3/4 of its symbols that they decode
    // to, so dst at or before src works and nothing lands past the
    // reported end.  Blocks start anywhere: the loads are unaligned.
    while (n - p.read >= V::kBytes) {
        const V::Reg text = V::load(src + p.read);
        const std::uint32_t stray = non_symbols(text);
        const V::Reg bytes = bytes_of_values(values_of_symbols(text));
        if (stray == 0) {
            V::store_12_per_lane(dst + p.written, bytes);
            p.read += V::kBytes;
            p.written += V::kBytes / 4 * 3;
            continue;
        }
        // The whole groups before the first stray byte are kept; the stray
        // byte is stepped over when it stands where a group begins, and the
        // next block starts right after it.  Inside a group it stops the
        // kernel, and the scalar code goes on from there.
        const auto symbols = static_cast<std::size_t>(std::countr_zero(stray));
        if (symbols % 4 != 0) break;
        alignas(V::kBytes) std::uint8_t decoded[V::kBytes];
        V::store_12_per_lane(decoded, bytes);
        std::memcpy(dst + p.written, decoded, symbols / 4 * 3);
        p.read += symbols + 1;
        p.written += symbols / 4 * 3;
    }
    return p;
}
