/*
 * Lists the back-ends built for this platform and publishes the last one whose CPU needs are met
 * through the pointer that backend() reads.
 */
#include "platform/backend.h"

#include <array>
#include <atomic>

#include "platform/cpu_features.h"

namespace talvine {
namespace {

constexpr Backend kScalar{"scalar", 0, BackendId::kScalar};
#ifdef TALVINE_X86
constexpr Backend kSsse3Backend{"ssse3", kSsse3, BackendId::kSsse3};
constexpr Backend kAvx2Backend{"avx2", kAvx2, BackendId::kAvx2};
constexpr std::array kAll{&kScalar, &kSsse3Backend, &kAvx2Backend};
#else
constexpr std::array kAll{&kScalar};
#endif
static_assert(kAll.size() == kBackendCount);

constexpr bool listed_in_id_order() {
    for (std::size_t i = 0; i < kAll.size(); ++i)
        if (static_cast<std::size_t>(kAll[i]->id) != i) return false;
    return true;
}
static_assert(listed_in_id_order(), "subsystem tables are indexed by id");

}  // namespace

std::span<const Backend *const> all_backends() { return kAll; }

// All needed bits must be present: with features 1, needs 2 gives 0 and fails, while needs 0
// passes anywhere.
bool runs_here(const Backend &b) { return (cpu_features() & b.needs) == b.needs; }

const Backend &detail::choose_backend() {
    const Backend *b = nullptr;
    // Later matches overwrite earlier ones, so list order is preference; kScalar always matches,
    // which keeps b non-null.
    for (const Backend *candidate : kAll)
        if (runs_here(*candidate)) b = candidate;
    g_active.store(b, std::memory_order_release);
    return *b;
}

// Only the address is kept, so `b` must outlive its use.
void use_backend(const Backend &b) { detail::g_active.store(&b, std::memory_order_release); }

}  // namespace talvine
