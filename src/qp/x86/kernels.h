// The SIMD quoted-printable block kernels, one per instruction set, with
// the contract of Kernels::decode_blocks.  Only x86 builds have them, and
// only a CPU with the instruction set may call them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qp/kernels.h"

namespace talvine::qp {

namespace ssse3 {
Progress decode_blocks(const std::uint8_t *text, std::size_t n, std::uint8_t *dst);
}  // namespace ssse3

namespace avx2 {
Progress decode_blocks(const std::uint8_t *text, std::size_t n, std::uint8_t *dst);
}  // namespace avx2

}  // namespace talvine::qp
