#include "frame/backend.h"

#include <array>
#include <atomic>

#include "base64/codec.h"
#include "frame/cpu_features.h"

#ifdef TALVINE_X86
#include "base64/x86/kernels.h"
#include "translate/x86/blocks.h"
#endif

namespace talvine {
namespace {

// The portable back-end leaves all translation to the scalar loop.
std::size_t translate_no_blocks(const translate::PairMap &, std::uint8_t *, std::size_t) { return 0; }

constexpr Backend kScalar{"scalar", 0, base64::encode_groups_scalar, base64::decode_groups_scalar,
                          translate_no_blocks};

#ifdef TALVINE_X86
constexpr Backend kSsse3Backend{"ssse3", kSsse3, base64::ssse3::encode_groups, base64::ssse3::decode_groups,
                                translate::ssse3::translate_blocks};
constexpr Backend kAvx2Backend{"avx2", kAvx2, base64::avx2::encode_groups, base64::avx2::decode_groups,
                               translate::avx2::translate_blocks};
constexpr std::array kAll{&kScalar, &kSsse3Backend, &kAvx2Backend};
#else
constexpr std::array kAll{&kScalar};
#endif

// Null until the first call; every thread that finds it null computes the
// same choice, so the race is harmless and the result never depends on
// which thread came first.
std::atomic<const Backend *> g_active{nullptr};

}  // namespace

std::span<const Backend *const> all_backends() { return kAll; }

bool runs_here(const Backend &b) { return (cpu_features() & b.needs) == b.needs; }

const Backend &backend() {
    const Backend *b = g_active.load(std::memory_order_acquire);
    if (b == nullptr) {
        for (const Backend *candidate : kAll)
            if (runs_here(*candidate)) b = candidate;
        g_active.store(b, std::memory_order_release);
    }
    return *b;
}

void use_backend(const Backend &b) { g_active.store(&b, std::memory_order_release); }

}  // namespace talvine
