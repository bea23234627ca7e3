#include "watched_api.h"

#include <span>
#include <type_traits>

#include "stdcall_probe.h"

namespace talvine::windows {
namespace {

Targets g_targets{};
std::uint32_t g_esp_mod16 = 0;

// Per export: how many calls left the stack pointer elsewhere, and how the
// first of them did.
struct Misses {
    long calls = 0;
    std::int32_t first_moved = 0;
    std::uint32_t first_esp_mod16 = 0;
};
std::array<Misses, kExportCount> g_misses{};

std::int32_t probe(Export e, std::span<const std::uint32_t> args) {
    const ProbedCall call = call_stdcall(g_targets[e], args, g_esp_mod16);
    if (call.stack_moved != 0 && g_misses[e].calls++ == 0) {
        g_misses[e].first_moved = call.stack_moved;
        g_misses[e].first_esp_mod16 = g_esp_mod16;
    }
    return call.result;
}

// Every argument of an export is one 32-bit stack word.
template <typename T>
std::uint32_t stack_word(T value) {
    static_assert(sizeof(T) == 4);
    if constexpr (std::is_pointer_v<T>)
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(value));
    else
        return static_cast<std::uint32_t>(value);
}

// The wrapper that stands for export E: the caller's stdcall arguments,
// passed on through the probe.
template <Export E, typename... Args>
std::int32_t TALVINE_CALL watched(Args... args) {
    const std::array<std::uint32_t, sizeof...(Args)> words{stack_word(args)...};
    return probe(E, words);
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

void set_call_remainder(std::uint32_t esp_mod16) { g_esp_mod16 = esp_mod16; }

std::vector<std::string> take_stack_failures() {
    std::vector<std::string> failures;
    for (std::size_t e = 0; e < kExportCount; ++e) {
        const Misses &m = g_misses[e];
        if (m.calls)
            failures.push_back(std::string(kExportNames[e].plain) + " left the stack pointer elsewhere in " +
                               std::to_string(m.calls) + " calls, the first time " + std::to_string(m.first_moved) +
                               " bytes off (stack pointer " + std::to_string(m.first_esp_mod16) +
                               " mod 16 at the call)");
    }
    g_misses = {};
    return failures;
}

}  // namespace talvine::windows
