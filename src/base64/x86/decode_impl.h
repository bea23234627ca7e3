// The SIMD Base64 decoder's kernels, written once for any register width.
//
// Not a normal header: kernels.cpp includes it once per instruction set,
// inside that set's namespace, after defining TALVINE_TARGET (the target
// attribute), TALVINE_READS_AHEAD and the alias V (x86::Ssse3 or
// x86::Avx2), and after including what it uses.  Each lane of V holds four
// groups: 16 symbols, 12 bytes.
//
// The contract is that of Kernels::decode_text (base64/kernels.h): the
// progress reported, and no byte read outside the text's pages nor written
// outside the range given.

// The constants of decoding, each as its register holds it.  Four values
// a b c d per 32-bit word become the 24-bit number abcd (a the highest):
// first pairs, a * 2^6 + b (byte weights 2^6 and 1 in each 16-bit half),
// then pairs of pairs, ab * 2^12 + cd (half weights 2^12 and 1).  Its bytes
// stand in the word lowest first, so a shuffle reverses each group's three
// and moves the groups together.
struct DecodingConstants {
    enum Which {
        kNibble, kOffsets, kLow, kHigh, kPairWeights, kQuadWeights, kGather,
        kGatherFirstOfTwo, kGatherSecondOfTwo, kCount
    };
    using Register = std::array<std::uint8_t, V::kBytes>;

    // W is V, a parameter only so that code for registers of one lane,
    // which store no fours, never looks for the order of their words.
    template <typename W = V>
    static constexpr std::array<Register, kCount> all() {
        using namespace lookups;
        constexpr std::uint32_t kPairWeightsEach = (1u << 6 | 1u << 8) * 0x00010001u;
        constexpr std::uint32_t kQuadWeightsEach = 1u << 12 | 1u << 16;
        constexpr std::uint8_t kNone = 0x80;  // a shuffle index that gives zero
        constexpr x86::Lane kGatherLane = {2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, kNone, kNone, kNone, kNone};
        std::array<Register, kCount> c{};
        for (std::size_t i = 0; i < V::kBytes; ++i) {
            const std::size_t shift = i % 4 * 8;
            c[kNibble][i] = 0x0F;
            c[kOffsets][i] = kDecodeTables.offsets[i % 16];
            c[kLow][i] = kDecodeTables.low[i % 16];
            c[kHigh][i] = kDecodeTables.high[i % 16];
            c[kPairWeights][i] = static_cast<std::uint8_t>(kPairWeightsEach >> shift);
            c[kQuadWeights][i] = static_cast<std::uint8_t>(kQuadWeightsEach >> shift);
            c[kGather][i] = kGatherLane[i % 16];
        }
        // The same bytes, their words placed as store_12_per_lane_of_four
        // takes them: word w of the useful ones moves from 4 (w % 3) in its
        // lane to kWordsOfFourAt.  Only registers of two lanes store fours.
        if constexpr (W::kBytes == 32) {
            for (std::size_t order = 0; order < 2; ++order) {
                Register &g = c[order == 0 ? kGatherFirstOfTwo : kGatherSecondOfTwo];
                g.fill(kNone);
                for (std::size_t w = 0; w < W::kWordsOfFourAt[order].size(); ++w)
                    for (std::size_t b = 0; b < 4; ++b)
                        g[W::kWordsOfFourAt[order][w] * 4 + b] = kGatherLane[w % 3 * 4 + b];
            }
        }
        return c;
    }
};

// In 64-bit code the constants are loaded once per call and, for the
// loops, pinned: without that, GCC builds some of them anew inside the
// loops, a broadcast each, where the decoder's loops need most of the 16
// registers.  Texts too short for those loops leave them unpinned
// (make<false>): pinned, they were also stored to the stack, 7 stores that
// cost a call of 64 bytes an eighth of its time with AVX2 and a quarter
// with SSSE3.  In 32-bit code each is loaded where it is used, which GCC
// turns into operands read from memory; held in variables, the 8
// registers would have them copied about on the stack.
struct Decoding : DecodingConstants {
    alignas(32) static constexpr std::array<Register, kCount> kConstants = all();
    static constexpr bool kKept = sizeof(void *) == 8;
    // The two gathers of decode_fours are read where they are used, as
    // operands, in 64-bit code too: kept, they leave the other loops too
    // few registers.
    static constexpr int kKeptCount = kGatherFirstOfTwo;
    V::Reg kept[kKept ? kKeptCount : 1];

    TALVINE_TARGET static V::Reg build(Which which) { return V::load(kConstants[which].data()); }

    template <bool kPinned = true>
    TALVINE_TARGET static Decoding make() {
        Decoding d{};
        if constexpr (kKept) {
            for (int w = 0; w < kKeptCount; ++w) d.kept[w] = build(static_cast<Which>(w));
            if constexpr (kPinned)
                asm("" : "+x"(d.kept[0]), "+x"(d.kept[1]), "+x"(d.kept[2]), "+x"(d.kept[3]), "+x"(d.kept[4]),
                    "+x"(d.kept[5]), "+x"(d.kept[6]));
        }
        return d;
    }

    TALVINE_TARGET V::Reg get(Which which) const {
        if constexpr (kKept)
            if (which < kKeptCount) return kept[which];
        return build(which);
    }

    TALVINE_TARGET V::Reg high_nibbles_of(V::Reg text) const { return V::shift_right16_by4(text) & get(kNibble); }

    // The class bits of each byte of `text` (see lookups::DecodeTables):
    // zero in every byte that is no symbol (the zero byte among them), one
    // bit in the others.  The shuffle takes the low nibble from the byte as
    // it stands.
    TALVINE_TARGET V::Reg marks_of(V::Reg text, V::Reg high_nibbles) const {
        return V::shuffle(get(kLow), text) & V::shuffle(get(kHigh), high_nibbles);
    }

    // The values of symbols, from their high nibbles and their class bits.
    TALVINE_TARGET V::Reg values_of_symbols(V::Reg text, V::Reg high_nibbles, V::Reg marks) const {
        return V::add8(text, V::shuffle(get(kOffsets), V::add8(high_nibbles, marks)));
    }

    TALVINE_TARGET V::Reg marks_of(V::Reg text) const { return marks_of(text, high_nibbles_of(text)); }

    TALVINE_TARGET V::Reg bytes_of_values(V::Reg values, Which gather = kGather) const {
        return V::shuffle(V::mul_add_16(V::mul_add_u8s8(values, get(kPairWeights)), get(kQuadWeights)), get(gather));
    }
};

// One bit per byte, set where `marks` is zero: the bytes that are no symbol.
TALVINE_TARGET inline std::uint64_t bits_of_strays(V::Reg marks) { return V::top_bits(V::equal8(marks, V::splat8(0))); }

// Whether every byte that `marks` stands for is a symbol; the marks of
// several registers go together as their least.
TALVINE_TARGET inline bool all_symbols(V::Reg marks) { return bits_of_strays(marks) == 0; }

// A register of text classified once: the values its symbols stand for and
// the marks of its symbols, both from the same high nibbles.
struct Classified {
    V::Reg values;
    V::Reg marks;
};

TALVINE_TARGET inline Classified classify(const Decoding &k, V::Reg text) {
    const V::Reg high = k.high_nibbles_of(text);
    const V::Reg marks = k.marks_of(text, high);
    return {k.values_of_symbols(text, high, marks), marks};
}

// The same for the register of text at `at`, which may be read ahead.  It
// is pinned as it is loaded: 32-bit code otherwise reads it again as the
// operand of each step that takes it, three loads more, or copies it to the
// stack and reads it from there, rather than keep it in a register.
TALVINE_TARGET TALVINE_READS_AHEAD inline Classified classify_at(const Decoding &k, const std::uint8_t *at) {
    return classify(k, V::pinned(V::load_ahead(at)));
}

// The decoder's steps.  A pair is two registers, a four four of them; a
// run, kRun bytes, is what the decoder classifies a turn when it packs
// symbols.
constexpr std::size_t kPair = 2 * V::kBytes;
constexpr std::size_t kFour = 4 * V::kBytes;
// Registers of one lane keep to pairs: their fours, a run long, measured
// 3% faster on 64 KiB of text but 5-10% slower on 64 bytes, where a four
// that fails costs as much as the pairs that hold the text.
constexpr bool kFours = V::kBytes == 32;
constexpr std::size_t kRun = 64;
constexpr std::size_t kRegsPerRun = kRun / V::kBytes;
constexpr std::uintptr_t kPage = 4096;  // the smallest page size of every x86 system

// Whether the text has a zero byte from `at` to the end of its page.  It
// reads the aligned registers that hold those bytes, all in that page.
TALVINE_TARGET TALVINE_READS_AHEAD inline bool zero_before_page_end(const std::uint8_t *at) {
    const auto a = reinterpret_cast<std::uintptr_t>(at);
    const std::uintptr_t first = a & ~std::uintptr_t{V::kBytes - 1};
    const std::uintptr_t end = (a | (kPage - 1)) + 1;
    if (V::top_bits(V::equal8(V::load_aligned_ahead(reinterpret_cast<const std::uint8_t *>(first)), V::splat8(0))) >>
        (a - first))
        return true;
    for (std::uintptr_t r = first + V::kBytes; r != end; r += V::kBytes)
        if (V::top_bits(V::equal8(V::load_aligned_ahead(reinterpret_cast<const std::uint8_t *>(r)), V::splat8(0))))
            return true;
    return false;
}

// Whether the `span` bytes from `at` (at most a page) may be read: they
// may when they lie in one page, which holds `at` and so a byte of the text
// or its zero, or else when no zero byte stands between `at` and the end of
// its page, so that the text goes on into the next page.
TALVINE_TARGET TALVINE_READS_AHEAD inline bool may_be_read(const std::uint8_t *at, std::size_t span) {
    if ((reinterpret_cast<std::uintptr_t>(at) & (kPage - 1)) <= kPage - span) return true;
    return !zero_before_page_end(at);
}

// Whether the `span` bytes from `at`, whole registers, hold a zero byte.
TALVINE_TARGET TALVINE_READS_AHEAD inline bool has_zero(const std::uint8_t *at, std::size_t span) {
    V::Reg zeros = V::splat8(0);
    for (std::size_t r = 0; r < span; r += V::kBytes) zeros = zeros | V::equal8(V::load_ahead(at + r), V::splat8(0));
    return !V::all_zero(zeros);
}

// Decodes the pair of registers of text at `in` to `out` when it holds
// symbols only, and stores nothing otherwise.  Both are loaded before
// anything is stored, so in place the stores never cover them.  The first
// store writes past its bytes, into those of the second, whose store is
// exact.
TALVINE_TARGET TALVINE_READS_AHEAD inline bool decode_pair(const Decoding &k, const std::uint8_t *in, std::uint8_t *out) {
    const Classified a = classify_at(k, in);
    const Classified b = classify_at(k, in + V::kBytes);
    if (!all_symbols(V::min_u8(a.marks, b.marks))) return false;
    V::store_12_per_lane_and_more(out, k.bytes_of_values(a.values));
    V::store_12_per_lane(out + V::kBytes / 4 * 3, k.bytes_of_values(b.values));
    return true;
}

// Decodes one register of text, already loaded, when it holds symbols
// only, and stores nothing otherwise; the store is exact.
TALVINE_TARGET inline bool decode_one(const Decoding &k, V::Reg text, std::uint8_t *out) {
    const Classified a = classify(k, text);
    if (!all_symbols(a.marks)) return false;
    V::store_12_per_lane(out, k.bytes_of_values(a.values));
    return true;
}

// Decodes the register of text at `read` where may_be_read allows and it
// holds symbols only.
TALVINE_TARGET TALVINE_READS_AHEAD inline void decode_one_more(const Decoding &k, const std::uint8_t *text,
                                                               std::uint8_t *dst, std::size_t &read,
                                                               std::size_t &written) {
    if (may_be_read(text + read, V::kBytes) && decode_one(k, V::load_ahead(text + read), dst + written)) {
        read += V::kBytes;
        written += V::kBytes / 4 * 3;
    }
}

// Decodes four registers of text a turn where they stand while they hold
// symbols only, each four where may_be_read allows, until `read` reaches
// `until` (or passes it by less than a four).  All four are loaded and
// checked before their bytes are stored, exactly, 3/4 of their number; when
// kStreamed, past the caches, to dst + written that is V::kBytes-aligned.
// The four that hold a byte that is no symbol have their whole registers
// before it decoded too, again from the text: what the turn found, kept
// to there, would take registers from the loop.  Returns whether it
// stopped there.
template <bool kStreamed, typename W>
TALVINE_TARGET TALVINE_READS_AHEAD inline bool decode_fours_until(const Decoding &k, const std::uint8_t *text,
                                                                  std::uint8_t *dst, std::size_t &read,
                                                                  std::size_t &written, std::size_t until) {
    constexpr std::size_t kOut = V::kBytes / 4 * 3;
    const std::uint8_t *in = text + read;
    std::uint8_t *out = dst + written;
    bool stray = false;
    for (; static_cast<std::size_t>(in - text) < until && may_be_read(in, kFour); in += kFour, out += kFour / 4 * 3) {
        // The marks go together one register at a time, so that only the
        // four's values and one register of marks wait for the test: in
        // 32-bit code, joined only once all four were classified, the
        // values and marks went to the stack, five registers a turn.  The
        // values become bytes after the test, from operands in memory, so
        // that a four that fails leaves the test sooner.
        V::Reg values[4];
        V::Reg marks;
        for (std::size_t r = 0; r < 4; ++r) {
            const Classified c = classify_at(k, in + r * V::kBytes);
            values[r] = c.values;
            marks = r == 0 ? c.marks : V::min_u8(marks, c.marks);
        }
        if (!all_symbols(marks)) {
            // Read afresh through a pointer the compiler cannot see is `in`:
            // the first register, kept from the turn, would be copied to
            // the stack every turn in 32-bit code.
            const std::uint8_t *again = sizeof(void *) == 4 ? x86::unseen(in) : in;
            std::size_t whole = 0;
            while (whole < 3 && decode_one(k, V::load_ahead(again + whole * V::kBytes), out + whole * kOut)) ++whole;
            in += whole * V::kBytes;
            out += whole * kOut;
            stray = true;
            break;
        }
        V::Reg bytes[4];
        for (std::size_t r = 0; r < 4; ++r)
            bytes[r] = k.bytes_of_values(values[r], r % 2 == 0 ? k.kGatherFirstOfTwo : k.kGatherSecondOfTwo);
        W::template store_12_per_lane_of_four<kStreamed>(out, bytes[0], bytes[1], bytes[2], bytes[3]);
    }
    read = static_cast<std::size_t>(in - text);
    written = static_cast<std::size_t>(out - dst);
    return stray;
}

// A text that runs on past this many bytes in one call is taken for one
// whose bytes will not stay in the caches: the rest of its fours is stored
// past them where the output is aligned (whole registers of AVX2 only).
// The text's length is not known ahead, and its end only found by reading
// it; 16 MiB of text, 12 MiB of bytes, measured 0.82-0.86 of memcpy stored
// as usual, 0.87-0.94 streamed from 8 MiB on, 0.96-1.09 from 4 MiB on.
constexpr std::size_t kStreamedFrom = 4 << 20;

// The fours of the text: stored as usual up to kStreamedFrom, and after it
// past the caches where the output is aligned.  W is V, a parameter only so
// that code for registers of one lane, which keep to pairs, never looks for
// the stores of fours.
template <typename W = V>
TALVINE_TARGET TALVINE_READS_AHEAD inline bool decode_fours(const Decoding &k, const std::uint8_t *text,
                                                            std::uint8_t *dst, std::size_t &read, std::size_t &written) {
    constexpr std::size_t kAll = SIZE_MAX;
    if (read < kStreamedFrom) {
        if (decode_fours_until<false, W>(k, text, dst, read, written, kStreamedFrom)) return true;
        if (read < kStreamedFrom) return false;
    }
    if (reinterpret_cast<std::uintptr_t>(dst + written) % W::kBytes == 0) {
        const bool stray = decode_fours_until<true, W>(k, text, dst, read, written, kAll);
        // The streamed stores are ordered before those the caller makes
        // next, such as one that tells another thread the bytes are there.
        _mm_sfence();
        return stray;
    }
    return decode_fours_until<false, W>(k, text, dst, read, written, kAll);
}

// Decodes pairs of registers where they stand while they hold symbols
// only, each where may_be_read allows.  Each pair's second register is
// stored a turn later, once the next pair is known to be whole, so that its
// store too may run past its bytes (the next pair's first store covers
// them); the last one is stored exactly.  All stores of a turn come after
// its loads.  A function of its own: inlined into decode_long_text, the
// same loop decoded 48 KiB with SSSE3 at 0.81-0.85 of its speed here, as
// GCC laid the code around it out.
TALVINE_TARGET TALVINE_READS_AHEAD TALVINE_ARGS_IN_REGISTERS __attribute__((noinline)) void decode_pairs(
    const Decoding &k, const std::uint8_t *text, std::uint8_t *dst, std::size_t &read, std::size_t &written) {
    constexpr std::size_t kOut = V::kBytes / 4 * 3;
    const std::uint8_t *in = text + read;
    std::uint8_t *out = dst + written;
    V::Reg pending;
    bool any = false;
    for (; may_be_read(in, kPair); in += kPair, out += 2 * kOut) {
        const Classified a = classify_at(k, in);
        const Classified b = classify_at(k, in + V::kBytes);
        if (!all_symbols(V::min_u8(a.marks, b.marks))) break;
        if (any) V::store_12_per_lane_and_more(out - kOut, pending);
        V::store_12_per_lane_and_more(out, k.bytes_of_values(a.values));
        pending = k.bytes_of_values(b.values);
        any = true;
    }
    if (any) V::store_12_per_lane(out - kOut, pending);
    read = static_cast<std::size_t>(in - text);
    written = static_cast<std::size_t>(out - dst);
}

// Decodes whole groups of symbols, n of them from `in`, a group at a time;
// each group is read before its bytes are stored.
inline void decode_groups_one_by_one(const std::uint8_t *in, std::size_t n, std::uint8_t *out) {
#pragma GCC unroll 1
    for (std::size_t i = 0; i < n; i += 4, out += 3) {
        const std::uint32_t w = std::uint32_t{kSymbolValue[in[i]]} << 18 | std::uint32_t{kSymbolValue[in[i + 1]]} << 12 |
                                std::uint32_t{kSymbolValue[in[i + 2]]} << 6 | kSymbolValue[in[i + 3]];
        out[0] = static_cast<std::uint8_t>(w >> 16);
        out[1] = static_cast<std::uint8_t>(w >> 8);
        out[2] = static_cast<std::uint8_t>(w);
    }
}

// The offset of the first zero byte among the `span` bytes from `at`, whole
// registers that may be read, or `span` where they hold none.
TALVINE_TARGET TALVINE_READS_AHEAD inline std::size_t zero_within(const std::uint8_t *at, std::size_t span) {
    for (std::size_t r = 0; r < span; r += V::kBytes)
        if (const std::uint32_t zeros = V::top_bits(V::equal8(V::load_ahead(at + r), V::splat8(0))))
            return r + static_cast<std::size_t>(std::countr_zero(zeros));
    return span;
}

// The bytes that are no symbol among the kRun bytes at `run`, which may be
// read: bit i for byte i.
TALVINE_TARGET TALVINE_READS_AHEAD inline std::uint64_t strays_of_run(const Decoding &k, const std::uint8_t *run) {
    std::uint64_t strays = 0;
    for (std::size_t r = 0; r < kRegsPerRun; ++r)
        strays |= bits_of_strays(k.marks_of(V::load_ahead(run + r * V::kBytes))) << (r * V::kBytes);
    return strays;
}

// The kRegs registers of symbols from `in` on, the last at `last`: all
// loaded and checked, then decoded and stored when they hold symbols
// alone; returns whether they did.  kRegs is known at compile
// time, so that the registers stay in registers.  In place the stores
// never cover what the loads took, since all loads come first.
template <std::size_t kRegs>
TALVINE_TARGET TALVINE_READS_AHEAD inline bool decode_regs(const Decoding &k, const std::uint8_t *in, std::size_t last,
                                                           std::uint8_t *out) {
    Classified c[kRegs];
    V::Reg marks = V::splat8(0xFF);
    for (std::size_t r = 0; r < kRegs; ++r) {
        c[r] = classify_at(k, in + (r + 1 < kRegs ? r * V::kBytes : last));
        marks = V::min_u8(marks, c[r].marks);
    }
    if (!all_symbols(marks)) return false;
    for (std::size_t r = 0; r < kRegs; ++r)
        V::store_12_per_lane(out + (r + 1 < kRegs ? r * V::kBytes : last) / 4 * 3, k.bytes_of_values(c[r].values));
    return true;
}

// A step of registers holds at most this many.
constexpr std::size_t kStepRegs = 4;

// The `whole` symbols from `in` on, a multiple of 4, more than kRegs - 1
// registers' worth and at most kRegs': in one step of registers at 0,
// V::kBytes, ... and the last one ending at `whole`, overlapping the one
// before it with the same symbols, as decode_regs takes them.
template <std::size_t kRegs = kStepRegs>
TALVINE_TARGET TALVINE_READS_AHEAD inline bool decode_whole_regs(const Decoding &k, const std::uint8_t *in,
                                                                 std::size_t whole, std::uint8_t *out) {
    if constexpr (kRegs == 1) {
        return decode_regs<1>(k, in, whole - V::kBytes, out);
    } else {
        if (whole > (kRegs - 1) * V::kBytes) return decode_regs<kRegs>(k, in, whole - V::kBytes, out);
        return decode_whole_regs<kRegs - 1>(k, in, whole, out);
    }
}

// Fewer than a register of symbols, n a multiple of 4: with two lanes to a
// register, 16 or more go in one whose halves are the first and the last
// 16 of them; the rest a group at a time.  W is V, a parameter only so that
// code for registers of one lane never looks for the loads and stores of
// halves.
template <typename W = V>
TALVINE_TARGET TALVINE_READS_AHEAD inline void decode_below_register(const Decoding &k, const std::uint8_t *in,
                                                                     std::size_t n, std::uint8_t *out) {
    constexpr std::size_t kHalf = W::kBytes / 2;
    if constexpr (W::kBytes == 32) {
        if (n >= kHalf) {
            const V::Reg bytes =
                k.bytes_of_values(classify(k, W::pinned(W::load_halves_ahead(in, in + n - kHalf))).values);
            W::store_12_of_low_half(out, bytes);
            W::store_12_of_high_half(out + (n - kHalf) / 4 * 3, bytes);
            return;
        }
    }
    decode_groups_one_by_one(in, n, out);
}

// The n symbols from `in` on, a multiple of 4, known to be symbols alone:
// registers at 0, V::kBytes, ... and the last one ending at n, which is
// loaded first, so that in place no store covers it before it is read.
// Each of the others is loaded after the stores before it, which cover at
// most 3/4 of the bytes before it.
TALVINE_TARGET TALVINE_READS_AHEAD inline void decode_symbols(const Decoding &k, const std::uint8_t *in, std::size_t n,
                                                              std::uint8_t *out) {
    if (n < V::kBytes) return decode_below_register(k, in, n, out);
    const V::Reg last = V::pinned(V::load_ahead(in + n - V::kBytes));
    for (std::size_t at = 0; at + V::kBytes < n; at += V::kBytes)
        V::store_12_per_lane(out + at / 4 * 3, k.bytes_of_values(classify_at(k, in + at).values));
    V::store_12_per_lane(out + (n - V::kBytes) / 4 * 3, k.bytes_of_values(classify(k, last).values));
}

// Lines longer than this are left to the other steps: the line's shape is
// learnt by reading its first line up to here.
constexpr std::size_t kMaxWidth = 1024;

// The symbols from `at` on up to the first byte that is none, if fewer than
// kMaxWidth; kMaxWidth otherwise.  Each register is read only where
// may_be_read allows.
TALVINE_TARGET TALVINE_READS_AHEAD inline std::size_t symbols_from(const Decoding &k, const std::uint8_t *at) {
    for (std::size_t off = 0; off < kMaxWidth; off += V::kBytes) {
        if (!may_be_read(at + off, V::kBytes)) break;
        if (const std::uint64_t strays = bits_of_strays(k.marks_of(V::load_ahead(at + off))))
            return off + static_cast<std::size_t>(std::countr_zero(strays));
    }
    return kMaxWidth;
}

// The shape of text in lines: `width` symbols, a multiple of 4 and at least
// a register's, then a line break of `size` bytes (1 or 2), which are
// neither symbols nor zero: the break's two bytes, masked, equal `bytes`.
// The loops take it by value and keep their progress in locals: the byte
// stores could alias a referenced one, which would be read again after each.
struct Lines {
    std::size_t width;
    std::size_t size;
    std::uint16_t bytes;
    std::uint16_t mask;

    // Every line's loads lie in the `span` bytes from its start: its
    // symbols, its break, and a byte more for the break's two-byte read.
    std::size_t span() const { return width + 2; }
    // Reads two bytes past the break of 1 byte, within the span.
    TALVINE_READS_AHEAD bool breaks_at(const std::uint8_t *at) const {
        std::uint16_t two;
        std::memcpy(&two, at, 2);
        return (two & mask) == bytes;
    }
};

// Two lines of N registers each a turn, for widths whose last register
// holds at most half a register of symbols of its own (76, and any width
// whose remainder over V::kBytes is 4 to 16): each line's N - 1 whole
// registers, then one register for the last 16 symbols of both lines, a
// lane each, overlapping the registers before them with the same symbols;
// 2 N - 1 registers for two lines instead of 2 N.  All are loaded and
// checked before anything is stored (in place, the first line's stores
// cover the second's text), and the stores go in the order of their
// places, each running into the bytes of the one after it, but for the
// second line's: its last whole register's store is exact where its
// overrun would pass the line's end, and its lane of the shared register,
// the low one, is stored exactly.  Returns whether the lines go on after
// the pairs: false where the second line of a pair has no break after it.
// W is V, a parameter only so that code for registers of one lane never
// looks for the loads and stores of halves.
template <std::size_t N, typename W = V>
TALVINE_TARGET TALVINE_READS_AHEAD inline bool decode_line_pairs(const Decoding &k, const std::uint8_t *text,
                                                                 std::uint8_t *dst, DecodeProgress &p,
                                                                 const Lines l) {
    constexpr std::size_t kOut = W::kBytes / 4 * 3;
    constexpr std::size_t kHalf = W::kBytes / 2;
    const std::size_t bytes = l.width / 4 * 3;
    const bool exact_last_whole = bytes < (N - 1) * kOut + W::kBytes / 4;
    // The second line's loads end within its span, which starts
    // l.width + l.size bytes after the first line.
    const std::size_t span = l.width + l.size + l.span();
    const std::uint8_t *first = text + p.read;
    std::uint8_t *to_first = dst + p.written;
    bool more = true;
    for (;; first += 2 * (l.width + l.size), to_first += 2 * bytes) {
        const std::uint8_t *second = first + l.width + l.size;
        if (!may_be_read(first, span)) break;
        typename W::Reg values[2][N - 1];
        typename W::Reg marks;
        for (std::size_t i = 0; i + 1 < N; ++i) {
            const Classified c = classify_at(k, first + i * W::kBytes);
            const Classified d = classify_at(k, second + i * W::kBytes);
            values[0][i] = c.values;
            values[1][i] = d.values;
            const typename W::Reg both = W::min_u8(c.marks, d.marks);
            marks = i == 0 ? both : W::min_u8(marks, both);
        }
        const Classified tails =
            classify(k, W::pinned(W::load_halves_ahead(second + l.width - kHalf, first + l.width - kHalf)));
        const bool breaks_first = l.breaks_at(first + l.width);
        const bool breaks_second = l.breaks_at(second + l.width);
        if (!breaks_first || !all_symbols(W::min_u8(marks, tails.marks))) break;
        std::uint8_t *to_second = to_first + bytes;
        const typename W::Reg tail_bytes = k.bytes_of_values(tails.values);
        for (std::size_t line = 0; line < 2; ++line) {
            std::uint8_t *to = line == 0 ? to_first : to_second;
            std::size_t i = 0;
            for (; i + 2 < N; i += 2)
                W::store_12_per_lane_of_two(to + i * kOut, k.bytes_of_values(values[line][i], k.kGatherFirstOfTwo),
                                            k.bytes_of_values(values[line][i + 1], k.kGatherSecondOfTwo));
            if (i + 1 < N) {
                if (line == 1 && exact_last_whole)
                    W::store_12_per_lane(to + i * kOut, k.bytes_of_values(values[line][i]));
                else
                    W::store_12_per_lane_and_more(to + i * kOut, k.bytes_of_values(values[line][i]));
            }
            if (line == 0)
                W::store_high_half(to_first + bytes - kHalf / 4 * 3, tail_bytes);
            else
                W::store_12_of_low_half(to_second + bytes - kHalf / 4 * 3, tail_bytes);
        }
        if (!breaks_second) {
            first += 2 * l.width + l.size;
            to_first += 2 * bytes;
            more = false;
            break;
        }
    }
    p = {static_cast<std::size_t>(first - text), static_cast<std::size_t>(to_first - dst)};
    return more;
}

// Lines of N registers each, checked and decoded one line a turn: the
// registers at 0, V::kBytes, ... and the last one ending at the line's end,
// all loaded before anything is stored (in place, the line's stores may
// cover what a later one loads).  Each register's store but the last may
// write past its bytes, into the next one's; the one before the last writes
// exactly when the last one's bytes end before its overrun does.
template <std::size_t N>
TALVINE_TARGET TALVINE_READS_AHEAD inline void decode_lines_of(const Decoding &k, const std::uint8_t *text,
                                                               std::uint8_t *dst, DecodeProgress &p, const Lines l) {
    // With two lanes to a register, lines whose last register holds at
    // most a lane of symbols of their own go two at a time.
    if constexpr (V::kBytes == 32) {
        if (l.width % V::kBytes != 0 && l.width % V::kBytes <= V::kBytes / 2 && !decode_line_pairs<N>(k, text, dst, p, l))
            return;
    }
    constexpr std::size_t kOut = V::kBytes / 4 * 3;
    const std::size_t last_at = l.width - V::kBytes;
    const bool exact_before_last = l.width / 4 * 3 < (N - 1) * kOut + V::kBytes / 4;
    std::size_t read = p.read;
    std::size_t written = p.written;
    // The last register of a line is stored a line later, once the next
    // line is known to be whole, so that its store too may run past its
    // bytes, into the next line's first ones; the very last is stored
    // exactly.  Its bytes end the line's, at `written`.
    V::Reg pending;
    bool any = false;
    for (;;) {
        const std::uint8_t *line = text + read;
        if (!may_be_read(line, l.span())) break;
        V::Reg values[N];
        V::Reg marks;
        for (std::size_t i = 0; i < N; ++i) {
            const Classified c = classify_at(k, line + (i + 1 < N ? i * V::kBytes : last_at));
            values[i] = c.values;
            marks = i == 0 ? c.marks : V::min_u8(marks, c.marks);
        }
        const bool breaks = l.breaks_at(line + l.width);
        if (!all_symbols(marks)) break;
        if (any) V::store_12_per_lane_and_more(dst + written - kOut, pending);
        std::uint8_t *out = dst + written;
        for (std::size_t i = 0; i + 1 < N; ++i) {
            if (i + 2 == N && exact_before_last)
                V::store_12_per_lane(out + i * kOut, k.bytes_of_values(values[i]));
            else
                V::store_12_per_lane_and_more(out + i * kOut, k.bytes_of_values(values[i]));
        }
        pending = k.bytes_of_values(values[N - 1]);
        any = true;
        read += l.width;
        written += l.width / 4 * 3;
        if (!breaks) break;
        read += l.size;
    }
    if (any) V::store_12_per_lane(dst + written - kOut, pending);
    p = {read, written};
}

// Lines of any width, a pair of registers at a time where a pair fits,
// then one register, then the one that ends the line.  A line that differs
// is left with the whole groups before its first byte that is no symbol
// decoded.
TALVINE_TARGET TALVINE_READS_AHEAD inline void decode_lines_by_pairs(const Decoding &k, const std::uint8_t *text,
                                                                     std::uint8_t *dst, DecodeProgress &p,
                                                                     const Lines l) {
    const std::size_t width = l.width;
    std::size_t read = p.read;
    std::size_t written = p.written;
    for (;;) {
        const std::uint8_t *line = text + read;
        if (!may_be_read(line, l.span())) break;
        std::uint8_t *out = dst + written;
        // Read before anything is stored: in place, the stores may cover them.
        const V::Reg last = V::load_ahead(line + width - V::kBytes);
        const bool breaks = l.breaks_at(line + width);
        std::size_t at = 0;
        for (; width - at >= kPair; at += kPair)
            if (!decode_pair(k, line + at, out + at / 4 * 3)) break;
        if (width - at >= V::kBytes && width - at < kPair && decode_one(k, V::load_ahead(line + at), out + at / 4 * 3))
            at += V::kBytes;
        if (at < width && width - at < V::kBytes && decode_one(k, last, out + (width - V::kBytes) / 4 * 3)) at = width;
        read += at;
        written += at / 4 * 3;
        if (at != width || !breaks) break;
        read += l.size;
    }
    p = {read, written};
}

// In 32-bit code the lines' loops are a function of their own: inlined into
// decode_text, they share its 8 vector registers and 7 general ones with
// the loops there, and GCC keeps most of their counts on the stack.  In
// 64-bit code they hold the constants that decode_text made in registers.
#if defined(__i386__)
#define TALVINE_OWN_FRAME __attribute__((noinline))
#else
#define TALVINE_OWN_FRAME inline
#endif

// Text in lines: from the group boundary at text + p.read, where the next
// pair holds a byte that is no symbol.  When that byte follows whole groups
// and begins a line break of 1 or 2 bytes that are neither symbols nor zero
// (LF, CR LF, a blank line), and the next line holds whole groups too, at
// least a register of them, lines of that shape are decoded one after
// another: each line's registers stand at the same places, so that no load
// address depends on what the text holds, and the line break is only
// checked.  Returns at a group boundary where a line differs, having
// decoded whole lines (true) or at most the first groups of one.
TALVINE_TARGET TALVINE_READS_AHEAD TALVINE_OWN_FRAME TALVINE_ARGS_IN_REGISTERS bool decode_lines(
    const Decoding &k, const std::uint8_t *text, std::uint8_t *dst, DecodeProgress &p) {
    const std::uint8_t *start = text + p.read;
    if (!may_be_read(start, kRun)) return false;
    const std::uint64_t strays = strays_of_run(k, start);
    if (strays == 0) return false;
    const auto head = static_cast<std::size_t>(std::countr_zero(strays));
    if (head % 4 != 0 || head + 2 >= kRun || start[head] == 0) return false;
    Lines l{0, 1, start[head], 0xFF};
    if (start[head + 1] != 0 && !is_symbol(start[head + 1])) {
        l.size = 2;
        l.bytes = static_cast<std::uint16_t>(l.bytes | start[head + 1] << 8);
        l.mask = 0xFFFF;
    }
    if (!l.breaks_at(start + head)) return false;
    decode_symbols(k, start, head, dst + p.written);
    p.read += head + l.size;
    p.written += head / 4 * 3;

    l.width = symbols_from(k, text + p.read);
    if (l.width % 4 != 0 || l.width < V::kBytes || l.width >= kMaxWidth) return false;
    const std::size_t before = p.read;
    // A line of up to 5 registers is held whole, loaded and checked before
    // it is stored; in 32-bit code some of its values wait on the stack,
    // which costs less than checking the line by pairs.
    const std::size_t regs = (l.width + V::kBytes - 1) / V::kBytes;
    switch (regs) {
        case 2: decode_lines_of<2>(k, text, dst, p, l); break;
        case 3: decode_lines_of<3>(k, text, dst, p, l); break;
        case 4: decode_lines_of<4>(k, text, dst, p, l); break;
        case 5: decode_lines_of<5>(k, text, dst, p, l); break;
        default: decode_lines_by_pairs(k, text, dst, p, l); break;
    }
    return p.read > before;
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

// Texts whose zero byte stands within kShortText bytes, and the ends of
// longer ones.  Those of whole groups and symbols alone, from one register
// to kStepRegs, go in one step, decode_regs; 60 symbols decoded 1.3-1.4
// times as fast as by pairs and the scalar kernel after them.  With
// registers of one lane, up to twice as many go in two such steps
// (decode_short_whole_in_two).  Texts with bytes that are no symbol go
// segment by segment (decode_segments).  None has the fours, lines and held
// symbols of longer texts, whose set-up (a buffer and more constants on the
// stack) and fours that fail a text of 64 bytes paid for.
constexpr std::size_t kShortText = 2 * kRun;

// The end of a long text, where its blocks stop at a byte that is no
// symbol, goes segment by segment when its zero byte stands within this
// many bytes: by lines, two lines of 76 and part of a third decoded at
// 0.93 of the portable kernel's speed with AVX2.
constexpr std::size_t kEndSpan = 2 * kShortText;

// The bytes that are no symbol among the first `span` bytes from `at`, at
// most kEndSpan, one bit each: bit i % kBits of words[i / kBits] for byte
// i, in words of the machine's width, whose shifts and bit scans are one
// instruction each.  The runs that hold them must be readable; bits past
// `span` are as their registers gave them, and words past it are not set.
struct Strays {
    using Word = std::uintptr_t;
    static constexpr std::size_t kBits = sizeof(Word) * 8;
    Word words[kEndSpan / kBits];

    TALVINE_TARGET TALVINE_READS_AHEAD Strays(const Decoding &k, const std::uint8_t *at, std::size_t span) {
        constexpr std::size_t kPerRun = kRun / kBits;
        for (std::size_t w = 0; w * kRun < span; ++w) {
            const std::uint64_t run = strays_of_run(k, at + w * kRun);
            for (std::size_t i = 0; i < kPerRun; ++i) words[w * kPerRun + i] = static_cast<Word>(run >> (i * kBits));
        }
    }

    // The offset of the first such byte from `from` on, or `end` (at most
    // `span`) where none stands before it.
    std::size_t next(std::size_t from, std::size_t end) const {
        for (std::size_t at = from; at < end; at = (at / kBits + 1) * kBits)
            if (const Word bits = words[at / kBits] >> (at % kBits))
                return std::min(at + static_cast<std::size_t>(std::countr_zero(bits)), end);
        return end;
    }
};
static_assert(kRun == 64);

// A text whose zero byte stands at `length`, within kEndSpan bytes, and
// whose runs up to it may be read, segment by segment: each run of
// symbols between bytes that are none (line breaks) goes to
// decode_symbols.  Where a segment ends inside a group, or the text does,
// the scalar code takes the rest from its last whole group.  All the
// text's classes are found before anything is stored.  By pairs and the
// portable kernel, texts of one line of 76 symbols and part of a second
// decoded at 0.6-0.9 of the portable kernel's speed.
TALVINE_TARGET TALVINE_READS_AHEAD TALVINE_ARGS_IN_REGISTERS __attribute__((noinline)) std::size_t decode_segments(
    const std::uint8_t *text, std::size_t length, std::uint8_t *dst) {
    const Decoding k = Decoding::make<false>();
    const Strays strays(k, text, length);
    std::size_t written = 0;
    for (std::size_t at = 0;;) {
        const std::size_t next = strays.next(at, length);
        const std::size_t whole = (next - at) / 4 * 4;
        decode_symbols(k, text + at, whole, dst + written);
        written += whole / 4 * 3;
        if (next == length || whole != next - at) return decode_after_blocks(text, dst, at + whole, written);
        at = next + 1;
    }
}

// Each count of registers below is a function of its own, which saves
// only the registers it uses where the caller keeps some (64-bit Windows
// code keeps 10 of the 16), and the decoder's other paths none.  In 32-bit
// code, whose 8 are all free to the callee, the call with its arguments on
// the stack and a frame of its own for a spill cost a 64-byte decode a
// fifth of its time, and the counts stay inline.
#if defined(__i386__)
#define TALVINE_SHORT_FRAME inline
#else
#define TALVINE_SHORT_FRAME __attribute__((noinline))
#endif

// A short text whose whole groups fill kRegs registers: in one step where
// they are symbols alone, else segment by segment.
template <std::size_t kRegs>
TALVINE_TARGET TALVINE_READS_AHEAD TALVINE_SHORT_FRAME TALVINE_ARGS_IN_REGISTERS std::size_t decode_short_whole(
    const std::uint8_t *text, std::size_t whole, std::uint8_t *dst) {
    if (decode_regs<kRegs>(Decoding::make<false>(), text, whole - V::kBytes, dst))
        return decode_after_blocks(text, dst, whole, whole / 4 * 3);
    std::size_t length = whole;  // the zero byte stands within 3 bytes of it
    for (int i = 0; i < 3 && text[length] != 0; ++i) ++length;
    return decode_segments(text, length, dst);
}

// A short text of fewer whole groups than fill a register: where they are
// symbols alone, as decode_symbols takes them, else segment by segment.
// Through the portable kernel, whose turn of 16 symbols fails on such a
// text and whose end goes symbol by symbol, 4 to 15 symbols took 1.1 to 1.3
// times as long as on the portable back-end.
TALVINE_TARGET TALVINE_READS_AHEAD TALVINE_SHORT_FRAME TALVINE_ARGS_IN_REGISTERS std::size_t decode_short_part(
    const std::uint8_t *text, std::size_t length, std::uint8_t *dst) {
    const std::size_t whole = length / 4 * 4;
    const Decoding k = Decoding::make<false>();
    if (bits_of_strays(k.marks_of(V::load_ahead(text))) & ((std::uint64_t{1} << whole) - 1))
        return decode_segments(text, length, dst);
    decode_symbols(k, text, whole, dst);
    return decode_after_blocks(text, dst, whole, whole / 4 * 3);
}

// Registers of one lane: a short text whose whole groups fill more than
// kStepRegs registers, in two steps.  The first takes kStepRegs registers,
// the second the rest (a register at least), ending at the last whole
// group and overlapping the first with the same bytes.  In place the
// second's loads start past what the first stored.  A byte that is no
// symbol in the first step sends the text segment by segment; one in the
// second leaves the rest, less than a step, to the scalar code, which took
// a line of 76 and a few symbols more 1.1 times as fast as the segments.
// By pairs, 70 to 120 symbols decoded at 0.8-0.9 of the portable kernel's
// speed.
TALVINE_TARGET TALVINE_READS_AHEAD TALVINE_ARGS_IN_REGISTERS __attribute__((noinline)) std::size_t
decode_short_whole_in_two(const std::uint8_t *text, std::size_t length, std::uint8_t *dst) {
    constexpr std::size_t kStep = kStepRegs * V::kBytes;
    const std::size_t whole = length / 4 * 4;
    const Decoding k = Decoding::make<false>();
    if (!decode_regs<kStepRegs>(k, text, kStep - V::kBytes, dst)) return decode_segments(text, length, dst);
    const std::size_t second = std::max(whole - kStep, V::kBytes);
    if (!decode_whole_regs(k, text + whole - second, second, dst + (whole - second) / 4 * 3))
        return decode_after_blocks(text, dst, kStep, kStep / 4 * 3);
    return decode_after_blocks(text, dst, whole, whole / 4 * 3);
}

// A text whose zero byte stands at `length`, within kShortText bytes, and
// whose registers up to it may be read.  Always inline: in 32-bit code GCC
// called it with its arguments on the stack, and a text of 64 symbols
// decoded through the 32-bit DLL at 0.6 of the native speed.
TALVINE_TARGET TALVINE_READS_AHEAD inline __attribute__((always_inline)) std::size_t decode_short(
    const std::uint8_t *text, std::size_t length, std::uint8_t *dst) {
    const std::size_t whole = length / 4 * 4;
    static_assert(kStepRegs == 4);
    switch (whole < V::kBytes ? 0 : (whole + V::kBytes - 1) / V::kBytes) {
        // One to three symbols, the commonest end of a long text, go to
        // the scalar end at once.
        case 0: return whole == 0 ? decode_after_blocks(text, dst, 0, 0) : decode_short_part(text, length, dst);
        case 1: return decode_short_whole<1>(text, whole, dst);
        case 2: return decode_short_whole<2>(text, whole, dst);
        case 3: return decode_short_whole<3>(text, whole, dst);
        case 4: return decode_short_whole<4>(text, whole, dst);
        default: return decode_short_whole_in_two(text, length, dst);
    }
}

// The same for the end of a long text, from a group boundary, in a frame
// of its own: inline, 32-bit code would hold every count's step in the
// long text's frame.
TALVINE_TARGET TALVINE_READS_AHEAD TALVINE_ARGS_IN_REGISTERS __attribute__((noinline)) std::size_t decode_end(
    const std::uint8_t *text, std::size_t length, std::uint8_t *dst) {
    return decode_short(text, length, dst);
}

// The offset of the zero byte among the `span` bytes from `at`, whole
// runs, or `span` where they hold none or may not be read.
TALVINE_TARGET TALVINE_READS_AHEAD inline std::size_t end_within(const std::uint8_t *at, std::size_t span) {
    return may_be_read(at, span) ? zero_within(at, span) : span;
}

// While nothing is held, pairs of symbols are decoded where they stand and
// text in lines line by line (decode_lines); the decoder never decides
// where to load by what it finds there, but for the shape of the lines,
// learnt once.  Any other text is classified kRun bytes a turn, moving on
// by kRun: its symbols are packed into `held`, from which whole registers
// of symbols are decoded a turn later, once the stores that packed them
// have settled.  The end of the text goes as a short text's where nothing
// is held (decode_end), and to the scalar code where symbols are
// (decode_after_blocks); the count is the whole text's.
//
// In 32-bit code its loops start at 32-byte boundaries: with the frame of
// 32-byte alignment that the build keeps, GCC needs no frame pointer here,
// and the code before the loop of fours shrank so that it began 16 bytes
// past one; 64 KiB then decoded 0.97 times as fast.
#if defined(__i386__) && !defined(__clang__)
#define TALVINE_LOOPS_ALIGNED __attribute__((optimize("align-loops=32")))
#else
#define TALVINE_LOOPS_ALIGNED
#endif
TALVINE_TARGET TALVINE_READS_AHEAD TALVINE_LOOPS_ALIGNED TALVINE_ARGS_IN_REGISTERS __attribute__((noinline)) std::size_t
decode_long_text(const std::uint8_t *text, std::uint8_t *dst) {
    const Decoding k = Decoding::make();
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
    // Every load lies in a pair, a line or a run that may_be_read allows.
    // The stores write the bytes of symbols already read, 3/4 of their
    // number, so in place they stay behind the text still to be read.
    for (;;) {
        if (packed == taken) {
            std::size_t read = p.read;
            std::size_t written = p.written;
            // A text that ends within kShortText bytes goes on as a short
            // one does, once the fours and pairs have taken it as far as
            // they can: to such an end, or to a byte that is no symbol.
            // decode_text found no end so near the start.
            std::size_t end = read == 0 ? kShortText : end_within(text + read, kShortText);
            if (end == kShortText) {
                bool stopped = false;
                if constexpr (kFours) stopped = decode_fours(k, text, dst, read, written);
                if (!stopped) decode_pairs(k, text, dst, read, written);
                // They stopped at a byte within the next pair.  One before
                // the zero leaves no step of whole groups to try.
                end = end_within(text + read, kEndSpan);
                if (end >= kPair && end != kEndSpan)
                    return written + decode_segments(text + read, end, dst + written);
            }
            if (end < kShortText) return written + decode_end(text + read, end, dst + written);
            decode_one_more(k, text, dst, read, written);
            p = {read, written};
            if (decode_lines(k, text, dst, p)) continue;
        }
        const std::uint8_t *run = text + p.read;
        if (!may_be_read(run, kRun)) break;
        const std::uint64_t strays = strays_of_run(k, run);
        // The end of the text goes on as a short one where nothing is held,
        // and to the scalar code where symbols are.
        if (has_zero(run, kRun)) {
            if (packed == taken) return p.written + decode_end(run, zero_within(run, kRun), dst + p.written);
            break;
        }
        for (std::size_t q = 0; q < kRun; q += 16)
            packed += pack_symbols(run + q, static_cast<std::uint32_t>(strays >> q), held + packed);
        for (; settled - taken >= V::kBytes; taken += V::kBytes, p.written += V::kBytes / 4 * 3)
            V::store_12_per_lane(dst + p.written, k.bytes_of_values(classify(k, V::load(held + taken)).values));
        settled = packed;
        if (taken >= kRewind) {
            for (std::size_t i = 0; i < packed - taken; i += V::kBytes) V::store(held + i, V::load(held + taken + i));
            settled -= taken;
            packed -= taken;
            taken = 0;
        }
        p.read += kRun;
    }
    for (; packed - taken >= V::kBytes; taken += V::kBytes, p.written += V::kBytes / 4 * 3)
        V::store_12_per_lane(dst + p.written, k.bytes_of_values(classify(k, V::load(held + taken)).values));
    // The held symbols go back to the text: `read` moves back to the first
    // of them, over the bytes that stand between them.
    for (std::size_t back = packed - taken; back != 0;) back -= is_symbol(text[--p.read]);
    return decode_after_blocks(text, dst, p.read, p.written);
}

TALVINE_TARGET TALVINE_READS_AHEAD std::size_t decode_text(const std::uint8_t *text, std::uint8_t *dst) {
    if (!may_be_read(text, kShortText)) return decode_long_text(text, dst);
    const std::size_t length = zero_within(text, kShortText);
    if (length == kShortText) return decode_long_text(text, dst);
    return decode_short(text, length, dst);
}
