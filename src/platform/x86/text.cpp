// The zero-byte scan of platform/text.h for SSSE3 (which needs only SSE2)
// and AVX2.  The intrinsics are written out rather than taken from
// vectors.h: the address and thread sanitizers must leave these loads alone
// (they read whole aligned blocks past both ends of the text, bytes that
// another thread may be writing), and they instrument a load by the
// attributes of the function that it is inlined into.
#include "platform/x86/text.h"

#include <immintrin.h>

#include <bit>

#define TALVINE_WHOLE_BLOCKS __attribute__((no_sanitize("address", "thread")))

namespace talvine {

// Both scans test aligned pairs of blocks, which lie in one page; two
// blocks a turn hide the latency of each test behind the next load.  The
// first pair is the one that holds s, with the bits of the bytes before s
// shifted out.  The AVX2 scan then goes on by aligned quads of blocks,
// testing each quad at once.

namespace ssse3 {

__attribute__((target("ssse3"))) TALVINE_WHOLE_BLOCKS inline std::uint32_t zeros(const __m128i *pair) {
    const __m128i zero = _mm_setzero_si128();
    const auto low = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_load_si128(pair), zero)));
    const auto high = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_load_si128(pair + 1), zero)));
    return low | high << 16;
}

__attribute__((target("ssse3"))) TALVINE_WHOLE_BLOCKS std::size_t text_length(const std::uint8_t *s) {
    constexpr std::uintptr_t kPair = 32;
    const auto at = reinterpret_cast<std::uintptr_t>(s);
    const auto *p = reinterpret_cast<const __m128i *>(at & ~(kPair - 1));
    std::uint32_t hits = zeros(p) >> (at & (kPair - 1));
    if (hits != 0) return static_cast<std::size_t>(std::countr_zero(hits));
    do {
        p += 2;
        hits = zeros(p);
    } while (hits == 0);
    return static_cast<std::size_t>(reinterpret_cast<const std::uint8_t *>(p) - s) + std::countr_zero(hits);
}

}  // namespace ssse3

namespace avx2 {

__attribute__((target("avx2"))) TALVINE_WHOLE_BLOCKS inline std::uint64_t zeros(const __m256i *pair) {
    const __m256i zero = _mm256_setzero_si256();
    const auto low = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_load_si256(pair), zero)));
    const auto high =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_load_si256(pair + 1), zero)));
    return std::uint64_t{low} | std::uint64_t{high} << 32;
}

// Whether one of the four aligned blocks at `quad` holds a zero byte: their
// bytewise minimum then does.
__attribute__((target("avx2"))) TALVINE_WHOLE_BLOCKS inline bool quad_has_zero(const __m256i *quad) {
    const __m256i low = _mm256_min_epu8(_mm256_load_si256(quad), _mm256_load_si256(quad + 1));
    const __m256i high = _mm256_min_epu8(_mm256_load_si256(quad + 2), _mm256_load_si256(quad + 3));
    const __m256i zeros = _mm256_cmpeq_epi8(_mm256_min_epu8(low, high), _mm256_setzero_si256());
    return !_mm256_testz_si256(zeros, zeros);
}

// After the first pair, the pair before the next 128-byte boundary if the
// first pair ends short of it, then aligned quads of blocks, which lie in
// one page as well; the quad that holds the zero byte is looked at pair by
// pair.
__attribute__((target("avx2"))) TALVINE_WHOLE_BLOCKS std::size_t text_length(const std::uint8_t *s) {
    constexpr std::uintptr_t kPair = 64;
    constexpr std::uintptr_t kQuad = 128;
    const auto at = reinterpret_cast<std::uintptr_t>(s);
    const auto *p = reinterpret_cast<const __m256i *>(at & ~(kPair - 1));
    std::uint64_t hits = zeros(p) >> (at & (kPair - 1));
    if (hits != 0) return static_cast<std::size_t>(std::countr_zero(hits));
    p += 2;
    if (reinterpret_cast<std::uintptr_t>(p) % kQuad != 0) {
        hits = zeros(p);
        if (hits != 0)
            return static_cast<std::size_t>(reinterpret_cast<const std::uint8_t *>(p) - s) + std::countr_zero(hits);
        p += 2;
    }
    while (!quad_has_zero(p)) p += 4;
    hits = zeros(p);
    if (hits == 0) {
        p += 2;
        hits = zeros(p);
    }
    return static_cast<std::size_t>(reinterpret_cast<const std::uint8_t *>(p) - s) + std::countr_zero(hits);
}

}  // namespace avx2
}  // namespace talvine
