// The SIMD block translators, one per instruction set, with the contract of
// the BlockTranslator in pair_map.cpp, and the clearing of a map's entries.
// Only x86 builds have them, and only a CPU with the instruction set may
// call them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvine::translate {

struct PairMap;

namespace ssse3 {
std::size_t translate_blocks(const PairMap &map, std::uint8_t *p, std::size_t n);
void clear_entries(PairMap &map);
}  // namespace ssse3

namespace avx2 {
std::size_t translate_blocks(const PairMap &map, std::uint8_t *p, std::size_t n);
void clear_entries(PairMap &map);
}  // namespace avx2

}  // namespace talvine::translate
