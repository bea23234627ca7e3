// The back-ends: the portable one and one per SIMD instruction set, and the
// choice among them.
//
// A back-end is a name, the CPU features it needs and its place in the
// list.  Each subsystem keeps a table of its kernels in the same order (see
// kernels_for() in base64/kernels.h and translate/pair_map.h), so that the
// platform layer knows nothing of what the kernels do.  Every kernel
// handles whole blocks only and reports how far it got; the subsystem's
// scalar code finishes every call, so all back-ends give the same bytes by
// construction.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

// On i386 the arguments of calls within the library, to kernels and the
// drivers around them, pass in registers rather than through the stack,
// which each call stored and the callee loaded again: the 32-bit DLL's
// 64-byte calls in lines of 76 1.035 times as fast.  The exports keep the
// calling convention of the public header.
#if defined(__i386__)
#define TALVINE_ARGS_IN_REGISTERS __attribute__((regparm(3)))
#else
#define TALVINE_ARGS_IN_REGISTERS
#endif

namespace talvine {

enum class BackendId : std::uint8_t {
    kScalar,
#ifdef TALVINE_X86
    kSsse3,
    kAvx2,
#endif
};

#ifdef TALVINE_X86
inline constexpr std::size_t kBackendCount = 3;
#else
inline constexpr std::size_t kBackendCount = 1;
#endif

struct Backend {
    const char *name;
    std::uint32_t needs;  // the cpu_features() bits it runs on
    BackendId id;

    // This back-end's entry in a subsystem's table of kernels.
    template <typename Kernels>
    const Kernels &in(const Kernels (&table)[kBackendCount]) const {
        return table[static_cast<std::size_t>(id)];
    }
};

namespace detail {

// The back-end in use; null until the first call of backend().  Every
// thread that finds it null computes the same choice, so the race is
// harmless and the result never depends on which thread came first.
inline std::atomic<const Backend *> g_active{nullptr};

// Chooses the back-end on first use and returns it.
const Backend &choose_backend();

}  // namespace detail

// The back-end in use, or null before the first call of backend().
inline const Backend *chosen_backend() { return detail::g_active.load(std::memory_order_acquire); }

// The back-end in use: the best one this CPU runs, chosen once on first use.
// Inline, since every export asks for it before its work, however small.
inline const Backend &backend() {
    const Backend *b = chosen_backend();
    return b != nullptr ? *b : detail::choose_backend();
}

// Every back-end the library holds, the portable one first and the best last.
std::span<const Backend *const> all_backends();

// Whether this CPU runs `b`.
bool runs_here(const Backend &b);

// Test hook: makes `b` the back-end in use.  Not exported from the library.
void use_backend(const Backend &b);

}  // namespace talvine
