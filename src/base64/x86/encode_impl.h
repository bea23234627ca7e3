// The SIMD Base64 encoder's block kernels, written once for any register
// width.
//
// Not a normal header: kernels.cpp includes it once per instruction set,
// inside that set's namespace, after defining TALVINE_TARGET (the target
// attribute) and the alias V (x86::Ssse3 or x86::Avx2), and after including
// what it uses.  Each lane of V holds four groups: 12 bytes, 16 symbols.
//
// The contracts are those of Kernels::encode_text and encode_lines
// (base64/kernels.h), and no byte is read or written outside the ranges
// given.  encode_groups and the line kernels take whole blocks only and
// report their progress.

// Where a block finds its constants.  kNone holds them all in registers,
// built before the loops.  With the 8 registers of 32-bit code GCC copies
// most of them to the stack before a loop, 8 copies that a call of one line
// pays for, and reads them back as operands.  kSpread reads the spread of
// the blocks after the first (kSpreadTable<V::kLoadBack>) as each shuffle's
// operand instead, which leaves a register to the others; kAll reads every
// constant from a table but the offsets of symbols_of_values, which a
// shuffle takes from a register.  kAll also serves short texts with AVX2 in
// any code (see kShortInput).
enum class Reads { kNone, kSpread, kAll };

// The constants of a block's steps, each a 32-bit word repeated.
enum BlockConstant {
    kHighMask, kHighWeights, kLowMask, kLowWeights, kOddBytes, kValueBits, kClassFloor, kFirstClass, kBlockConstants
};

// a sits at bits 10-15 of a group's low half, c at bits 6-11 of the high
// half: the high half of a product by 2^6 or 2^10 shifts them down to bit
// 0.  b sits at bits 4-9 of the low half, d at bits 0-5 of the high half:
// products by 2^4 and 2^8 lift them to bit 8.  The masks keep each value's
// bits alone; kOddBytes and kValueBits serve the same split done without
// them (see kSelectedValues).
inline constexpr std::array<std::uint32_t, kBlockConstants> kBlockWords = {
    0xFC00u | 0x0FC0u << 16, 1u << 6 | 1u << 10 << 16, 0x03F0u | 0x003Fu << 16, 1u << 4 | 1u << 8 << 16,
    0xFF00FF00u, 0x3F3F3F3Fu, lookups::kClassFloor * 0x01010101u, lookups::kLastOfFirstClass * 0x01010101u};

using BlockTable = std::array<std::uint8_t, V::kBytes>;

alignas(32) inline constexpr std::array<BlockTable, kBlockConstants> kBlockTables = [] {
    std::array<BlockTable, kBlockConstants> t{};
    for (std::size_t c = 0; c < kBlockConstants; ++c)
        for (std::size_t i = 0; i < V::kBytes; ++i) t[c][i] = static_cast<std::uint8_t>(kBlockWords[c] >> i % 4 * 8);
    return t;
}();

// Each group's bytes s0 s1 s2, from the 12 at the start of a lane, as the
// word s1 s0 s2 s1.
inline constexpr x86::Lane kSpreadLane = {1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10};

// The spread shuffle for lanes whose 12 bytes start `kFirstLaneAt` bytes
// into the first lane and at the start of every other lane: 0 for a block
// loaded lane by lane, V::kLoadBack for one loaded from before its start.
template <std::size_t kFirstLaneAt>
alignas(32) inline constexpr BlockTable kSpreadTable = [] {
    BlockTable t{};
    for (std::size_t i = 0; i < V::kBytes; ++i)
        t[i] = static_cast<std::uint8_t>(kSpreadLane[i % 16] + (i < 16 ? kFirstLaneAt : 0));
    return t;
}();

template <std::size_t kFirstLaneAt>
TALVINE_TARGET inline V::Reg spread_for() {
    return V::load(kSpreadTable<kFirstLaneAt>.data());
}

template <Reads kReads>
TALVINE_TARGET inline V::Reg block_constant(BlockConstant c) {
    if constexpr (kReads == Reads::kAll)
        return V::load(x86::unseen(kBlockTables.data())[c].data());
    else
        return V::pinned(V::splat32(kBlockWords[c]));
}

// `spread`, the spread of every block but the first, or its table.
template <Reads kReads>
TALVINE_TARGET inline V::Reg block_spread(V::Reg spread) {
    if constexpr (kReads != Reads::kNone)
        return V::load(x86::unseen(&kSpreadTable<V::kLoadBack>)->data());
    else
        return spread;
}

// Symbol values of four groups per lane: each group's 3 bytes s0 s1 s2 are
// spread to the 32-bit word s1 s0 s2 s1 (`words`), whose low half holds
// s0:s1 (values a and b) and whose high half s1:s2 (values c and d);
// multiplies then move every value into a byte of its own, in the order
// a b c d (see kBlockWords).  `spread` picks the groups' bytes out of each
// lane (see spread_for).
//
// AVX2 selects bytes in one step, which saves a step: the products are
// taken unmasked, a and c from the high halves and b and d from the low
// ones, and one mask then clears the bits of the neighbouring values that
// stand above each value in its byte: ten steps a block, not eleven.  The
// 32-bit DLL encoded 64 KiB 1.04 times as fast, lines of 76 1.05 times; in
// 64-bit code 64 KiB 1.03 times as fast and 1 KiB 1.06, once the classes
// of symbols_of_values no longer took a saturating subtract, which runs on
// the same two of the four vector pipes as the blend.
constexpr bool kSelectedValues = V::kBytes == 32;

template <Reads kReads = Reads::kNone>
TALVINE_TARGET inline V::Reg values_of_words(V::Reg words) {
    if constexpr (kSelectedValues) {
        const V::Reg ac = V::mul_high_u16(words, block_constant<kReads>(kHighWeights));
        const V::Reg bd = V::mul_low_16(words, block_constant<kReads>(kLowWeights));
        return V::select(block_constant<kReads>(kOddBytes), bd, ac) & block_constant<kReads>(kValueBits);
    } else {
        const V::Reg ac =
            V::mul_high_u16(words & block_constant<kReads>(kHighMask), block_constant<kReads>(kHighWeights));
        const V::Reg bd = V::mul_low_16(words & block_constant<kReads>(kLowMask), block_constant<kReads>(kLowWeights));
        return ac | bd;
    }
}

template <Reads kReads = Reads::kNone>
TALVINE_TARGET inline V::Reg values_of_groups(V::Reg bytes, V::Reg spread) {
    return values_of_words<kReads>(V::shuffle(bytes, spread));
}

// The symbol of each value: the value plus an offset that its class picks.
template <Reads kReads = Reads::kNone>
TALVINE_TARGET inline V::Reg symbols_of_values(V::Reg values) {
    const V::Reg floored = V::max_u8(values, block_constant<kReads>(kClassFloor));
    // The comparison gives -1 where v > 25, so subtracting it adds 1.
    const V::Reg classes = V::sub8(floored, V::greater_s8(values, block_constant<kReads>(kFirstClass)));
    // Pinned, the offsets stay in a register in 32-bit code, where GCC
    // would otherwise load them anew for each block.
    return V::add8(values, V::shuffle(V::pinned(V::lanes(lookups::kEncodeOffsets.table)), classes));
}

// The spread words of the block at `at`, loaded from V::kLoadBack bytes
// before it (`spread` as block_spread gives it).
template <Reads kReads = Reads::kNone>
TALVINE_TARGET inline V::Reg words_of_block(const std::uint8_t *at, V::Reg spread) {
    return V::shuffle(V::load(at - V::kLoadBack), block_spread<kReads>(spread));
}

// The symbols of the block at `at`.
template <Reads kReads = Reads::kNone>
TALVINE_TARGET inline V::Reg encode_block(const std::uint8_t *at, V::Reg spread) {
    return symbols_of_values<kReads>(values_of_words<kReads>(words_of_block<kReads>(at, spread)));
}

// The block that ends `over` bytes (0 to 2) before the end of the V::kBytes
// at `at`; that load starts at least 4 bytes before the block.
template <Reads kReads>
TALVINE_TARGET inline V::Reg encode_last_block(const std::uint8_t *at, std::size_t over) {
    const V::Reg lanes = V::lanes_of_last_block(V::load(at));
    const auto first = static_cast<std::uint8_t>(V::kLastBlockAt - over);
    return symbols_of_values<kReads>(values_of_groups<kReads>(lanes, V::add8(spread_for<0>(), V::splat8(first))));
}

// Texts of more symbols than this are written past the caches: they would
// not stay there, and an ordinary store first reads its line from memory,
// which for n bytes of input makes 11n/3 bytes of traffic instead of 7n/3.
// Smaller texts are stored as usual, and are still cached when the caller
// reads them; streamed, they measured slower.
constexpr std::size_t kStreamedText = 16 << 20;

template <bool kStreamed>
TALVINE_TARGET inline void store_block(std::uint8_t *at, V::Reg symbols) {
    if constexpr (kStreamed)
        V::stream(at, symbols);
    else
        V::store(at, symbols);
}

// The blocks from `done` on while their loads fit, to `dst`, which is
// V::kBytes-aligned when kStreamed; returns the bytes consumed.  Each load
// starts V::kLoadBack bytes before its block (done is past that many bytes
// of input) and ends kReach bytes past its start, at most n.
//
// Two blocks a turn keep the units busy with independent work, where 16
// registers hold them; with the 8 of 32-bit code they would spill, so there
// a first loop stores each block as soon as it is encoded, four a turn, and
// runs on pointers, which leaves the counters no stack slots to go through:
// 1.03 times as fast at 64 KiB as one block a turn; its shuffles read the
// spread from memory (see block_spread), 1.02 times as fast again.  A
// block's steps depend each on the one before, a long chain; so with AVX2,
// in 64-bit code, a first loop takes the turn's two blocks each a stage
// further: the symbols of the blocks spread two turns ago, the multiplies
// of those spread one turn ago, the load and spread of the next two.  That
// measured 1.1 times as fast at 64 KiB as two blocks through every step;
// with SSSE3 it measured 0.9 times as fast, and in 32-bit code slower too.
// Each stage's register is overwritten once its block has gone on, so that
// no turn copies one, and the loop runs on a pointer: 1.02 times as fast at
// 64 KiB as with a copy of each and a count.
template <bool kStreamed, Reads kReads>
TALVINE_TARGET inline std::size_t encode_blocks(const std::uint8_t *src, std::size_t n, std::size_t done,
                                                std::uint8_t *&dst, V::Reg spread) {
    constexpr std::size_t kBlock = V::kBytes / 4 * 3;
    constexpr std::size_t kReach = V::kBytes - V::kLoadBack;
    constexpr std::size_t kPerTurn = sizeof(void *) == 8 ? 2 : 1;
    constexpr std::size_t kTurn = kPerTurn * kBlock;
    // The last load of a turn's blocks ends this far past the turn's start.
    constexpr std::size_t kTurnReach = (kPerTurn - 1) * kBlock + kReach;
    if (kReads == Reads::kNone && V::kBytes == 32 && sizeof(void *) == 8 && n - done >= kTurn + kTurnReach) {
        V::Reg values[kPerTurn];
        V::Reg words[kPerTurn];
        for (std::size_t b = 0; b < kPerTurn; ++b) {
            values[b] = values_of_words(words_of_block(src + done + b * kBlock, spread));
            words[b] = words_of_block(src + done + kTurn + b * kBlock, spread);
        }
        // The loads of a turn are those of the blocks two turns on.
        const std::uint8_t *at = src + done;
        if (n - done >= 2 * kTurn + kTurnReach) {
            const std::uint8_t *const last = src + n - (2 * kTurn + kTurnReach);
            do {
                for (std::size_t b = 0; b < kPerTurn; ++b) {
                    store_block<kStreamed>(dst + b * V::kBytes, symbols_of_values(values[b]));
                    values[b] = values_of_words(words[b]);
                    words[b] = words_of_block(at + 2 * kTurn + b * kBlock, spread);
                }
                at += kTurn;
                dst += kPerTurn * V::kBytes;
            } while (at <= last);
        }
        done = static_cast<std::size_t>(at - src);
        for (std::size_t b = 0; b < kPerTurn; ++b) store_block<kStreamed>(dst + b * V::kBytes, symbols_of_values(values[b]));
        for (std::size_t b = 0; b < kPerTurn; ++b)
            store_block<kStreamed>(dst + (kPerTurn + b) * V::kBytes, symbols_of_values(values_of_words(words[b])));
        done += 2 * kTurn;
        dst += 2 * kPerTurn * V::kBytes;
    }
    constexpr std::size_t kSequence = 4;
    constexpr std::size_t kSequenceReach = (kSequence - 1) * kBlock + kReach;
    if (kReads == Reads::kNone && sizeof(void *) == 4 && n - done >= kSequenceReach) {
        const std::uint8_t *at = src + done;
        // The turn's last load ends at n from `last`.
        const std::uint8_t *const last = src + n - kSequenceReach;
        for (; at <= last; at += kSequence * kBlock, dst += kSequence * V::kBytes)
            for (std::size_t b = 0; b < kSequence; ++b)
                store_block<kStreamed>(dst + b * V::kBytes, encode_block<Reads::kSpread>(at + b * kBlock, spread));
        done = static_cast<std::size_t>(at - src);
    }
    for (; n - done >= kTurnReach; done += kTurn, dst += kPerTurn * V::kBytes) {
        V::Reg s[kPerTurn];
        for (std::size_t b = 0; b < kPerTurn; ++b) s[b] = encode_block<kReads>(src + done + b * kBlock, spread);
        for (std::size_t b = 0; b < kPerTurn; ++b) store_block<kStreamed>(dst + b * V::kBytes, s[b]);
    }
    for (; n - done >= kReach; done += kBlock, dst += V::kBytes)
        store_block<kStreamed>(dst, encode_block<kReads>(src + done, spread));
    return done;
}

// A block is V::kBytes / 4 groups: kBlock bytes become V::kBytes symbols.
// After the first block every load starts V::kLoadBack bytes before its
// block, so that one unaligned load puts each lane's 12 bytes in place
// (the bytes before a block are input too); it reaches V::kLoadReach bytes
// from the block's start.  The first block is loaded lane by lane instead.
// Returns the bytes consumed, a multiple of 3, and writes exactly
// consumed / 3 * 4 bytes, to the new dst.  Always inline: 32-bit code
// called it from encode_text, a call more in every text.
template <Reads kReads>
TALVINE_TARGET inline __attribute__((always_inline)) std::size_t encode_groups(const std::uint8_t *src, std::size_t n,
                                                                              std::uint8_t *&dst) {
    constexpr std::size_t kBlock = V::kBytes / 4 * 3;
    if (n < V::kLoad12Reach) return 0;
    std::uint8_t *const symbols = dst;
    V::store(dst, symbols_of_values<kReads>(values_of_groups<kReads>(V::load_12_per_lane(src), spread_for<0>())));
    const V::Reg spread = spread_for<V::kLoadBack>();
    std::size_t done = kBlock;
    dst += V::kBytes;
    // Streamed stores must be aligned, and the groups' symbols reach a
    // register boundary only where dst is 4-aligned: one ordinary block more
    // covers the groups before it, and stores the same symbols where the
    // streamed ones overlap it; past the threshold its load fits in n.
    const auto skew = static_cast<std::size_t>(0 - reinterpret_cast<std::uintptr_t>(dst)) % V::kBytes;
    if (kReads == Reads::kNone && n / 3 * 4 > kStreamedText && skew % 4 == 0) {
        V::store(dst, encode_block(src + done, spread));
        done += skew / 4 * 3;
        dst += skew;
        done = encode_blocks<true, kReads>(src, n, done, dst, spread);
        // The streamed stores are ordered before those the caller makes
        // next, such as one that tells another thread the text is there.
        _mm_sfence();
    } else {
        done = encode_blocks<false, kReads>(src, n, done, dst, spread);
    }
    // The groups left, fewer than a block's and more than none, are encoded
    // again with the block that ends at the last whole group, loaded so that
    // its load ends at n; it writes the same symbols as before where it
    // overlaps the blocks done.
    const std::size_t groups = n / 3;
    const std::size_t whole = groups * 3;
    if (whole == done || n < V::kBytes) return done;
    if (whole - done > kBlock) {
        // More than a block is left (n - done < kReach, so whole - done
        // exceeds kBlock by at most 3): the next block is loaded so that its
        // load ends where the block does.
        V::store(dst, encode_last_block<kReads>(src + done + kBlock - V::kBytes, 0));
    }
    dst = symbols + groups * 4;
    V::store(dst - V::kBytes, encode_last_block<kReads>(src + n - V::kBytes, n - whole));
    return whole;
}

// With AVX2 a text of fewer than kShortInput bytes reads its blocks'
// constants as operands: its few blocks then pay neither for building eight
// constants in registers, each a broadcast from a general register, nor, in
// 64-bit Windows code, for saving and restoring the registers that hold
// them (see TALVINE_LONG_TEXT_FRAME).  With the symbols' end passed back
// in dst, where it took divisions by 3, 64-byte calls measured 1.22 times
// as fast natively and lines of 76 1.14 (two texts); through the 64-bit DLL
// 1.24 and 1.14, the 32-bit one 1.11 and 1.06.  SSSE3 loads its constants
// from tables already, and read as operands 64-byte calls took 1.02-1.07
// times as long.
constexpr std::size_t kShortInput = V::kBytes == 32 ? 4 * V::kBytes : 0;

// In 64-bit Windows code, where xmm6 to xmm15 belong to the caller, the
// loops of longer texts are a function of their own, so that only those
// texts save and restore the ten of them that the loops hold.  So are they
// in 32-bit code, which leaves the short texts' code the registers and a
// smaller frame: the 32-bit DLL's 64-byte calls 1.02 times as fast.
// Elsewhere they stay inline, where a call more measured 0.98 times as fast
// at 1 KiB.
#if defined(_WIN64) || defined(__i386__)
#define TALVINE_LONG_TEXT_FRAME __attribute__((noinline))
#else
#define TALVINE_LONG_TEXT_FRAME inline __attribute__((always_inline))
#endif

// The function that holds the loops starts at a 64-byte boundary, and in
// 64-bit code the loops at 32-byte ones, so that their places do not move
// with the code before them.  At 64 KiB the places that edits elsewhere in
// the library gave them measured 0.95-1.0 times as fast with AVX2 and
// 0.94-0.95 with SSSE3, where the loop of two blocks started 16 bytes past
// a boundary.  The 32-bit DLL's loops aligned so encoded 64 bytes and 64
// KiB 0.96-0.97 times as fast.
#if defined(__clang__) || defined(__i386__)
#define TALVINE_ENCODER_LOOPS_ALIGNED __attribute__((aligned(64)))
#else
#define TALVINE_ENCODER_LOOPS_ALIGNED __attribute__((aligned(64), optimize("align-loops=32")))
#endif

TALVINE_TARGET TALVINE_LONG_TEXT_FRAME TALVINE_ENCODER_LOOPS_ALIGNED std::size_t
encode_long_groups(const std::uint8_t *src, std::size_t n, std::uint8_t *&dst) {
    // A pointer of this frame's own, which no store of symbols can change:
    // out of line, dst is the caller's, and the loops would store it and
    // load it again around every store.
    std::uint8_t *out = dst;
    const std::size_t done = encode_groups<Reads::kNone>(src, n, out);
    dst = out;
    return done;
}

// The groups that the blocks leave go to the scalar code from here, so
// that a short call makes one call.  When the blocks leave only the one or
// two bytes after the whole groups, as they do from V::kBytes bytes on,
// their symbols are written here: the scalar kernel's frame, which holds a
// turn of four groups, cost a 64-byte call 1.04-1.07 times its time.  A
// text too short for a block goes on in a jump, ahead of the frame, to the
// narrower kernel (encode_text_below_block): through the frame and the
// tests of the blocks, texts of 3 to 27 bytes took 1.05-1.2 times as long
// as with the portable kernel alone.
static_assert(V::kLoad12Reach >= kNoBlockBelow);
TALVINE_TARGET TALVINE_ENCODER_LOOPS_ALIGNED void encode_text(const std::uint8_t *src, std::size_t n,
                                                              std::uint8_t *dst) {
    if (n < V::kLoad12Reach) return encode_text_below_block(src, n, dst);
    const std::size_t done =
        n < kShortInput ? encode_groups<Reads::kAll>(src, n, dst) : encode_long_groups(src, n, dst);
    if (n - done < 3) {
        if (done != n) last_symbols(src + done, n - done, dst);
    } else {
        encode_text_scalar(src + done, n - done, dst);
    }
}

// The block of symbols from byte `at` of a line, where a line at the start
// of the input has no bytes before it: a block there that starts within
// V::kLoadBack bytes of it is loaded lane by lane.  Either load ends by
// kReach bytes past the block's start (V::kLoad12Reach is no more).
template <bool kFirstLine>
TALVINE_TARGET inline V::Reg encode_block_of_line(const std::uint8_t *line, std::size_t at, V::Reg spread) {
    // In 32-bit code the first line's constants are read from tables (see
    // Reads): a text of a line or two then makes no copies, and the loops
    // of the lines after it set theirs up only where they run.  64-bit code
    // holds them in registers: read so, lines of 76 took 1.07 times as long
    // at 1 KiB.
    constexpr Reads kReads = kFirstLine && sizeof(void *) == 4 ? Reads::kAll : Reads::kNone;
    if (kFirstLine && at < V::kLoadBack)
        return symbols_of_values<kReads>(values_of_groups<kReads>(V::load_12_per_lane(line + at), spread_for<0>()));
    return encode_block<kReads>(line + at, spread);
}

// Where N is known, in 64-bit code, the loops over lines take the first
// steps of all a turn's blocks before they store any, so that each block's
// chain of dependent steps overlaps the others'.  Through fnEncoderB64 at
// 64 KiB, against storing each block as it is encoded: single lines that
// hold the values are 1.04-1.09 times as fast at 60 to 160 symbols a line.
// Pairs of lines of 2 or 3 blocks hold only the spread words: 1.03-1.05
// times as fast (40 to 76 symbols), where holding the values measured
// 0.95-0.98.  From 4 blocks on pairs hold the values: 1.01-1.06 times as
// fast at 100 to 136 symbols, and 1.02-1.03 against the words.  The 8
// registers of 32-bit code hold neither.
enum class Held { kNothing, kWords, kValues };

template <std::size_t N, bool kPairs>
constexpr Held kHeldOf = sizeof(void *) != 8 || N == 0 ? Held::kNothing
                         : kPairs && N < 4            ? Held::kWords
                                                      : Held::kValues;

// What a turn holds of a block, from its spread words.
template <Held kHeld>
TALVINE_TARGET inline V::Reg held_of_words(V::Reg words) {
    if constexpr (kHeld == Held::kValues)
        return values_of_words(words);
    else
        return words;
}

// The symbols of a turn's block `i`, which starts `at` bytes into `line`:
// those of what the turn holds (`held`), else encoded here.
template <Held kHeld, bool kFirstLine = false>
TALVINE_TARGET inline V::Reg symbols_of_turn_block(const V::Reg *held, std::size_t i, const std::uint8_t *line,
                                                   std::size_t at, V::Reg spread) {
    if constexpr (kHeld == Held::kValues)
        return symbols_of_values(held[i]);
    else if constexpr (kHeld == Held::kWords)
        return symbols_of_values(values_of_words(held[i]));
    else
        return encode_block_of_line<kFirstLine>(line, at, spread);
}

// One line of `width` symbols, a multiple of 4, from the `width` / 4 * 3
// bytes at `line`: blocks at the symbols 0, V::kBytes, ... and a last one
// ending at the line's end, which overlaps the one before and stores the
// same symbols there.  N, when not 0, is the line's blocks, known at
// compile time.
template <bool kFirstLine, std::size_t N>
TALVINE_TARGET inline void encode_line(const std::uint8_t *line, std::uint8_t *out, std::size_t width, V::Reg spread) {
    constexpr std::size_t kBlock = V::kBytes / 4 * 3;
    const std::size_t blocks = N != 0 ? N : (width + V::kBytes - 1) / V::kBytes;
    const std::size_t last = (width - V::kBytes) / 4 * 3;
    constexpr Held kHeld = kFirstLine ? Held::kNothing : kHeldOf<N, false>;
    V::Reg held[kHeld != Held::kNothing ? N : 1];
    if constexpr (kHeld != Held::kNothing) {
        for (std::size_t b = 0; b + 1 < N; ++b) held[b] = held_of_words<kHeld>(words_of_block(line + b * kBlock, spread));
        held[N - 1] = held_of_words<kHeld>(words_of_block(line + last, spread));
    }
    for (std::size_t b = 0; b + 1 < blocks; ++b)
        V::store(out + b * V::kBytes,
                 symbols_of_turn_block<kHeld, kFirstLine>(held, b, line, b * kBlock, spread));
    V::store(out + width - V::kBytes, symbols_of_turn_block<kHeld, kFirstLine>(held, blocks - 1, line, last, spread));
}

// The spread words of the last 16 symbols of two lines, from the 12 bytes at
// `first` and the 12 at `second`, one line's in each lane: the first lane
// is loaded V::kLoadBack bytes early, as in encode_block, the second from
// its bytes on, so that `spread` finds both.  The first load ends with the
// first line's bytes, the second 4 bytes past the second line's.  W is V, a
// parameter only so that code for registers of one lane never looks for
// the loads and stores of halves.
template <typename W = V>
TALVINE_TARGET inline typename W::Reg words_of_two_tails(const std::uint8_t *first, const std::uint8_t *second,
                                                         typename W::Reg spread) {
    return W::shuffle(W::load_halves(first - W::kLoadBack, second), spread);
}

// Two lines of N blocks a turn (N is 0 where not known at compile time),
// for widths whose last block holds fewer symbols of its own than half a
// register: each line's whole blocks, then one register for the end of both
// lines, a lane each, overlapping the blocks before them with the same
// symbols; 2 N - 1 blocks for two lines instead of 2 N.  Each lane is its
// line's last 15 symbols and the LF after them, so that no LF is stored as
// a byte of its own but the one before the first line paired.  The stores
// go in the order of their places, which measured faster than storing the
// two lines' blocks in turn.
//
// Bounds: a line's whole blocks load from V::kLoadBack bytes before their
// start to kReach past it, and the last of them starts at the line's byte
// (N - 2) kBlock, so its load ends by (N - 1) kBlock + 4, no further than
// the line's bytes (a width above (N - 1) V::kBytes holds more than
// (N - 1) kBlock bytes) plus 4; the tails' loads end by the second line's
// bytes plus 4.  The loop keeps kReach bytes past a turn's lines, more than
// those 4: then the next line's first block is encoded after the loop (by
// the loops that follow it), which puts the LF after the turn's second
// line in the text written.  Every load starts at or after src: the lines
// paired follow the first one.
template <std::size_t N, typename W = V>
TALVINE_TARGET inline void encode_line_pairs(const std::uint8_t *src, std::size_t n, std::size_t width,
                                             std::size_t &done, std::uint8_t *&out, typename W::Reg spread) {
    constexpr std::size_t kBlock = W::kBytes / 4 * 3;
    constexpr std::size_t kReach = W::kBytes - W::kLoadBack;
    constexpr std::size_t kHalf = W::kBytes / 2;
    const std::size_t bytes = width / 4 * 3;
    const std::size_t blocks = N != 0 ? N : (width + W::kBytes - 1) / W::kBytes;
    // A line's last kHalf symbols are the last kHalf / 4 * 3 of its bytes.
    const std::size_t tail = bytes - kHalf / 4 * 3;
    const std::size_t least = 2 * bytes + kReach;
    constexpr Held kHeld = kHeldOf<N, true>;
    if (n - done < least) return;
    *out = '\n';
    // The turns run on pointers alone, which leaves 32-bit code registers
    // for them: the last turn's first line starts at `last`.
    const std::uint8_t *const last = src + n - least;
    const std::uint8_t *first = src + done;
    for (; first <= last; first += 2 * bytes, out += 2 * (width + 1)) {
        const std::uint8_t *second = first + bytes;
        std::uint8_t *to_first = out + 1;
        std::uint8_t *to_second = to_first + width + 1;
        // The first line's blocks are 0 to N - 2, the tails N - 1, the
        // second line's N to 2 N - 2.
        typename W::Reg held[kHeld != Held::kNothing ? 2 * N - 1 : 1];
        if constexpr (kHeld != Held::kNothing) {
            for (std::size_t b = 0; b + 1 < N; ++b) {
                held[b] = held_of_words<kHeld>(words_of_block(first + b * kBlock, spread));
                held[N + b] = held_of_words<kHeld>(words_of_block(second + b * kBlock, spread));
            }
            held[N - 1] = held_of_words<kHeld>(words_of_two_tails<W>(first + tail, second + tail, spread));
        }
        for (std::size_t b = 0; b + 1 < blocks; ++b)
            W::store(to_first + b * W::kBytes, symbols_of_turn_block<kHeld>(held, b, first, b * kBlock, spread));
        typename W::Reg tails;
        if constexpr (kHeld != Held::kNothing)
            tails = symbols_of_turn_block<kHeld>(held, N - 1, first, 0, spread);
        else
            tails = symbols_of_values(values_of_words(words_of_two_tails<W>(first + tail, second + tail, spread)));
        const typename W::Reg ends = W::down_one_in_lanes(tails, W::splat8('\n'));
        W::store_low_half(to_first + width + 1 - kHalf, ends);
        for (std::size_t b = 0; b + 1 < blocks; ++b)
            W::store(to_second + b * W::kBytes,
                     symbols_of_turn_block<kHeld>(held, N + b, second, b * kBlock, spread));
        W::store_high_half(to_second + width + 1 - kHalf, ends);
    }
    done = static_cast<std::size_t>(first - src);
}

template <std::size_t N>
TALVINE_TARGET inline std::size_t encode_lines_of(const std::uint8_t *src, std::size_t n, std::uint8_t *dst,
                                                  std::size_t width, std::size_t done, V::Reg spread) {
    constexpr std::size_t kBlock = V::kBytes / 4 * 3;
    constexpr std::size_t kReach = V::kBytes - V::kLoadBack;
    const std::size_t bytes = width / 4 * 3;
    const std::size_t reach = bytes - kBlock + kReach;
    std::uint8_t *out = dst + done / 3 * 4 + done / bytes - 1;
    // With two lanes to a register, lines whose last block holds fewer
    // symbols of their own than a lane, with room for the LF after them,
    // go two at a time.
    if constexpr (V::kBytes == 32) {
        if (width % V::kBytes != 0 && width % V::kBytes < V::kBytes / 2)
            encode_line_pairs<N>(src, n, width, done, out, spread);
    }
    for (; n - done >= reach; done += bytes, out += width + 1) {
        *out = '\n';
        encode_line<false, N>(src + done, out + 1, width, spread);
    }
    // The next line's whole blocks that the input still holds.
    std::size_t at = 0;
    for (; at + kBlock <= bytes && n - done - at >= kReach; at += kBlock)
        V::store(out + 1 + at / 3 * 4, encode_block(src + done + at, spread));
    if (at != 0) *out = '\n';
    return done + at;
}

// In 32-bit code the loops of the lines after the first are a function of
// their own, whose set-up only a text of more than a line pays for: inlined,
// GCC copied their constants to the stack before the first line and kept
// the loops' registers as a first line read from tables left them, a spill
// more a turn.  In 64-bit code they keep the first line's constants.
#if defined(__i386__)
#define TALVINE_ENCODER_OWN_FRAME __attribute__((noinline))
#else
#define TALVINE_ENCODER_OWN_FRAME inline __attribute__((always_inline))
#endif

// The lines of whole groups after the first; the common widths get loops
// of their own, without a loop over the line's blocks.
TALVINE_TARGET TALVINE_ENCODER_OWN_FRAME std::size_t encode_lines_after_first(const std::uint8_t *src, std::size_t n,
                                                                              std::uint8_t *dst, std::size_t width,
                                                                              V::Reg spread) {
    const std::size_t bytes = width / 4 * 3;
    switch ((width + V::kBytes - 1) / V::kBytes) {
        case 2: return encode_lines_of<2>(src, n, dst, width, bytes, spread);
        case 3: return encode_lines_of<3>(src, n, dst, width, bytes, spread);
        case 4: return encode_lines_of<4>(src, n, dst, width, bytes, spread);
        case 5: return encode_lines_of<5>(src, n, dst, width, bytes, spread);
        default: return encode_lines_of<0>(src, n, dst, width, bytes, spread);
    }
}

// Lines of whole groups: every line's blocks stand at the same places, each
// block's symbols are stored straight to their place, and the LF before
// each line after the first goes in as a byte of its own; no block holds an
// LF.  A line's loads end kReach - kBlock bytes past its bytes, at most n.
TALVINE_TARGET inline std::size_t encode_lines_of_whole_groups(const std::uint8_t *src, std::size_t n,
                                                                std::uint8_t *dst, std::size_t width) {
    constexpr std::size_t kBlock = V::kBytes / 4 * 3;
    constexpr std::size_t kReach = V::kBytes - V::kLoadBack;
    const std::size_t bytes = width / 4 * 3;
    const std::size_t reach = bytes - kBlock + kReach;
    if (n < reach) return 0;
    const V::Reg spread = spread_for<V::kLoadBack>();
    encode_line<true, 0>(src, dst, width, spread);
    // No block of the next line fits: a short text ends here, before the
    // loops' set-up.
    if (n - bytes < kReach) return bytes;
    // The loops take the spread in a register, so GCC ends them with the
    // upper halves in use: the scalar code that finishes the text then
    // waited on them, and 64 KiB in lines of 76 took 1.04 times as long.
    const std::size_t done = encode_lines_after_first(src, n, dst, width, spread);
    V::clear_upper();
    return done;
}

// Lines: each block's symbols go straight to their place in the text.  An
// LF due inside a block's window (its symbols and the LF, V::kBytes + 1
// bytes) at position j is placed in the register: the symbols before j,
// the LF at j, the symbols after it moved up a byte; the last symbol, moved
// out, is stored on its own.  A width of at least V::kBytes puts at most one LF
// in a window; smaller widths are left to the driver.  Lines of whole groups
// go a line at a time instead, with no LF in any block.
TALVINE_TARGET std::size_t encode_lines(const std::uint8_t *src, std::size_t n, std::uint8_t *dst, std::size_t width) {
    constexpr std::size_t kBlock = V::kBytes / 4 * 3;
    constexpr std::size_t kReach = V::kBytes - V::kLoadBack;
    if (width < V::kBytes || n < V::kLoad12Reach) return 0;
    // In 32-bit code too: in neither loop do its 8 registers hold all the
    // blocks' constants, and in both the rest are read from memory as
    // operands, mostly from copies on the stack; line by line measured
    // 1.3 times as fast at 76 symbols a line.
    if (width % 4 == 0) return encode_lines_of_whole_groups(src, n, dst, width);
    constexpr x86::Lane kRamp = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    constexpr x86::Lane kRampHigh = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    const V::Reg ramp = V::lanes(kRamp, kRampHigh);
    const V::Reg spread = spread_for<V::kLoadBack>();
    // `due`: the symbols before the next LF, from the window's first one.
    std::size_t due = width;
    std::uint8_t *out = dst;
    V::Reg symbols = symbols_of_values(values_of_groups(V::load_12_per_lane(src), spread_for<0>()));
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
