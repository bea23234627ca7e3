#include <array>
#include <cstring>

#include "qp/qp.h"

namespace talvine {
namespace {

constexpr std::array<std::int8_t, 256> kHexValue = [] {
    std::array<std::int8_t, 256> t{};
    t.fill(-1);
    for (int d = 0; d < 10; ++d) t['0' + d] = static_cast<std::int8_t>(d);
    for (int d = 0; d < 6; ++d) {
        t['A' + d] = static_cast<std::int8_t>(10 + d);
        t['a' + d] = static_cast<std::int8_t>(10 + d);
    }
    return t;
}();

}  // namespace

std::int32_t fnHexDigit(std::uint8_t cDigit) { return kHexValue[cDigit]; }

namespace qp {
namespace {

// Runs without "=" are moved as they stand; each "=" is one step: a soft
// line break ("=" LF, or "=" ending the text) writes nothing, an escape
// writes the byte its two digits give, and a malformed "=" is kept as it
// stands, decoding going on with the byte after it.  No step writes more
// than it has read, so in-place decoding is exact, and no step looks past
// the terminating zero: the second digit is read only after the first was
// found to be a digit, so it lies at len at the furthest.
//
// With kWrite false the same scan only counts, so that a text too long for a
// 32-bit count can be refused before anything is written.
template <bool kWrite>
std::size_t scan(const std::uint8_t *text, std::size_t len, std::uint8_t *dst) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (j < len) {
        const void *eq = std::memchr(text + j, '=', len - j);
        const std::size_t run = (eq ? static_cast<const std::uint8_t *>(eq) : text + len) - (text + j);
        if constexpr (kWrite)
            if (dst + i != text + j) std::memmove(dst + i, text + j, run);
        i += run;
        j += run;
        if (j == len) break;

        if (j + 1 == len) break;  // "=" ends the text: a soft line break
        const std::uint8_t next = text[j + 1];
        if (next == '\n') {
            j += 2;
            continue;
        }
        const int high = fnHexDigit(next);
        const int low = high < 0 ? -1 : fnHexDigit(text[j + 2]);
        if (low < 0) {
            if constexpr (kWrite) dst[i] = '=';
            ++i;
            j += 1;
            continue;
        }
        if constexpr (kWrite) dst[i] = static_cast<std::uint8_t>(high << 4 | low);
        ++i;
        j += 3;
    }
    return i;
}

}  // namespace

std::size_t decode(const std::uint8_t *text, std::size_t len, std::uint8_t *dst) {
    return scan<true>(text, len, dst);
}

std::size_t decoded_length(const std::uint8_t *text, std::size_t len) { return scan<false>(text, len, nullptr); }

}  // namespace qp
}  // namespace talvine
