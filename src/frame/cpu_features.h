// What the CPU offers the SIMD back-ends, asked once.
#pragma once

#include <cstdint>

namespace talvine {

enum CpuFeature : std::uint32_t {
    kSsse3 = 1u << 0,
    kAvx2 = 1u << 1,  // set only when the OS also saves the AVX state
};

std::uint32_t cpu_features();

}  // namespace talvine
