// The symbol mapper and the bit test that the Base64 coders share.
#pragma once

#include <cstdint>

namespace talvine {

// Stands for one LF among symbol values; 100 lies outside 0 to 63.
inline constexpr std::int32_t LINE_BREAK_MARK = 100;

// 1 when bit nPosition (1 = least significant, up to 8) of nValue is set,
// otherwise 0; 0 for every position outside 1 to 8.
std::int32_t fnTestBit(std::int32_t nValue, std::int32_t nPosition);

// Maps the first nLength bytes of *ppData in place.  nMode 1, text to
// values: each symbol becomes its value 0 to 63, LF becomes LINE_BREAK_MARK,
// every other byte keeps its value.  Any other nMode, values to text:
// LINE_BREAK_MARK becomes LF and every other byte v the symbol of v's low
// six bits.  nLength 0 or less maps nothing.
void fnMapB64Symbols(std::uint8_t **ppData, std::int32_t nLength, std::int32_t nMode);

}  // namespace talvine
