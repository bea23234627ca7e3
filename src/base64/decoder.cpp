#include <cstdint>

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
// between groups (LFs at the ends of lines) itself.  Only this loop, and
// decode_last_symbols for the commonest end, read the last bytes of the
// text, one at a time up to the zero byte.
//
// Output never runs ahead of input: after reading j bytes at most 3j/4 are
// written, so decoding in place never overwrites a byte not yet read.
namespace {

// The bytes of an unfinished last group's `pending` symbols (0 to 3), whose
// bits end `bits`, at out: whole bytes are counted, an incomplete last one
// is written with its low bits zero.  Returns the count.
std::size_t finish_group(std::uint32_t bits, int pending, std::uint8_t *out) {
    switch (pending) {
        case 1:
            out[0] = static_cast<std::uint8_t>(bits << 2);
            return 0;
        case 2:
            out[0] = static_cast<std::uint8_t>(bits >> 4);
            out[1] = static_cast<std::uint8_t>(bits << 4);
            return 1;
        case 3:
            out[0] = static_cast<std::uint8_t>(bits >> 10);
            out[1] = static_cast<std::uint8_t>(bits >> 2);
            out[2] = static_cast<std::uint8_t>(bits << 6);
            return 2;
        default:
            return 0;
    }
}

constexpr std::size_t kNotTheEnd = SIZE_MAX;

// The end of most texts after their whole groups: one to three symbols,
// then the zero byte.  Their bytes are written and counted here, or
// kNotTheEnd returned for any other end.  Through the group kernel and
// decode_rest, a text of 66 symbols took three times as long as one of 64
// with AVX2; it takes 1.15 times as long here.  Reads stop at the first
// byte that is no symbol.
std::size_t decode_last_symbols(const std::uint8_t *s, std::uint8_t *out) {
    std::uint32_t bits = 0;
    int pending = 0;
    for (; pending < 3; ++pending) {
        const std::uint8_t v = kSymbolValue[s[pending]];
        if (v == kNotSymbol) break;
        bits = bits << 6 | v;
    }
    return s[pending] == 0 ? finish_group(bits, pending, out) : kNotTheEnd;
}

}  // namespace

std::size_t decode_after_blocks_rest(const std::uint8_t *text, std::uint8_t *dst, std::size_t read,
                                     std::size_t written) {
    if (const std::size_t end = decode_last_symbols(text + read, dst + written); end != kNotTheEnd)
        return written + end;
    // The rest from `read` on, counted from there: the two sums of a
    // progress from here, GCC joined in one vector register through the
    // stack, whose 16-byte load waited on two 8-byte stores.
    return written + decode_rest(text + read, dst + written, decode_groups_scalar(text + read, dst + written));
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

    return i + finish_group(bits, pending, dst + i);
}

}  // namespace talvine::base64
