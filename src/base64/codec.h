// The Base64 drivers behind fnEncoderB64 and fnDecoderB64, around the
// back-end's kernels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base64/kernels.h"
#include "platform/backend.h"

namespace talvine::base64 {

// The symbols of n bytes, ceil(8n/6), and the complete ones, floor(8n/6),
// from n / 3 and n % 3: three bytes make four symbols, and the one or two
// bytes left make two or three, one or two of them complete, so one
// division serves both.  Counted in Total, which holds them.
template <typename Total>
struct SymbolCounts {
    Total all;
    Total complete;
};

template <typename Total, typename Count>
constexpr SymbolCounts<Total> symbol_counts_of(Count n) {
    const Total whole = Total{n / 3} * 4;
    const Count left = n % 3;
    const Total complete = whole + left;
    return {complete + (left != 0), complete};
}

namespace detail {

// The symbols and LFs of a text whose counts fit Total.  Every count that
// a call may report fits 32 bits, and so does the division then.
template <typename Total, typename Count>
constexpr Total encoded_length_of(Count n, std::int32_t line_len) {
    const auto symbols = symbol_counts_of<Total>(n);
    if (line_len <= 0) return symbols.all;
    const auto width = static_cast<std::uint32_t>(line_len);
    const Total complete = symbols.complete;
    return symbols.all + (complete <= UINT32_MAX ? static_cast<std::uint32_t>(complete) / width : complete / width);
}

}  // namespace detail

// Bytes of text for n input bytes: ceil(8n/6) symbols, plus one LF for every
// line_len complete symbols when line_len is positive.  Inline: a call of
// a few bytes would otherwise pay a call for it.
inline std::uint64_t encoded_length(std::uint64_t n, std::int32_t line_len) {
    // 32-bit code divides a 64-bit number with many multiplications, or in
    // a library routine, and adds and compares 64-bit numbers in pairs of
    // registers.  With at most SIZE_MAX / 4 bytes the symbols and LFs, at
    // most 8n / 3 + 4, fit size_t, and a larger length in memory still
    // divides as a size_t.
    if (sizeof(std::size_t) < sizeof(std::uint64_t) && n <= SIZE_MAX / 4)
        return detail::encoded_length_of<std::size_t>(static_cast<std::size_t>(n), line_len);
    return n <= SIZE_MAX ? detail::encoded_length_of<std::uint64_t>(static_cast<std::size_t>(n), line_len)
                         : detail::encoded_length_of<std::uint64_t>(n, line_len);
}

// Writes the text of src[0, n) without lines: through the back-end's
// kernel, or straight through the portable one where no back-end has a
// block.
inline void encode_text(const std::uint8_t *src, std::size_t n, std::uint8_t *dst, const Backend &be) {
    if (n < kNoBlockBelow) return encode_text_scalar(src, n, dst);
    kernels_for(be).encode_text(src, n, dst);
}

// Writes the text of src[0, n) with an LF after every `width` symbols.
TALVINE_ARGS_IN_REGISTERS void encode_lines(const std::uint8_t *src, std::size_t n, std::uint8_t *dst, std::size_t width,
                                            const Backend &be);

// Writes exactly encoded_length(n, line_len) bytes of text for src[0, n).
inline void encode(const std::uint8_t *src, std::size_t n, std::uint8_t *dst, std::int32_t line_len,
                   const Backend &be) {
    if (line_len > 0) return encode_lines(src, n, dst, static_cast<std::size_t>(line_len), be);
    encode_text(src, n, dst, be);
}

// Decodes the zero-terminated text into dst and returns the count of
// complete bytes.  When the symbols leave 2, 4 or 6 bits over, one more byte
// holding them at its top is written after the counted ones.  dst may equal
// text or lie before it.  Inline: the call is the back-end's kernel's, which
// takes the whole text.
inline std::size_t decode(const std::uint8_t *text, std::uint8_t *dst, const Backend &be) {
    return kernels_for(be).decode_text(text, dst);
}

}  // namespace talvine::base64
