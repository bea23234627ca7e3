// The SIMD block translators, one per instruction set, with the contract of
// the BlockTranslator in pair_map.cpp, the clearing of a map's entries, and
// for AVX2 a short translator (the ShortTranslator's contract there).
// Only x86 builds have them, and only a CPU with the instruction set may
// call them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "translate/pair_map.h"

namespace talvine::translate {

namespace ssse3 {
std::size_t translate_blocks(const PairMap &map, std::uint8_t *p, std::size_t n);
void clear_entries(PairMap &map);
}  // namespace ssse3

namespace avx2 {
std::size_t translate_blocks(const PairMap &map, std::uint8_t *p, std::size_t n);
bool translate_short(const std::uint8_t *table, std::size_t pairs, Direction direction, std::uint8_t *p, std::size_t n);
void clear_entries(PairMap &map);
}  // namespace avx2

}  // namespace talvine::translate
