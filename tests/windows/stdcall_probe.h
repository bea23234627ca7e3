// Calls a stdcall function the way any host would, and measures where the
// callee leaves the stack pointer.
#pragma once

#include <cstdint>
#include <span>

namespace talvine::windows {

struct ProbedCall {
    std::int32_t result;
    // The stack pointer after the call minus the one before the arguments
    // were pushed: 0 when the callee removed exactly its arguments.
    std::int32_t stack_moved;
};

// Pushes `args` (the first argument at the lowest address) and calls `fn`
// with the stack pointer at the call instruction congruent to
// `esp_mod16` modulo 16: 0 is what gcc's own callers give, 4, 8 and 12 are
// what hosts that keep only 4-byte alignment give.
ProbedCall call_stdcall(const void *fn, std::span<const std::uint32_t> args, std::uint32_t esp_mod16);

}  // namespace talvine::windows
