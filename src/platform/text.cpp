#include "platform/text.h"

#include <cstring>

#ifdef TALVINE_X86
#include "platform/x86/text.h"
#endif

// The scans read aligned blocks past both ends of the text (see text.h),
// which the address sanitizer would report although no such read can fault,
// and the thread sanitizer too when another thread writes those bytes (their
// values are never used).
#define TALVINE_WHOLE_BLOCKS __attribute__((no_sanitize("address", "thread")))

namespace talvine {
namespace {

// Eight bytes at a time: a word has a zero byte exactly when
// (w - 0x01..01) & ~w & 0x80..80 is not zero.
TALVINE_WHOLE_BLOCKS std::size_t text_length_scalar(const std::uint8_t *s) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kTops = 0x8080808080808080u;
    const std::uint8_t *p = s;
    while (reinterpret_cast<std::uintptr_t>(p) % 8 != 0) {
        if (*p == 0) return static_cast<std::size_t>(p - s);
        ++p;
    }
    for (;; p += 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        if ((w - kOnes) & ~w & kTops) break;
    }
    while (*p != 0) ++p;
    return static_cast<std::size_t>(p - s);
}

using Measure = std::size_t (*)(const std::uint8_t *);

// In the order of BackendId.
constexpr Measure kMeasures[kBackendCount] = {
    text_length_scalar,
#ifdef TALVINE_X86
    ssse3::text_length,
    avx2::text_length,
#endif
};

}  // namespace

std::size_t text_length(const std::uint8_t *s, const Backend &be) { return be.in(kMeasures)(s); }

}  // namespace talvine
