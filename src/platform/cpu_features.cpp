#include "platform/cpu_features.h"

#include <atomic>

#ifdef TALVINE_X86
#include <cpuid.h>
#endif

namespace talvine {
namespace {

#ifdef TALVINE_X86

// XCR0, the register in which the OS states which register files it saves on
// a context switch.  Read with inline assembly so that no file needs -mxsave.
std::uint64_t read_xcr0() {
    std::uint32_t lo = 0;
    std::uint32_t hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return std::uint64_t{hi} << 32 | lo;
}

std::uint32_t detect() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 0;
    std::uint32_t features = 0;
    if (ecx & bit_SSSE3) features |= kSsse3;

    // A CPU with AVX2 is of no use unless the OS saves the upper halves of
    // the ymm registers (XCR0 bits 1 and 2, SSE and AVX state); XCR0 itself
    // can only be read when the OS has set OSXSAVE.
    constexpr std::uint64_t kSseAndAvxState = 0x6;
    const bool os_saves_ymm =
        (ecx & bit_OSXSAVE) && (ecx & bit_AVX) && (read_xcr0() & kSseAndAvxState) == kSseAndAvxState;
    // The AVX2 kernels count bits with POPCNT, which every CPU with AVX2 has.
    const bool popcnt = ecx & bit_POPCNT;
    if (os_saves_ymm && popcnt && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx & bit_AVX2))
        features |= kAvx2;
    return features;
}

#else

std::uint32_t detect() { return 0; }

#endif

// Bit 31 marks a computed word; like the back-end choice, a race only
// computes the same word twice.
constexpr std::uint32_t kKnown = 1u << 31;
std::atomic<std::uint32_t> g_features{0};

}  // namespace

std::uint32_t cpu_features() {
    std::uint32_t f = g_features.load(std::memory_order_relaxed);
    if (!(f & kKnown)) {
        f = detect() | kKnown;
        g_features.store(f, std::memory_order_relaxed);
    }
    return f & ~kKnown;
}

}  // namespace talvine
