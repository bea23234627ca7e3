// The vector scans of platform/text.h, one per instruction set.  Only x86
// builds have them, and only a CPU with the instruction set may call them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvine {

namespace ssse3 {
std::size_t text_length(const std::uint8_t *s);
}  // namespace ssse3

namespace avx2 {
std::size_t text_length(const std::uint8_t *s);
}  // namespace avx2

}  // namespace talvine
