#include <initializer_list>

#include "base64/alphabet.h"
#include "base64/codec.h"
#include "base64/kernels.h"

namespace talvine::base64 {

std::size_t count_symbols(const std::uint8_t *text, std::size_t len) {
    std::size_t s = 0;
    for (std::size_t j = 0; j < len; ++j) s += is_symbol(text[j]);
    return s;
}

// Symbols form one stream whatever stands between them, so the decoder keeps
// the bits of an unfinished group across ignored bytes.  At every group
// boundary it hands the rest of the text to the block kernels, which step
// over ignored bytes between groups (LFs at the ends of lines) and stop at
// one inside a group; the scalar loop below takes single symbols from there
// and the next boundary starts the kernels again.
//
// Output never runs ahead of input: after reading j bytes at most 3j/4 are
// written, so decoding in place never overwrites a byte not yet read.
std::size_t decode(const std::uint8_t *text, std::size_t len, std::uint8_t *dst, const Backend &be) {
    std::size_t i = 0;
    std::size_t j = 0;
    std::uint32_t bits = 0;
    int pending = 0;  // symbols of the unfinished group

    while (j < len) {
        if (pending == 0) {
            for (const auto kernel : {kernels_for(be).decode_groups, decode_groups_scalar}) {
                const DecodeProgress p = kernel(text + j, len - j, dst + i);
                j += p.read;
                i += p.written;
            }
            if (j == len) break;
        }
        const std::uint8_t v = kSymbolValue[text[j++]];
        if (v == kNotSymbol) continue;
        bits = bits << 6 | v;
        if (++pending == 4) {
            dst[i++] = static_cast<std::uint8_t>(bits >> 16);
            dst[i++] = static_cast<std::uint8_t>(bits >> 8);
            dst[i++] = static_cast<std::uint8_t>(bits);
            pending = 0;
        }
    }

    // The left-over bits of an unfinished group: whole bytes are counted,
    // the incomplete last one is written with its low bits zero.
    switch (pending) {
        case 1:
            dst[i] = static_cast<std::uint8_t>(bits << 2);
            break;
        case 2:
            dst[i++] = static_cast<std::uint8_t>(bits >> 4);
            dst[i] = static_cast<std::uint8_t>(bits << 4);
            break;
        case 3:
            dst[i++] = static_cast<std::uint8_t>(bits >> 10);
            dst[i++] = static_cast<std::uint8_t>(bits >> 2);
            dst[i] = static_cast<std::uint8_t>(bits << 6);
            break;
        default:
            break;
    }
    return i;
}

}  // namespace talvine::base64
