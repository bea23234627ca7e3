#include "frame/cpu_features.h"

#include <atomic>

namespace talvine {
namespace {

std::uint32_t detect() { return 0; }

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
