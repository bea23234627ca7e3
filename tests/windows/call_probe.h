// Calls an export the way any host would, and checks from the outside that
// the callee kept the calling convention.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace talvine::windows {

struct ProbedCall {
    std::int32_t result;
    // The stack pointer after the call minus the one before the arguments
    // were pushed: 0 when the callee left it where the convention says
    // (on i386, stdcall: it removed exactly its arguments).
    std::int32_t stack_moved;
    // The registers that the convention has the callee preserve and that
    // came back changed: bit i stands for kWatchedRegisters[i].
    std::uint32_t clobbered;
};

// The preserved registers that hold known values across the call (the
// stack and frame pointers are watched by the call itself), and the
// remainders modulo 16 of the stack pointer at a call that hosts give:
// any multiple of 4 on i386, where the convention asks for no more; 0 on
// x64, where it does.
#if defined(__i386__)
inline constexpr std::array kWatchedRegisters{"esi", "edi"};
inline constexpr std::array<std::uint32_t, 4> kCallRemainders{0, 4, 8, 12};
#else
inline constexpr std::array<std::uint32_t, 1> kCallRemainders{0};
inline constexpr std::array kWatchedRegisters{"rbx",  "rsi",  "rdi",   "r12",   "r13",   "r14",   "r15",   "xmm6", "xmm7",
                                              "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15"};
#endif

// Passes `args` (the first argument first) as the platform's convention
// does, with the stack pointer at the call instruction congruent to
// `sp_mod16` (one of kCallRemainders) modulo 16: on i386 pushed as stdcall;
// on x64 in rcx, rdx, r8, r9 and on the stack above the 32 bytes of home
// space.
ProbedCall call_export(const void *fn, std::span<const std::uintptr_t> args, std::uint32_t sp_mod16);

}  // namespace talvine::windows
