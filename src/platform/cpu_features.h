// What the CPU offers the SIMD back-ends, asked once.
//
// TALVINE_X86 is defined by the build when it compiles for x86 (32 or 64
// bit); only then do the SIMD back-ends exist and is the CPU asked at all.
#pragma once

#include <cstdint>

namespace talvine {

enum CpuFeature : std::uint32_t {
    kSsse3 = 1u << 0,
    kAvx2 = 1u << 1,  // set only when the OS also saves the AVX state, and with POPCNT
};

std::uint32_t cpu_features();

}  // namespace talvine
