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
    const V::Reg ac = V::mul_high_u16(words & V::pinned(V::splat32(0xFC00u | 0x0FC0u << 16)),
                                      V::pinned(V::splat32(1u << 6 | 1u << 10 << 16)));
    // b sits at bits 4-9 of the low half, d at bits 0-5 of the high half;
    // products by 2^4 and 2^8 lift them to bit 8.
    const V::Reg bd = V::mul_low_16(words & V::pinned(V::splat32(0x03F0u | 0x003Fu << 16)),
                                    V::pinned(V::splat32(1u << 4 | 1u << 8 << 16)));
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
    const V::Reg saturated = V::sub_saturated_u8(values, V::pinned(V::splat8(kFirstSaturated)));
    // The comparison gives -1 where v > 25, so subtracting it adds 1.
    const V::Reg classes = V::sub8(saturated, V::greater_s8(values, V::pinned(V::splat8(kLastOfFirstClass))));
    return V::add8(values, V::shuffle(V::lanes(kEncodeOffsets.table), classes));
}

// The symbols of the block at `at`, loaded from V::kLoadBack bytes before it.
TALVINE_TARGET inline V::Reg encode_block(const std::uint8_t *at, V::Reg spread) {
    return symbols_of_values(values_of_groups(V::load(at - V::kLoadBack), spread));
}

// The block that ends `over` bytes (0 to 2) before the end of the V::kBytes
// at `at`; that load starts at least 4 bytes before the block.
TALVINE_TARGET inline V::Reg encode_last_block(const std::uint8_t *at, std::size_t over) {
    const V::Reg lanes = V::lanes_of_last_block(V::load(at));
    const auto first = static_cast<std::uint8_t>(V::kLastBlockAt - over);
    return symbols_of_values(values_of_groups(lanes, V::add8(spread_for(0), V::splat8(first))));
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
    // independent work, where 16 registers hold them; with the 8 of 32-bit
    // code they would spill.  Every load of the turn ends by kReach bytes
    // past its block's start, at most n.
    constexpr std::size_t kPerTurn = sizeof(void *) == 8 ? 2 : 1;
    for (; n - done >= (kPerTurn - 1) * kBlock + kReach; done += kPerTurn * kBlock, dst += kPerTurn * V::kBytes) {
        V::Reg s[kPerTurn];
        for (std::size_t b = 0; b < kPerTurn; ++b) s[b] = encode_block(src + done + b * kBlock, spread);
        for (std::size_t b = 0; b < kPerTurn; ++b) V::store(dst + b * V::kBytes, s[b]);
    }
    for (; n - done >= kReach; done += kBlock, dst += V::kBytes) V::store(dst, encode_block(src + done, spread));
    // The groups left, fewer than a block's and more than none, are encoded
    // again with the block that ends at the last whole group, loaded so that
    // its load ends at n; it writes the same symbols as before where it
    // overlaps the blocks done.
    const std::size_t whole = n / 3 * 3;
    if (whole == done || n < V::kBytes) return done;
    if (whole - done > kBlock) {
        // More than a block is left (n - done < kReach, so whole - done
        // exceeds kBlock by at most 3): the next block is loaded so that its
        // load ends where the block does.
        V::store(dst, encode_last_block(src + done + kBlock - V::kBytes, 0));
        done += kBlock;
        dst += V::kBytes;
    }
    const std::size_t from = whole - kBlock;
    V::store(dst - (done - from) / 3 * 4, encode_last_block(src + n - V::kBytes, n - whole));
    return whole;
}

// Lines: each block's symbols go straight to their place in the text.  An
// LF due inside a block's window (its symbols and the LF, V::kBytes + 1
// bytes) at position j is placed in the register: the symbols before j,
// the LF at j, the symbols after it moved up a byte; the last symbol, moved
// out, is stored on its own.  A width of at least V::kBytes puts at most one LF
// in a window; smaller widths are left to the driver.
TALVINE_TARGET std::size_t encode_lines(const std::uint8_t *src, std::size_t n, std::uint8_t *dst, std::size_t width) {
    constexpr std::size_t kBlock = V::kBytes / 4 * 3;
    constexpr std::size_t kReach = V::kBytes - V::kLoadBack;
    if (width < V::kBytes || n < V::kLoad12Reach) return 0;
    constexpr x86::Lane kRamp = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    constexpr x86::Lane kRampHigh = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    const V::Reg ramp = V::lanes(kRamp, kRampHigh);
    const V::Reg spread = spread_for(V::kLoadBack);
    // `due`: the symbols before the next LF, from the window's first one.
    std::size_t due = width;
    std::uint8_t *out = dst;
    V::Reg symbols = symbols_of_values(values_of_groups(V::load_12_per_lane(src), spread_for(0)));
    // Each block's loads end kReach bytes past its start, at most n; every
    // byte a window's stores write is a symbol of its block or its LF, all
    // part of the text.
    for (std::size_t done = kBlock;; done += kBlock) {
        if (due < V::kBytes) {
            const V::Reg at = V::splat8(static_cast<std::uint8_t>(due));
            const V::Reg moved = V::select(V::greater_s8(at, ramp), symbols, V::shift_up_one(symbols));
            V::store(out, V::select(V::equal8(ramp, at), V::pinned(V::splat8('\n')), moved));
            out[V::kBytes] = V::last_byte(symbols);
            out += V::kBytes + 1;
            due += width - V::kBytes;
        } else {
            V::store(out, symbols);
            out += V::kBytes;
            due -= V::kBytes;
        }
        if (n - done < kReach) return done;
        symbols = encode_block(src + done, spread);
    }
}

// The values of symbols, from their high nibbles.
TALVINE_TARGET inline V::Reg values_of_symbols(V::Reg text, V::Reg high) {
    using namespace lookups;
    // The comparison gives -1 for the lone symbol, moving it one entry down.
    const V::Reg at = V::add8(high, V::equal8(text, V::splat8(kLoneSymbol)));
    return V::add8(text, V::shuffle(V::lanes(kDecodeOffsets.table), at));
}

TALVINE_TARGET inline V::Reg high_nibbles_of(V::Reg text) { return V::shift_right16_by4(text) & V::splat8(0x0F); }

TALVINE_TARGET inline V::Reg values_of_symbols(V::Reg text) { return values_of_symbols(text, high_nibbles_of(text)); }

// Non-zero in every byte of `text` that is no symbol (the zero byte among them).
TALVINE_TARGET inline V::Reg strays_of(V::Reg text) {
    using namespace lookups;
    return V::shuffle(V::lanes(kNonSymbol.low), text & V::splat8(0x0F)) &
           V::shuffle(V::lanes(kNonSymbol.high), high_nibbles_of(text));
}

// One bit per byte, set where `stray` is non-zero.
TALVINE_TARGET inline std::uint64_t bits_of(V::Reg stray) {
    constexpr std::uint32_t kAllBytes = static_cast<std::uint32_t>((std::uint64_t{1} << V::kBytes) - 1);
    return ~V::top_bits(V::equal8(stray, V::splat8(0))) & kAllBytes;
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

// The decoder classifies the text kRun bytes a turn and always moves on by
// kRun, so no load's address depends on what the text holds.  A run of
// symbols only is decoded where it stands; any other run has its symbols
// packed into `held` first, from which whole registers of symbols are
// decoded a turn later, once the stores that packed them have settled.
constexpr std::size_t kRun = 64;
constexpr std::size_t kRegsPerRun = kRun / V::kBytes;
constexpr std::uintptr_t kPage = 4096;  // the smallest page size of every x86 system

TALVINE_TARGET TALVINE_READS_AHEAD inline std::uint64_t zeros_of_run(const std::uint8_t *run) {
    std::uint64_t zeros = 0;
    for (std::size_t r = 0; r < kRegsPerRun; ++r) {
        const V::Reg block = V::load_aligned_ahead(run + r * V::kBytes);
        zeros |= std::uint64_t{V::top_bits(V::equal8(block, V::splat8(0)))} << (r * V::kBytes);
    }
    return zeros;
}

TALVINE_TARGET TALVINE_READS_AHEAD inline bool run_has_zero(const std::uint8_t *run) {
    V::Reg zeros = V::splat8(0);
    for (std::size_t r = 0; r < kRegsPerRun; ++r) zeros = zeros | V::equal8(V::load_ahead(run + r * V::kBytes), V::splat8(0));
    return !V::all_zero(zeros);
}

// Whether a run from `at` may be read: it may when it lies in one page,
// which holds `at` and so a byte of the text, or else when no zero byte
// stands between `at` and the end of its page, so that the text goes on
// into the next page.  The page's last kRun bytes are read as aligned
// blocks, which never leave the page.
TALVINE_TARGET TALVINE_READS_AHEAD inline bool run_may_be_read(const std::uint8_t *at) {
    const auto a = reinterpret_cast<std::uintptr_t>(at);
    if ((a & (kPage - 1)) <= kPage - kRun) return true;
    const std::uintptr_t tail = (a | (kPage - 1)) + 1 - kRun;
    return (zeros_of_run(reinterpret_cast<const std::uint8_t *>(tail)) >> (a - tail)) == 0;
}

// Packs the symbols of the 16 bytes at `from`, whose non-symbols are the set
// bits of `stray`, to `to`; returns how many there are.  It writes 16 bytes
// from `to` on, the symbols first.
TALVINE_TARGET inline std::size_t pack_symbols(const std::uint8_t *from, std::uint32_t stray, std::uint8_t *to) {
    using namespace lookups;
    using S = x86::Ssse3;
    if ((stray & 0xFFFF) == 0) {
        S::store(to, S::load(from));
        return 16;
    }
    const std::uint32_t low = stray & 0xFF;
    const std::uint32_t high = stray >> 8 & 0xFF;
    const S::Reg order = S::unpack_low64(S::load_low64(kPack[low].data()), S::load_low64(kPackHigh[high].data()));
    const S::Reg kept = S::shuffle(S::load(from), order);
    S::store_low64(to, kept);
    S::store_high64(to + kKept[low], kept);
    return kKept[low] + kKept[high];
}

TALVINE_TARGET TALVINE_READS_AHEAD DecodeProgress decode_text(const std::uint8_t *text, std::uint8_t *dst) {
    DecodeProgress p{0, 0};
    // Packed symbols live in held[taken, packed); those before `settled`
    // were packed a turn ago or earlier and may be decoded.  At the start of
    // a turn taken < kRewind (past it the rest moves to the front) and
    // fewer than V::kBytes + kRun symbols are held, so packed < kRewind +
    // 2 kRun; the turn's packs write below packed + kRun + 16 (each writes
    // 16 bytes from where its symbols go), and its loads from held end
    // within V::kBytes of the new `packed`: kRewind + 4 kRun bytes suffice.
    constexpr std::size_t kRewind = 1024;
    alignas(32) std::uint8_t held[kRewind + 4 * kRun];
    std::size_t taken = 0;
    std::size_t settled = 0;
    std::size_t packed = 0;
    // Every load of a turn lies in the run at text + p.read, which
    // run_may_be_read allows.  The stores of a turn write the bytes of
    // symbols already read, 3/4 of their number, so in place they stay
    // behind the text still to be read.
    while (run_may_be_read(text + p.read)) {
        const std::uint8_t *run = text + p.read;
        // The values are worked out again from the text once the run is
        // known to be clean: with the 8 registers of 32-bit code, keeping
        // them would spill.
        V::Reg stray = strays_of(V::load_ahead(run));
        for (std::size_t r = 1; r < kRegsPerRun; ++r) stray = stray | strays_of(V::load_ahead(run + r * V::kBytes));
        if (V::all_zero(stray) && packed == taken) [[likely]] {
            // Each register's bytes are stored with a full register, whose
            // tail the next register's bytes overwrite; the last one's
            // store is exact, so nothing lands past its bytes.
            std::uint8_t *out = dst + p.written;
            for (std::size_t r = 0; r + 1 < kRegsPerRun; ++r, out += V::kBytes / 4 * 3)
                V::store_12_per_lane_and_more(out, bytes_of_values(values_of_symbols(V::load_ahead(run + r * V::kBytes))));
            V::store_12_per_lane(out, bytes_of_values(values_of_symbols(V::load_ahead(run + kRun - V::kBytes))));
            p.read += kRun;
            p.written += kRun / 4 * 3;
            continue;
        }
        std::uint64_t strays = 0;
        for (std::size_t r = 0; r < kRegsPerRun; ++r)
            strays |= bits_of(strays_of(V::load_ahead(run + r * V::kBytes))) << (r * V::kBytes);
        // The end of the text is left to the scalar code.
        if (run_has_zero(run)) break;
        for (std::size_t q = 0; q < kRun; q += 16)
            packed += pack_symbols(run + q, static_cast<std::uint32_t>(strays >> q), held + packed);
        for (; settled - taken >= V::kBytes; taken += V::kBytes, p.written += V::kBytes / 4 * 3)
            V::store_12_per_lane(dst + p.written, bytes_of_values(values_of_symbols(V::load(held + taken))));
        settled = packed;
        if (taken >= kRewind) {
            for (std::size_t k = 0; k < packed - taken; k += V::kBytes) V::store(held + k, V::load(held + taken + k));
            settled -= taken;
            packed -= taken;
            taken = 0;
        }
        p.read += kRun;
    }
    for (; packed - taken >= V::kBytes; taken += V::kBytes, p.written += V::kBytes / 4 * 3)
        V::store_12_per_lane(dst + p.written, bytes_of_values(values_of_symbols(V::load(held + taken))));
    // The held symbols go back to the text: `read` moves back to the first
    // of them, over the bytes that stand between them.
    for (std::size_t back = packed - taken; back != 0;) back -= is_symbol(text[--p.read]);
    return p;
}
