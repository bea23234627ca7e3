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
// value with bit 7 clear other than kLf.
//
// Two nibble lookups are ANDed: the low nibble's entry holds the nibble as
// a digit's value with bit 7 where a digit (0-9) may have it and bit 5
// where a letter (A-F, a-f: 1-6) may; the high nibble's entry keeps bit 7
// for 0x3_, bit 5 for 0x4_ and 0x6_, and bit 6 for the LF's 0x0_.  Adding
// 0x69 for 0x4_ and 0x6_ then turns a letter's 0x20 | n into 0x80 | (n + 9),
// its value (n + 9 <= 15 does not carry), and leaves the other bytes there
// within 0x69..0x78.  The lookup by the byte itself gives zero from 0x80 on,
// where the shuffle index has its top bit set.
constexpr std::uint8_t kLf = 0x40;

TALVINE_TARGET inline V::Reg classes_of(V::Reg text) {
    constexpr x86::Lane kByLow = {0x80, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0x87,
                                  0x88, 0x89, 0x0A | kLf, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
    constexpr x86::Lane kByHigh = {kLf, 0, 0, 0x8F, 0x2F, 0, 0x2F, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    constexpr x86::Lane kLetterValues = {0, 0, 0, 0, 0x69, 0, 0x69, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const V::Reg high = V::shift_right16_by4(text) & V::splat8(0x0F);
    const V::Reg both = V::shuffle(V::lanes(kByLow), text) & V::shuffle(V::lanes(kByHigh), high);
    return V::add8(both, V::shuffle(V::lanes(kLetterValues), high));
}

// Decodes the block `text`, whose classes and those of the block after it
// are given, into `out`, and moves `out` past what it wrote.  `carry` holds
// the bytes of this block that the block before consumed, and receives
// those of the next block that this one consumes.
TALVINE_TARGET inline void decode_block(V::Reg text, V::Reg classes, V::Reg next_classes, std::uint8_t *&out,
                                        std::uint64_t &carry) {
    const V::Reg first = V::bytes_from<1>(classes, next_classes);   // of the byte after each
    const V::Reg second = V::bytes_from<2>(classes, next_classes);  // of the one after that
    const V::Reg eq = V::equal8(text, V::splat8('='));
    const V::Reg escape = eq & first & second;  // bit 7: "=" and two digits
    const V::Reg soft = eq & V::equal8(first, V::splat8(kLf));
    // Both digits' values sit in bits 0-3, so the 16-bit shift moves the
    // first one up without touching the byte beside it.
    const V::Reg value = V::shift_left16_by4(first & V::splat8(0x0F)) | (second & V::splat8(0x0F));
    const V::Reg decoded = V::blend_by_top_bit(escape, value, text);

    // Mark the first byte that each step drops: an escape's first digit, a
    // soft line break's "=".  Each step drops that byte and the next.  The
    // byte after a mark (a second digit, or the LF) is neither an "=" nor a
    // first digit, so no two marks are adjacent, the 2-byte runs do not
    // overlap, and the sums below carry nothing.
    const std::uint64_t marks = std::uint64_t{V::top_bits(soft)} + 2 * std::uint64_t{V::top_bits(escape)};
    const std::uint64_t dropped = marks + 2 * marks;
    constexpr std::uint64_t kAll = (std::uint64_t{1} << V::kBytes) - 1;
    const std::uint64_t kept = ~(dropped | carry) & kAll;
    carry = dropped >> V::kBytes;

    using packing::kTables;
    const std::uint8_t *index[V::kPieces];
    std::uint8_t *to[V::kPieces];
    std::size_t at = 0;
    // Unrolled, so that the addresses stay in registers.
#pragma GCC unroll 4
    for (std::size_t k = 0; k < V::kPieces; ++k) {
        const std::size_t mask = kept >> (8 * k) & 0xFF;
        index[k] = k % 2 == 0 ? kTables.low[mask] : kTables.high[mask];
        to[k] = out + at;
        at += kTables.kept[mask];
    }
    V::store_pieces(to, V::shuffle(decoded, V::load_pieces(index)));
    out += at;
}

TALVINE_TARGET Progress decode_blocks(const std::uint8_t *text, std::size_t n, std::uint8_t *dst) {
    if (n < 2 * V::kBytes) return {0, 0};
    std::uint8_t *out = dst;
    std::uint64_t carry = 0;
    V::Reg block = V::load(text);
    V::Reg classes = classes_of(block);
    // Each turn decodes the block at j with the classes of the one after it,
    // so both blocks lie before n.  Its pieces are stored at or before the
    // block's own bytes (the output never runs ahead of the text), after
    // the next block has been loaded; the last piece may leave scratch
    // after the bytes counted, up to kScratch of them.
    std::size_t j = 0;
    for (; n - j >= 3 * V::kBytes; j += 2 * V::kBytes) {
        const V::Reg second = V::load(text + j + V::kBytes);
        const V::Reg second_classes = classes_of(second);
        const V::Reg third = V::load(text + j + 2 * V::kBytes);
        const V::Reg third_classes = classes_of(third);
        decode_block(block, classes, second_classes, out, carry);
        decode_block(second, second_classes, third_classes, out, carry);
        block = third;
        classes = third_classes;
    }
    for (; n - j >= 2 * V::kBytes; j += V::kBytes) {
        const V::Reg next = V::load(text + j + V::kBytes);
        const V::Reg next_classes = classes_of(next);
        decode_block(block, classes, next_classes, out, carry);
        block = next;
        classes = next_classes;
    }
    // The last step may have consumed the first byte of the next block, or
    // its first two: carry is 0, 1 or 3.
    return {j + (carry & 1) + (carry >> 1), static_cast<std::size_t>(out - dst)};
}
