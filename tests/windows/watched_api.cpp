#include "watched_api.h"

#include <span>
#include <type_traits>

#include "call_probe.h"

namespace talvine::windows {
namespace {

Targets g_targets{};
std::uint32_t g_sp_mod16 = 0;

// Per export: how many calls broke the convention, and how the first of
// them did.
struct Misses {
    long calls = 0;
    ProbedCall first{};
    std::uint32_t first_sp_mod16 = 0;
};
std::array<Misses, kExportCount> g_misses{};

std::int32_t probe(Export e, std::span<const std::uintptr_t> args) {
    const ProbedCall call = call_export(g_targets[e], args, g_sp_mod16);
    if ((call.stack_moved != 0 || call.clobbered != 0) && g_misses[e].calls++ == 0) {
        g_misses[e].first = call;
        g_misses[e].first_sp_mod16 = g_sp_mod16;
    }
    return call.result;
}

// One argument slot: a 32-bit stack word on i386, a 64-bit register or
// stack slot on x64.  The x64 convention leaves the upper half of a 32-bit
// argument undefined and hosts do leave other bits there, so the integers
// arrive with it set.
template <typename T>
std::uintptr_t argument_slot(T value) {
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<std::uintptr_t>(value);
    } else {
        static_assert(sizeof(T) == 4);
        const std::uintptr_t low = static_cast<std::uint32_t>(value);
        if constexpr (sizeof(std::uintptr_t) == 8) return low | 0xA5A5A5A5'00000000u;
        return low;
    }
}

// The wrapper that stands for export E: the caller's arguments, passed on
// through the probe.
template <Export E, typename... Args>
std::int32_t TALVINE_CALL watched(Args... args) {
    const std::array<std::uintptr_t, sizeof...(Args)> slots{argument_slot(args)...};
    return probe(E, slots);
}

std::string register_names(std::uint32_t clobbered) {
    std::string names;
    for (std::size_t i = 0; i < kWatchedRegisters.size(); ++i)
        if (clobbered >> i & 1) names += std::string(names.empty() ? "" : " ") + kWatchedRegisters[i];
    return names;
}

}  // namespace

cases::Api watched_api(const Targets &targets) {
    g_targets = targets;
    cases::Api api{};
    api.get_version = &watched<kGetDLLVer>;
    api.xlt = &watched<kTalvineXLT>;
    api.encode = &watched<kEncoderB64>;
    api.decode_b64 = &watched<kDecoderB64>;
    api.decode_qp = &watched<kDecoderQP>;
    return api;
}

void set_call_remainder(std::uint32_t sp_mod16) { g_sp_mod16 = sp_mod16; }

std::vector<std::string> take_call_failures() {
    std::vector<std::string> failures;
    for (std::size_t e = 0; e < kExportCount; ++e) {
        const Misses &m = g_misses[e];
        if (!m.calls) continue;
        std::string how;
        if (m.first.stack_moved) how = "left the stack pointer " + std::to_string(m.first.stack_moved) + " bytes off";
        if (m.first.clobbered) how += (how.empty() ? "changed " : " and changed ") + register_names(m.first.clobbered);
        failures.push_back(std::string(kExportNames[e].plain) + " broke the calling convention in " +
                           std::to_string(m.calls) + " calls, the first time it " + how + " (stack pointer " +
                           std::to_string(m.first_sp_mod16) + " mod 16 at the call)");
    }
    g_misses = {};
    return failures;
}

}  // namespace talvine::windows
