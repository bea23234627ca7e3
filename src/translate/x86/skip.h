// The SIMD skips over unmatched bytes, one per instruction set, with the
// contract of Backend::xlt_skip.  Only x86 builds have them, and only a CPU
// with the instruction set may call them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvine::translate {

namespace ssse3 {
std::size_t skip_unmatched(const std::uint8_t *p, std::size_t n, const std::uint8_t *rows);
}  // namespace ssse3

namespace avx2 {
std::size_t skip_unmatched(const std::uint8_t *p, std::size_t n, const std::uint8_t *rows);
}  // namespace avx2

}  // namespace talvine::translate
