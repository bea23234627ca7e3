// The SIMD Base64 block kernels, one pair per instruction set, with the
// contracts of Kernels::encode_groups and Kernels::decode_groups.  Only x86 builds
// have them, and only a CPU with the instruction set may call them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base64/kernels.h"

namespace talvine::base64 {

namespace ssse3 {
std::size_t encode_groups(const std::uint8_t *src, std::size_t n, std::uint8_t *dst);
std::size_t encode_lines(const std::uint8_t *src, std::size_t n, std::uint8_t *dst, std::size_t width);
DecodeProgress decode_text(const std::uint8_t *text, std::uint8_t *dst);
}  // namespace ssse3

namespace avx2 {
std::size_t encode_groups(const std::uint8_t *src, std::size_t n, std::uint8_t *dst);
std::size_t encode_lines(const std::uint8_t *src, std::size_t n, std::uint8_t *dst, std::size_t width);
DecodeProgress decode_text(const std::uint8_t *text, std::uint8_t *dst);
}  // namespace avx2

}  // namespace talvine::base64
