// The SIMD Base64 kernels of each instruction set, with the contracts of
// the members of Kernels that have their names.  Only x86 builds have them,
// and only a CPU with the instruction set may call them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base64/kernels.h"

namespace talvine::base64 {

namespace ssse3 {
TALVINE_ARGS_IN_REGISTERS void encode_text(const std::uint8_t *src, std::size_t n, std::uint8_t *dst);
TALVINE_ARGS_IN_REGISTERS std::size_t encode_lines(const std::uint8_t *src, std::size_t n, std::uint8_t *dst,
                                                   std::size_t width);
TALVINE_ARGS_IN_REGISTERS std::size_t decode_text(const std::uint8_t *text, std::uint8_t *dst);
}  // namespace ssse3

namespace avx2 {
TALVINE_ARGS_IN_REGISTERS void encode_text(const std::uint8_t *src, std::size_t n, std::uint8_t *dst);
TALVINE_ARGS_IN_REGISTERS std::size_t encode_lines(const std::uint8_t *src, std::size_t n, std::uint8_t *dst,
                                                   std::size_t width);
TALVINE_ARGS_IN_REGISTERS std::size_t decode_text(const std::uint8_t *text, std::uint8_t *dst);
}  // namespace avx2

}  // namespace talvine::base64
