// The SIMD quoted-printable block decoder, for any register width.
//
// Not a normal header: kernels.cpp includes it once per instruction set,
// inside that set's namespace, after defining TALVINE_TARGET and the alias V
// and after including what it uses.  The contract is that of
// Kernels::decode_blocks (qp/kernels.h).
//
// Every "=" begins a step of its own: what a step consumes after its "="
// is two hexadecimal digits or an LF, never another "=", and a malformed
// "=" consumes only itself.  So the "="s of a block are all classified at
// once from the block and the two bytes after it, with no step waiting for
// the one before.  An escape leaves its value where its "=" stood and drops
// its two digits; a soft line break drops its "=" and the LF.  The kept
// bytes are then packed together piece by piece and stored.  Blocks follow
// at a fixed stride, and the bytes that the last steps of a block consume
// from the next one are carried over as a mask, so no load waits for the
// result of the block before it.

// What each byte is, one byte per byte: a hexadecimal digit has bit 7 set
// and its value in bits 0-3; an LF gives exactly kLf; every other byte some
// value with bit 7 clear other than kLf.  kLf is the nibble mask itself, so
// that the two share a register.
//
// Two nibble lookups are ANDed and a third, by the high nibble, is added.
// The low nibble's entry holds the nibble (the value of a digit 0-9), with
// bit 7 where a digit may have that nibble and bit 5 where a letter (A-F,
// a-f: 1-6) may; only the LF's nibble A has the entry F.  The high nibble's
// entry keeps bit 7 and the nibble for 0x3_, bit 5 and the nibble for 0x4_
// and 0x6_, the nibble alone for the LF's 0x0_, and nothing for the rest.
// The addition then turns a letter's 0x20 | n into 0x80 | (n + 9), its value
// (n + 9 <= 15 does not carry), and leaves the other bytes of 0x4_ and 0x6_
// within 0x69..0x78; it moves 0x3_ up by 0x10, so that ':' leaves kLf and
// the digits keep bit 7 and their value.  The lookup by the byte itself
// gives zero from 0x80 on, where the shuffle index has its top bit set.
constexpr std::uint8_t kLf = 0x0F;

TALVINE_TARGET inline V::Reg classes_of(V::Reg text, V::Reg nibble) {
    constexpr x86::Lane kByLow = {0x80, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0x87,
                                  0x88, 0x89, kLf,  0x0B, 0x0C, 0x0D, 0x0E, 0x0E};
    constexpr x86::Lane kByHigh = {0x0F, 0, 0, 0x8F, 0x2F, 0, 0x2F, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    constexpr x86::Lane kAdded = {0, 0, 0, 0x10, 0x69, 0, 0x69, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const V::Reg high = V::shift_right16_by4(text) & nibble;
    const V::Reg both = V::shuffle(V::lanes(kByLow), text) & V::shuffle(V::lanes(kByHigh), high);
    return V::add8(both, V::shuffle(V::lanes(kAdded), high));
}

// The kept bytes of the first k pieces of a block.  AVX2 comes with a bit
// count instruction; SSSE3 may not, and adds the pieces' counts up.
[[gnu::always_inline]] TALVINE_TARGET inline std::size_t bit_count(std::uint32_t w) {
    return static_cast<std::size_t>(__builtin_popcount(w));
}

[[gnu::always_inline]] TALVINE_TARGET inline std::size_t kept_before(std::uint32_t kept, std::size_t k) {
    if (k == 0) return 0;
    if constexpr (kHasBitCount) {
        // In forms that take no mask of their own: the low byte and the
        // low half by zero extension, three bytes moved up past the top
        // one, which keeps no count of the top byte live until the stores.
        if (k == 1) return bit_count(static_cast<std::uint8_t>(kept));
        if (k == 2) return bit_count(static_cast<std::uint16_t>(kept));
        if (k == 3) return bit_count(kept << 8);
        return bit_count(kept);
    } else {
        std::size_t count = 0;
        for (std::size_t p = 0; p < k; ++p) count += static_cast<std::size_t>(packing::kTables.kept[kept >> (8 * p) & 0xFF]);
        return count;
    }
}

// A block decoded but not yet stored: its bytes, the decoded ones where
// their steps begin, and the mask of those that are kept.
struct Decoded {
    V::Reg bytes;
    std::uint32_t kept;
};

// Decodes the block at `at`, whose classes and those of the block after it
// are given.  `carry` holds the bytes of this block that the block before
// consumed, and receives those of the next block that this one consumes.
// Inlined, so that carry stays in a register.
[[gnu::always_inline]] TALVINE_TARGET inline Decoded decode_block(const std::uint8_t *at, V::Reg classes,
                                                                  V::Reg next_classes, V::Reg nibble,
                                                                  std::uint32_t &carry) {
    const std::uint32_t carry_in = carry;
    const V::Reg text = V::load(at);
    const V::Reg first = V::bytes_from<1>(classes, next_classes);   // of the byte after each
    const V::Reg second = V::bytes_from<2>(classes, next_classes);  // of the one after that
    const V::Reg eq = V::equal8(text, V::splat8('='));
    const V::Reg escape = eq & first & second;  // bit 7: "=" and two digits
    const V::Reg soft = eq & V::equal8(first, nibble);
    // Both digits' values sit in bits 0-3, so the 16-bit shift moves the
    // first one up without touching the byte beside it.
    const V::Reg value = V::shift_left16_by4(first & nibble) | (second & nibble);
    const V::Reg decoded = V::blend_by_top_bit(escape, value, text);

    // Mark the first byte that each step drops: an escape's first digit, a
    // soft line break's "=".  Each step drops that byte and the next.  The
    // byte after a mark (a second digit, or the LF) is neither an "=" nor a
    // first digit, so no two marks are adjacent, the 2-byte runs do not
    // overlap and the sums below carry nothing.  What falls past the block
    // (at most its next two bytes) is the next block's carry.
    constexpr std::uint32_t kAll = static_cast<std::uint32_t>((std::uint64_t{1} << V::kBytes) - 1);
    const std::uint32_t escapes = V::top_bits(escape);
    std::uint32_t dropped;
    if constexpr (V::kBytes + 2 <= 8 * sizeof(std::size_t)) {
        const std::size_t marks = V::top_bits(soft) + 2 * std::size_t{escapes};
        const std::size_t runs = marks + 2 * marks;
        dropped = static_cast<std::uint32_t>(runs);
        carry = static_cast<std::uint32_t>(runs >> V::kBytes);
    } else {
        // 32-bit code with 32-byte blocks: the marks past the block (that of
        // an escape at its last byte) and the runs past it are added apart.
        constexpr std::uint32_t kLast = V::kBytes - 1;
        const std::uint32_t marks = V::top_bits(soft) + 2 * escapes;
        dropped = marks + 2 * marks;
        carry = marks >> kLast | (escapes >> kLast) * 3;
    }
    return {decoded, ~(dropped | carry_in) & kAll};
}

// Stores the kept bytes of a decoded block at `out`, packed together, and
// moves `out` past them.  Inlined, so that out stays in a register.
[[gnu::always_inline]] TALVINE_TARGET inline void store_block(const Decoded &block, std::uint8_t *&out) {
    const std::uint32_t kept = block.kept;
    using packing::kTables;
    const std::uint8_t *index[V::kPieces];
    std::uint8_t *to[V::kPieces];
    // Unrolled, so that the addresses stay in registers.
#pragma GCC unroll 4
    for (std::size_t k = 0; k < V::kPieces; ++k) {
        const std::size_t mask = kept >> (8 * k) & 0xFF;
        index[k] = k % 2 == 0 ? kTables.low[mask] : kTables.high[mask];
    }
    const V::Reg packed = V::shuffle(block.bytes, V::load_pieces(index));
    // Each piece goes after the kept bytes of the pieces before it.  With
    // a bit count these offsets depend on `kept` alone, and no count of a
    // piece stays live until the stores, which 32-bit code would spill.
#pragma GCC unroll 4
    for (std::size_t k = 0; k < V::kPieces; ++k) to[k] = out + kept_before(kept, k);
    V::store_pieces(to, packed);
    out += kept_before(kept, V::kPieces);
}

// Whether a turn stores the oldest block held before it decodes its own
// block.  In 32-bit code the stores' scratch registers are then free again
// before the decoding needs its own, so that the text's pointer and the
// next classes stay in registers instead of on the stack; 64-bit code has
// the registers for both at once and measured slower storing first.
constexpr bool kStoreFirst = sizeof(void *) == 4;

// How many turns a block waits between being decoded and being stored.
// A block's stores wait on a long chain (its masks, then the table loads
// that their bytes index, then the shuffle), and while they wait the
// out-of-order core cannot run far enough ahead to decode the next blocks;
// held back two turns, they meet results that are ready.  Stored at the
// start of a turn, a block waits one turn more: in 32-bit code three turns
// measured 1-2% faster than two, and one 8% slower.
constexpr std::size_t kLag = kStoreFirst ? 3 : 2;

// How many blocks before the one that a turn decodes it classifies the
// text.  Classified in the turn that needs them, the next block's classes
// begin each turn's longest chain (load, classes, masks, table loads,
// stores); on AVX2 in 64-bit code, classified a turn earlier, they are
// ready when it begins (4-5% less time at 64 KiB; three blocks ahead
// measured slower again).  SSSE3 measured no faster for it and slower on
// short texts, and 32-bit code, whose eight registers then hold one more
// block of classes and which stores first, no faster.
constexpr std::size_t kClassesAhead = V::kBytes == 32 && !kStoreFirst ? 2 : 1;

TALVINE_TARGET Progress decode_blocks(const std::uint8_t *text, std::size_t n, std::uint8_t *dst) {
    if (n < 2 * V::kBytes) return {0, 0};
    std::uint8_t *out = dst;
    std::uint32_t carry = 0;
    // A block is decoded with the classes of the one after it, which a turn
    // of the loop takes kClassesAhead blocks before: all of them lie before
    // n.  A block's pieces are stored after its loads and those of the
    // block after it, at or before its own bytes (the output never runs
    // ahead of the text), so before the next block but one, which
    // kStoreFirst may load after them; the last piece may leave scratch
    // after the bytes counted, up to kScratch of them.  Only the classes
    // are carried from one turn to the next: the block itself is loaded
    // again, which costs less than keeping it in one of the eight registers
    // of 32-bit code.
    const V::Reg nibble = V::splat8(kLf);  // also the mask of a nibble
    // The classes of the block decoded next and of those after it; there
    // are two blocks before n at least.  The last is set at the top of each
    // turn; zero until then, so that a text whose loop never turns moves no
    // unset register along.
    V::Reg classes[kClassesAhead + 1] = {};
#pragma GCC unroll 4
    for (std::size_t a = 0; a < kClassesAhead; ++a) classes[a] = classes_of(V::load(text + a * V::kBytes), nibble);
    // The blocks decoded and not yet stored, oldest first, behind kLag
    // blocks that keep nothing: those store their scratch at dst, over
    // bytes of the text already loaded, before any block that keeps bytes.
    Decoded held[kLag + 1];
#pragma GCC unroll 4
    for (std::size_t h = 0; h < kLag; ++h) held[h] = {V::splat8(0), 0};
    // Decodes the block at j, stores the oldest one held (first where
    // store_first), and moves the classes on.
    const auto turn = [&](std::size_t j, bool store_first) TALVINE_TARGET {
        if (store_first) store_block(held[0], out);
        held[kLag] = decode_block(text + j, classes[0], classes[1], nibble, carry);
        if (!store_first) store_block(held[0], out);
#pragma GCC unroll 4
        for (std::size_t h = 0; h < kLag; ++h) held[h] = held[h + 1];
#pragma GCC unroll 4
        for (std::size_t a = 0; a < kClassesAhead; ++a) classes[a] = classes[a + 1];
    };
    std::size_t j = 0;
    // The first turn stores a block that keeps nothing, whose scratch lands
    // at dst, over the text of the block it decodes: it decodes first.  The
    // classes it needs lie before n, two blocks at least.
    static_assert(!kStoreFirst || kClassesAhead == 1);
    if constexpr (kStoreFirst) {
        classes[1] = classes_of(V::load(text + V::kBytes), nibble);
        turn(0, false);
        j = V::kBytes;
    }
    // Two blocks a turn where there are registers for them.
#if defined(__x86_64__)
#pragma GCC unroll 2
#endif
    for (; n - j >= (kClassesAhead + 1) * V::kBytes; j += V::kBytes) {
        classes[kClassesAhead] = classes_of(V::load(text + j + kClassesAhead * V::kBytes), nibble);
        turn(j, kStoreFirst);
    }
    // Classes taken two blocks ahead are ready for one block more: it is
    // decoded too where the block after it lies before n, so that no more
    // is left to the scalar scan than with classes taken a block ahead.
    if (kClassesAhead == 2 && n - j >= 2 * V::kBytes) {
        turn(j, kStoreFirst);
        j += V::kBytes;
    }
#pragma GCC unroll 4
    for (std::size_t h = 0; h < kLag; ++h) store_block(held[h], out);
    // The last step may have consumed the first byte of the next block, or
    // its first two: carry is 0, 1 or 3.
    return {j + (carry & 1) + (carry >> 1), static_cast<std::size_t>(out - dst)};
}
