// Table-driven block kernels: 3 bytes to 4 symbols, 4 symbols to 3 bytes.
#include <array>

#include "base64/alphabet.h"
#include "base64/kernels.h"

namespace talvine::base64 {
namespace {

// One table per symbol position in a group, holding the value already
// shifted into place in a 24-bit word.  A byte outside the alphabet sets
// bit 31 in every table, so one test of the OR of four lookups rejects a
// group with any such byte.
constexpr std::uint32_t kBadGroup = 0x80000000u;

constexpr std::array<std::uint32_t, 256> quad_table(int shift) {
    std::array<std::uint32_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        const std::uint8_t v = kSymbolValue[b];
        t[b] = v == kNotSymbol ? kBadGroup : static_cast<std::uint32_t>(v) << shift;
    }
    return t;
}

constexpr auto kQuad0 = quad_table(18);
constexpr auto kQuad1 = quad_table(12);
constexpr auto kQuad2 = quad_table(6);
constexpr auto kQuad3 = quad_table(0);

}  // namespace

std::size_t encode_groups_scalar(const std::uint8_t *src, std::size_t n, std::uint8_t *dst) {
    const std::size_t groups = n / 3;
    for (std::size_t g = 0; g < groups; ++g, src += 3, dst += 4) {
        const std::uint32_t w = std::uint32_t{src[0]} << 16 | std::uint32_t{src[1]} << 8 | src[2];
        dst[0] = static_cast<std::uint8_t>(kAlphabet[w >> 18]);
        dst[1] = static_cast<std::uint8_t>(kAlphabet[(w >> 12) & 63]);
        dst[2] = static_cast<std::uint8_t>(kAlphabet[(w >> 6) & 63]);
        dst[3] = static_cast<std::uint8_t>(kAlphabet[w & 63]);
    }
    return groups * 3;
}

DecodeProgress decode_groups_scalar(const std::uint8_t *src, std::size_t n, std::uint8_t *dst) {
    DecodeProgress p{0, 0};
    while (n - p.read >= 4) {
        const std::uint8_t *s = src + p.read;
        const std::uint32_t w = kQuad0[s[0]] | kQuad1[s[1]] | kQuad2[s[2]] | kQuad3[s[3]];
        if (w & kBadGroup) {
            if (is_symbol(s[0])) break;  // the byte stands inside a group
            ++p.read;
            continue;
        }
        dst[p.written] = static_cast<std::uint8_t>(w >> 16);
        dst[p.written + 1] = static_cast<std::uint8_t>(w >> 8);
        dst[p.written + 2] = static_cast<std::uint8_t>(w);
        p.read += 4;
        p.written += 3;
    }
    return p;
}

}  // namespace talvine::base64
