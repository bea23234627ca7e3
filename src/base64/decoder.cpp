#include "base64/alphabet.h"
#include "base64/kernels.h"

namespace talvine::base64 {

// Symbols form one stream whatever stands between them, so the decoder keeps
// the bits of an unfinished group across ignored bytes.  Each back-end's
// kernel takes the text as far as its blocks go, and the portable group
// kernel the whole groups that a SIMD kernel's blocks leave; each stops at
// the end, at a byte inside a group, or where its blocks would leave the
// text's page.  From there the loop below takes single symbols and hands
// back to the group kernel whenever it completes a group, so no kernel is
// called twice at the same place; the group kernel steps over ignored bytes
// between groups (LFs at the ends of lines) itself.  Only this loop reads
// the last bytes of the text, one at a time up to the zero byte.
//
// Output never runs ahead of input: after reading j bytes at most 3j/4 are
// written, so decoding in place never overwrites a byte not yet read.
std::size_t decode_after_blocks_rest(const std::uint8_t *text, std::uint8_t *dst, std::size_t read,
                                     std::size_t written) {
    const DecodeProgress rest = decode_groups_scalar(text + read, dst + written);
    return decode_rest(text, dst, {read + rest.read, written + rest.written});
}

std::size_t decode_rest(const std::uint8_t *text, std::uint8_t *dst, DecodeProgress p) {
    std::size_t j = 0;
    std::size_t i = 0;
    std::uint32_t bits = 0;
    int pending = 0;  // symbols of the unfinished group

    for (;;) {
        j += p.read;
        i += p.written;
        p = {0, 0};
        const std::uint8_t c = text[j++];
        if (c == 0) break;
        const std::uint8_t v = kSymbolValue[c];
        if (v == kNotSymbol) continue;
        bits = bits << 6 | v;
        if (++pending == 4) {
            dst[i++] = static_cast<std::uint8_t>(bits >> 16);
            dst[i++] = static_cast<std::uint8_t>(bits >> 8);
            dst[i++] = static_cast<std::uint8_t>(bits);
            pending = 0;
            p = decode_groups_scalar(text + j, dst + i);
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
