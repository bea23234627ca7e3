/*
 * Both directions of the symbol mapping go through 256-entry tables built at compile time, so any
 * byte is a valid index.
 */
#include "base64/symbols.h"

#include <array>

#include "base64/alphabet.h"

namespace talvine {
namespace {

constexpr std::uint8_t kLF = 10;

constexpr std::array<std::uint8_t, 256> kTextToValue = [] {
    std::array<std::uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        const std::uint8_t v = base64::kSymbolValue[b];
        // LF is tested first: kept as its own byte, 10, it would look like symbol value 10.
        t[b] = static_cast<std::uint8_t>(b == kLF ? LINE_BREAK_MARK : v == base64::kNotSymbol ? b : v);
    }
    return t;
}();

constexpr std::array<std::uint8_t, 256> kValueToText = [] {
    std::array<std::uint8_t, 256> t{};
    // The mark is tested before masking, since 100 & 63 = 36 would yield an ordinary symbol.
    for (int v = 0; v < 256; ++v)
        t[v] = static_cast<std::uint8_t>(v == LINE_BREAK_MARK ? kLF : base64::kAlphabet[v & 63]);
    return t;
}();

}  // namespace

std::int32_t fnTestBit(std::int32_t nValue, std::int32_t nPosition) {
    if (nPosition < 1 || nPosition > 8) return 0;
    // For nValue 6, position 2 gives 6 >> 1 = 3, whose low bit is 1.
    return (static_cast<std::uint32_t>(nValue) >> (nPosition - 1)) & 1;
}

void fnMapB64Symbols(std::uint8_t **ppData, std::int32_t nLength, std::int32_t nMode) {
    // Returns before ppData is dereferenced.
    if (nLength <= 0) return;
    std::uint8_t *data = *ppData;
    const auto &table = nMode == 1 ? kTextToValue : kValueToText;
    for (std::int32_t i = 0; i < nLength; ++i) data[i] = table[data[i]];
}

}  // namespace talvine
