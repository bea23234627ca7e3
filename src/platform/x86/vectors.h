// The SSSE3 and AVX2 registers behind one set of names, so that each kernel
// is written once and instantiated per instruction set (see
// base64/x86/encode_impl.h and translate/x86/blocks_impl.h).
//
// Every function carries its own target attribute instead of the file being
// compiled with -mssse3 or -mavx2: the library must load and run its
// portable code on any x86 CPU, and only code that the dispatcher reaches
// after asking cpuid may use these instructions.  The bitwise operators &, |
// and ^ come with the compiler's vector types and are used as they stand.
//
// A "lane" is 16 bytes: SSSE3 has one, AVX2 two, and the byte shuffle
// (pshufb) works within each lane, so tables of 16 bytes are repeated in
// every lane.
#pragma once

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#define TALVINE_TARGET_SSSE3 __attribute__((target("ssse3")))
#define TALVINE_TARGET_AVX2 __attribute__((target("avx2")))
#define TALVINE_UNCHECKED __attribute__((no_sanitize("address", "thread")))

namespace talvine::x86 {

using Lane = std::array<std::uint8_t, 16>;

// Marks a loop's constant as one that the compiler may not rebuild (see
// pinned() below).
#if defined(__i386__)
#define TALVINE_PIN(r) __asm__("" : "+x"(r))
#else
#define TALVINE_PIN(r) static_cast<void>(r)
#endif

// `p`, as a value the compiler cannot trace to where it came from: it
// neither folds loads through it into constants nor keeps a copy of what it
// read through it before, and it allocates the pointer where it is used.
// 32-bit code takes it where GCC's choices for 8 vector and 7 general
// registers would go through the stack.
template <typename T>
inline T *unseen(T *p) {
    __asm__("" : "+r"(p));
    return p;
}

struct Ssse3 {
    using Reg = __m128i;
    static constexpr std::size_t kBytes = 16;
    // load_12_per_lane reads this many bytes for its 12.
    static constexpr std::size_t kLoad12Reach = 16;
    // A plain load puts the 12 bytes of a lane that starts this many bytes
    // after the load's address in place.
    static constexpr std::size_t kLoadBack = 0;

#define TALVINE_FN TALVINE_TARGET_SSSE3 static inline
    TALVINE_FN Reg load(const std::uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const Reg *>(p)); }
    TALVINE_FN void store(std::uint8_t *p, Reg r) { _mm_storeu_si128(reinterpret_cast<Reg *>(p), r); }
    // Stores to p, kBytes-aligned, without reading the line into the
    // caches first; such stores are ordered only by a fence.
    TALVINE_FN void stream(std::uint8_t *p, Reg r) { _mm_stream_si128(reinterpret_cast<Reg *>(p), r); }
    // The 16 bytes at `lane` in every lane.
    TALVINE_FN Reg lanes(const std::uint8_t *lane) { return load(lane); }
    TALVINE_FN Reg lanes(const Lane &t) { return lanes(t.data()); }
    // The first lane's table (SSSE3 has no other).
    TALVINE_FN Reg lanes(const Lane &first, const Lane &) { return lanes(first); }
    // Every lane the or of all lanes (SSSE3 has one).
    TALVINE_FN Reg or_of_lanes(Reg a) { return a; }
    TALVINE_FN Reg splat8(std::uint8_t b) { return _mm_set1_epi8(static_cast<char>(b)); }
    TALVINE_FN Reg splat32(std::uint32_t w) { return _mm_set1_epi32(static_cast<int>(w)); }
    // `r`, which the compiler may not see through.  With the 8 vector
    // registers of 32-bit code a loop's constants spill, and GCC rebuilds
    // a spilled splat inside the loop (mov, movd, broadcast) rather than
    // read it back; a pinned one is read back, mostly straight as an
    // operand.  Code for x86-64 keeps its constants in registers, and
    // pinning there changes nothing.  Only for constants that no
    // instruction takes as an immediate or folds away.
    TALVINE_FN Reg pinned(Reg r) {
        TALVINE_PIN(r);
        return r;
    }
    // Marks the upper halves of the AVX registers unused, before a kernel
    // returns from a function that takes or returns a register: GCC leaves
    // them in use there, and SSE code without VEX that runs next waits on
    // them at its first step.  Registers of 16 bytes leave nothing to clear.
    TALVINE_FN void clear_upper() {}
    TALVINE_FN Reg add8(Reg a, Reg b) { return _mm_add_epi8(a, b); }
    TALVINE_FN Reg sub8(Reg a, Reg b) { return _mm_sub_epi8(a, b); }
    TALVINE_FN Reg min_u8(Reg a, Reg b) { return _mm_min_epu8(a, b); }
    TALVINE_FN Reg max_u8(Reg a, Reg b) { return _mm_max_epu8(a, b); }
    TALVINE_FN Reg equal8(Reg a, Reg b) { return _mm_cmpeq_epi8(a, b); }
    TALVINE_FN Reg greater_s8(Reg a, Reg b) { return _mm_cmpgt_epi8(a, b); }
    TALVINE_FN Reg shuffle(Reg table, Reg index) { return _mm_shuffle_epi8(table, index); }
    TALVINE_FN Reg mul_high_u16(Reg a, Reg b) { return _mm_mulhi_epu16(a, b); }
    TALVINE_FN Reg mul_low_16(Reg a, Reg b) { return _mm_mullo_epi16(a, b); }
    TALVINE_FN Reg mul_add_u8s8(Reg a, Reg b) { return _mm_maddubs_epi16(a, b); }
    TALVINE_FN Reg mul_add_16(Reg a, Reg b) { return _mm_madd_epi16(a, b); }
    TALVINE_FN Reg shift_right16_by4(Reg a) { return _mm_srli_epi16(a, 4); }
    TALVINE_FN std::uint32_t top_bits(Reg a) { return static_cast<std::uint32_t>(_mm_movemask_epi8(a)); }
    TALVINE_FN bool all_zero(Reg a) { return top_bits(equal8(a, splat8(0))) == 0xFFFF; }
    // Each byte of `mask` (all ones or all zeros) picks from `set` or `clear`.
    TALVINE_FN Reg select(Reg mask, Reg set, Reg clear) { return _mm_or_si128(mask & set, _mm_andnot_si128(mask, clear)); }
    // Byte i of the result is byte i - 1 of a; byte 0 is zero.
    TALVINE_FN Reg shift_up_one(Reg a) { return _mm_slli_si128(a, 1); }
    TALVINE_FN std::uint8_t last_byte(Reg a) { return static_cast<std::uint8_t>(_mm_cvtsi128_si32(_mm_srli_si128(a, 15))); }

    // Loads that may read past the end of a text, within its page (see
    // the callers): the address sanitizer must not check them.  They call
    // the intrinsics, which are always inlined, even into unoptimised code.
    TALVINE_FN TALVINE_UNCHECKED Reg load_ahead(const std::uint8_t *p) {
        return _mm_loadu_si128(reinterpret_cast<const Reg *>(p));
    }
    TALVINE_FN TALVINE_UNCHECKED Reg load_aligned_ahead(const std::uint8_t *p) {
        return _mm_load_si128(reinterpret_cast<const Reg *>(p));
    }
    TALVINE_FN Reg load_low64(const std::uint8_t *p) { return _mm_loadl_epi64(reinterpret_cast<const Reg *>(p)); }
    TALVINE_FN void store_low64(std::uint8_t *p, Reg r) { _mm_storel_epi64(reinterpret_cast<Reg *>(p), r); }
    // (movhpd would do it in one, but its intrinsic takes an aligned double.)
    TALVINE_FN void store_high64(std::uint8_t *p, Reg r) { store_low64(p, _mm_unpackhi_epi64(r, r)); }
    TALVINE_FN Reg unpack_low64(Reg low, Reg high) { return _mm_unpacklo_epi64(low, high); }

    TALVINE_FN Reg load_12_per_lane(const std::uint8_t *p) { return load(p); }
    // The 12 bytes that end 4 bytes before the register's end start at byte
    // kLastBlockAt of its lane.
    static constexpr std::size_t kLastBlockAt = 4;
    TALVINE_FN Reg lanes_of_last_block(Reg r) { return r; }
    // Stores bytes 0 to 11 of the register and nothing beyond them.
    TALVINE_FN void store_12_per_lane(std::uint8_t *p, Reg r) {
        _mm_storel_epi64(reinterpret_cast<Reg *>(p), r);
        const std::uint32_t last = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(r, 8)));
        std::memcpy(p + 8, &last, 4);
    }
    // Stores bytes 0 to 11, and anything in the 4 bytes after them.
    TALVINE_FN void store_12_per_lane_and_more(std::uint8_t *p, Reg r) { store(p, r); }
    // Bytes kFrom to kFrom + 15 of the 32 that `first` and then `second`
    // hold, as they stand in memory.
    template <int kFrom>
    TALVINE_FN Reg bytes_from(Reg first, Reg second) {
        return _mm_alignr_epi8(second, first, kFrom);
    }
    TALVINE_FN Reg shift_left16_by4(Reg a) { return _mm_slli_epi16(a, 4); }
    // if_set where the top bit of `mask` is set, if_clear elsewhere.
    // pblendvb is SSE4.1, so the top bit is widened to the whole byte.
    TALVINE_FN Reg blend_by_top_bit(Reg mask, Reg if_set, Reg if_clear) {
        const Reg whole = _mm_cmpgt_epi8(_mm_setzero_si128(), mask);
        return (if_set & whole) | _mm_andnot_si128(whole, if_clear);
    }
    // The register as pieces of 8 bytes, lowest first, each loaded from or
    // stored to its own address.
    static constexpr std::size_t kPieces = kBytes / 8;
    TALVINE_FN Reg load_pieces(const std::uint8_t *const (&from)[kPieces]) {
        const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(from[0]));
        return _mm_castps_si128(_mm_loadh_pi(_mm_castsi128_ps(low), reinterpret_cast<const __m64 *>(from[1])));
    }
    TALVINE_FN void store_pieces(std::uint8_t *const (&to)[kPieces], Reg r) {
        // movlps rather than movq, which 32-bit code would split through
        // general registers; the float forms carry no alignment of their own.
        _mm_storel_pi(reinterpret_cast<__m64 *>(to[0]), _mm_castsi128_ps(r));
        _mm_storeh_pi(reinterpret_cast<__m64 *>(to[1]), _mm_castsi128_ps(r));
    }
#undef TALVINE_FN
};

struct Avx2 {
    using Reg = __m256i;
    static constexpr std::size_t kBytes = 32;
    // The second lane's 12 bytes are loaded from byte 12 on, 16 at a time.
    static constexpr std::size_t kLoad12Reach = 12 + 16;
    // A load 4 bytes early puts bytes 0-11 at 4-15 of the first lane and
    // bytes 12-23 at 0-11 of the second.
    static constexpr std::size_t kLoadBack = 4;

#define TALVINE_FN TALVINE_TARGET_AVX2 static inline
    TALVINE_FN Reg load(const std::uint8_t *p) { return _mm256_loadu_si256(reinterpret_cast<const Reg *>(p)); }
    TALVINE_FN void store(std::uint8_t *p, Reg r) { _mm256_storeu_si256(reinterpret_cast<Reg *>(p), r); }
    TALVINE_FN void stream(std::uint8_t *p, Reg r) { _mm256_stream_si256(reinterpret_cast<Reg *>(p), r); }
    TALVINE_FN Reg lanes(const std::uint8_t *lane) {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(lane)));
    }
    TALVINE_FN Reg lanes(const Lane &t) { return lanes(t.data()); }
    // `first` in the low lane, `second` in the high one.
    TALVINE_FN Reg lanes(const Lane &first, const Lane &second) {
        return _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(second.data()),
                                   reinterpret_cast<const __m128i *>(first.data()));
    }
    TALVINE_FN Reg or_of_lanes(Reg a) { return a | _mm256_permute2x128_si256(a, a, 0x01); }
    TALVINE_FN Reg splat8(std::uint8_t b) { return _mm256_set1_epi8(static_cast<char>(b)); }
    TALVINE_FN Reg splat32(std::uint32_t w) { return _mm256_set1_epi32(static_cast<int>(w)); }
    // See Ssse3::pinned.
    TALVINE_FN Reg pinned(Reg r) {
        TALVINE_PIN(r);
        return r;
    }
    // See Ssse3::clear_upper.
    TALVINE_FN void clear_upper() { _mm256_zeroupper(); }
    TALVINE_FN Reg add8(Reg a, Reg b) { return _mm256_add_epi8(a, b); }
    TALVINE_FN Reg sub8(Reg a, Reg b) { return _mm256_sub_epi8(a, b); }
    TALVINE_FN Reg min_u8(Reg a, Reg b) { return _mm256_min_epu8(a, b); }
    TALVINE_FN Reg max_u8(Reg a, Reg b) { return _mm256_max_epu8(a, b); }
    TALVINE_FN Reg equal8(Reg a, Reg b) { return _mm256_cmpeq_epi8(a, b); }
    TALVINE_FN Reg greater_s8(Reg a, Reg b) { return _mm256_cmpgt_epi8(a, b); }
    TALVINE_FN Reg shuffle(Reg table, Reg index) { return _mm256_shuffle_epi8(table, index); }
    TALVINE_FN Reg mul_high_u16(Reg a, Reg b) { return _mm256_mulhi_epu16(a, b); }
    TALVINE_FN Reg mul_low_16(Reg a, Reg b) { return _mm256_mullo_epi16(a, b); }
    TALVINE_FN Reg mul_add_u8s8(Reg a, Reg b) { return _mm256_maddubs_epi16(a, b); }
    TALVINE_FN Reg mul_add_16(Reg a, Reg b) { return _mm256_madd_epi16(a, b); }
    TALVINE_FN Reg shift_right16_by4(Reg a) { return _mm256_srli_epi16(a, 4); }
    TALVINE_FN std::uint32_t top_bits(Reg a) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(a)); }
    TALVINE_FN bool all_zero(Reg a) { return _mm256_testz_si256(a, a) != 0; }
    TALVINE_FN Reg select(Reg mask, Reg set, Reg clear) { return _mm256_blendv_epi8(clear, set, mask); }
    // Byte i of the result is byte i - 1 of a, across the lanes; byte 0 is
    // zero.  The low lane moved to the high one supplies byte 15.
    TALVINE_FN Reg shift_up_one(Reg a) {
        return _mm256_alignr_epi8(a, _mm256_permute2x128_si256(a, a, 0x08), 15);
    }
    TALVINE_FN std::uint8_t last_byte(Reg a) { return static_cast<std::uint8_t>(_mm256_extract_epi8(a, 31)); }

    // The 24 bytes that end 8 bytes before the register's end, at 8 to 31,
    // spread over the lanes: bytes 4 to 19 of the register in the low lane
    // and 16 to 31 in the high one put each lane's 12 bytes at kLastBlockAt.
    static constexpr std::size_t kLastBlockAt = 4;
    TALVINE_FN Reg lanes_of_last_block(Reg r) {
        return _mm256_permutevar8x32_epi32(r, _mm256_setr_epi32(1, 2, 3, 4, 4, 5, 6, 7));
    }
    // The 16 bytes at `low` in the low lane and the 16 at `high` in the
    // high one; and the stores of one lane, 16 bytes.
    TALVINE_FN Reg load_halves(const std::uint8_t *low, const std::uint8_t *high) {
        return _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(high), reinterpret_cast<const __m128i *>(low));
    }
    // Byte i of each lane is byte i + 1 of a's lane, byte 15 byte 0 of
    // last's.
    TALVINE_FN Reg down_one_in_lanes(Reg a, Reg last) { return _mm256_alignr_epi8(last, a, 1); }
    TALVINE_FN void store_low_half(std::uint8_t *p, Reg r) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm256_castsi256_si128(r));
    }
    TALVINE_FN void store_high_half(std::uint8_t *p, Reg r) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm256_extracti128_si256(r, 1));
    }
    // Bytes 0 to 11 of the low lane, or of the high one, and nothing beyond them.
    TALVINE_FN void store_12_of_low_half(std::uint8_t *p, Reg r) { Ssse3::store_12_per_lane(p, _mm256_castsi256_si128(r)); }
    TALVINE_FN void store_12_of_high_half(std::uint8_t *p, Reg r) {
        Ssse3::store_12_per_lane(p, _mm256_extracti128_si256(r, 1));
    }
    TALVINE_FN Reg load_12_per_lane(const std::uint8_t *p) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 12));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    }
    // Stores bytes 0 to 11 of each lane, 24 bytes in a row, and nothing
    // beyond them: the lanes' useful words are first moved together.
    TALVINE_FN void store_12_per_lane(std::uint8_t *p, Reg r) {
        const Reg packed = _mm256_permutevar8x32_epi32(r, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm256_castsi256_si128(packed));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(p + 16), _mm256_extracti128_si256(packed, 1));
    }
    // Stores the lanes' bytes 0 to 11 as store_12_per_lane does, and
    // anything in the 8 bytes after them.
    TALVINE_FN void store_12_per_lane_and_more(std::uint8_t *p, Reg r) {
        store(p, _mm256_permutevar8x32_epi32(r, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7)));
    }
    // Stores bytes 0 to 11 of each lane of a, b, c and d, 96 bytes in a
    // row, as three whole registers and nothing beyond them.  Lane-crossing
    // permutes of words take more than a cycle each here, so the four are
    // joined by lane swaps and blends instead, three and four of them: the
    // words, x0-x2 of the low lane and y0-y2 of the high one, come as
    // kWordsOfFourAt places them, within their lanes, a and c by its first
    // row and b and d by its second,
    //   a, c: x0 x1 x2 -  | y1 y2 -  y0      b, d: x2 -  x0 x1 | -  y0 y1 y2
    // so that each word the three stores take from the other lane stands in
    // a place that no word of its own lane takes:
    //   first:  a.x0 a.x1 a.x2 a.y0 | a.y1 a.y2 b.x0 b.x1
    //   second: b.x2 b.y0 b.y1 b.y2 | c.x0 c.x1 c.x2 c.y0
    //   third:  c.y1 c.y2 d.x0 d.x1 | d.x2 d.y0 d.y1 d.y2
    // kStreamed: stored past the caches, to p V::kBytes-aligned (see stream).
    static constexpr std::array<std::array<std::uint8_t, 6>, 2> kWordsOfFourAt = {
        {{0, 1, 2, 7, 4, 5}, {2, 3, 0, 5, 6, 7}}};
    template <bool kStreamed = false>
    TALVINE_FN void store_12_per_lane_of_four(std::uint8_t *p, Reg a, Reg b, Reg c, Reg d) {
        // The high lane of the first register beside the low lane of the second.
        const Reg ab = _mm256_permute2x128_si256(a, b, 0x21);
        const Reg bc = _mm256_permute2x128_si256(b, c, 0x21);
        const Reg cd = _mm256_permute2x128_si256(c, d, 0x21);
        const Reg first = _mm256_blend_epi32(a, ab, 0xC8);
        const Reg second = _mm256_blend_epi32(_mm256_blend_epi32(b, c, 0xF0), bc, 0x7E);
        const Reg third = _mm256_blend_epi32(cd, d, 0xEC);
        if constexpr (kStreamed) {
            stream(p, first);
            stream(p + 32, second);
            stream(p + 64, third);
        } else {
            store(p, first);
            store(p + 32, second);
            store(p + 64, third);
        }
    }
    // The same for the first two, 48 bytes, as a whole register and a
    // lane: the second register's words x2 y0 y1 y2 in its low lane.
    TALVINE_FN void store_12_per_lane_of_two(std::uint8_t *p, Reg a, Reg b) {
        store(p, _mm256_blend_epi32(a, _mm256_permute2x128_si256(a, b, 0x21), 0xC8));
        store_low_half(p + 32, _mm256_blend_epi32(b, _mm256_permute2x128_si256(b, b, 0x01), 0x0E));
    }
    TALVINE_FN TALVINE_UNCHECKED Reg load_ahead(const std::uint8_t *p) {
        return _mm256_loadu_si256(reinterpret_cast<const Reg *>(p));
    }
    TALVINE_FN TALVINE_UNCHECKED Reg load_aligned_ahead(const std::uint8_t *p) {
        return _mm256_load_si256(reinterpret_cast<const Reg *>(p));
    }
    TALVINE_FN TALVINE_UNCHECKED Reg load_halves_ahead(const std::uint8_t *low, const std::uint8_t *high) {
        return _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(high), reinterpret_cast<const __m128i *>(low));
    }

    // Bytes kFrom to kFrom + 31 of the 64 that `first` and then `second`
    // hold, as they stand in memory.  palignr shifts within lanes, so the
    // lane that follows each lane of `first` is brought beside it first.
    template <int kFrom>
    TALVINE_FN Reg bytes_from(Reg first, Reg second) {
        return _mm256_alignr_epi8(_mm256_permute2x128_si256(first, second, 0x21), first, kFrom);
    }
    TALVINE_FN Reg shift_left16_by4(Reg a) { return _mm256_slli_epi16(a, 4); }
    // if_set where the top bit of `mask` is set, if_clear elsewhere.
    TALVINE_FN Reg blend_by_top_bit(Reg mask, Reg if_set, Reg if_clear) {
        return _mm256_blendv_epi8(if_clear, if_set, mask);
    }
    // The register as pieces of 8 bytes, lowest first, each loaded from or
    // stored to its own address.
    static constexpr std::size_t kPieces = kBytes / 8;
    TALVINE_FN Reg load_pieces(const std::uint8_t *const (&from)[kPieces]) {
        const __m128i low = Ssse3::load_pieces({from[0], from[1]});
        const __m128i high = Ssse3::load_pieces({from[2], from[3]});
        return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    }
    TALVINE_FN void store_pieces(std::uint8_t *const (&to)[kPieces], Reg r) {
        Ssse3::store_pieces({to[0], to[1]}, _mm256_castsi256_si128(r));
        Ssse3::store_pieces({to[2], to[3]}, _mm256_extracti128_si256(r, 1));
    }
#undef TALVINE_FN
};

}  // namespace talvine::x86
