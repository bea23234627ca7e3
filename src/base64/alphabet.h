// The Base64 alphabet and the tables derived from it at compile time.
#pragma once

#include <array>
#include <cstdint>

namespace talvine::base64 {

inline constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
static_assert(sizeof kAlphabet == 65);

// Marks a byte that is not one of the 64 symbols.  The decoder ignores such
// bytes, LF among them; 0xFF keeps the marker clear of every 6-bit value.
inline constexpr std::uint8_t kNotSymbol = 0xFF;

inline constexpr std::array<std::uint8_t, 256> kSymbolValue = [] {
    std::array<std::uint8_t, 256> t{};
    t.fill(kNotSymbol);
    for (int v = 0; v < 64; ++v) t[static_cast<std::uint8_t>(kAlphabet[v])] = static_cast<std::uint8_t>(v);
    return t;
}();

inline constexpr bool is_symbol(std::uint8_t byte) { return kSymbolValue[byte] != kNotSymbol; }

}  // namespace talvine::base64
