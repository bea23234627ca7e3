#include <algorithm>

#include "base64/alphabet.h"
#include "base64/codec.h"
#include "base64/kernels.h"

namespace talvine::base64 {
namespace {

// The four symbols of group g of the text of src[0, n), the first in the
// low byte: bits 24g to 24g+23 of the input read most significant bit
// first, cut into four.  Bytes past the input count as zero, which gives a
// partial last symbol its zero low bits.
std::uint32_t group_symbols(const std::uint8_t *src, std::size_t n, std::size_t g) {
    const std::size_t at = g * 3;
    const std::uint32_t b0 = src[at];
    const std::uint32_t b1 = at + 1 < n ? src[at + 1] : 0;
    const std::uint32_t b2 = at + 2 < n ? src[at + 2] : 0;
    const std::uint32_t w = b0 << 16 | b1 << 8 | b2;
    std::uint32_t symbols = 0;
    for (int i = 0; i < 4; ++i)
        symbols |= std::uint32_t{static_cast<std::uint8_t>(kAlphabet[(w >> (18 - 6 * i)) & 63])} << 8 * i;
    return symbols;
}

// Writes symbols [k, end) of one group, end - k from 1 to 4, one store each:
// a copy of a run of varying length would be a library call.
std::uint8_t *part_of_group(const std::uint8_t *src, std::size_t n, std::size_t k, std::size_t end,
                            std::uint8_t *dst) {
    const std::uint32_t symbols = group_symbols(src, n, k / 4);
    for (; k < end; ++k) *dst++ = static_cast<std::uint8_t>(symbols >> 8 * (k % 4));
    return dst;
}

// Writes the symbols of the whole groups src[0, bytes); returns their end.
std::uint8_t *whole_groups_of(const std::uint8_t *src, std::size_t bytes, std::uint8_t *dst, const Backend &be) {
    const auto kernel = kernels_for(be).encode_groups;
    std::size_t done = kernel(src, bytes, dst);
    // A SIMD kernel leaves groups that fill no block of its own.
    if (kernel != encode_groups_scalar) done += encode_groups_scalar(src + done, bytes - done, dst + done / 3 * 4);
    return dst + done / 3 * 4;
}

// Writes symbols [first, last) of the text; returns the end of what it wrote.
// The part of a group up to a group boundary, whole groups through the
// kernels, then the part of a group left.
std::uint8_t *encode_run(const std::uint8_t *src, std::size_t n, std::size_t first, std::size_t last,
                         std::uint8_t *dst, const Backend &be) {
    std::size_t k = first;
    if (k % 4 != 0 && k < last) {
        const std::size_t end = std::min(last, (k / 4 + 1) * 4);
        dst = part_of_group(src, n, k, end, dst);
        k = end;
    }

    const std::size_t whole_groups = n / 3;
    const std::size_t group = k / 4;
    if (group < whole_groups && last - k >= 4) {
        const std::size_t bytes = std::min((last - k) / 4, whole_groups - group) * 3;
        dst = whole_groups_of(src + group * 3, bytes, dst, be);
        k += bytes / 3 * 4;
    }

    if (k < last) dst = part_of_group(src, n, k, last, dst);
    return dst;
}

// The symbols of n bytes, ceil(8n/6), and the complete ones, floor(8n/6),
// from n / 3 and n % 3: three bytes make four symbols, and the one or two
// bytes left make two or three, one or two of them complete.  Counted in
// Total, which holds them.
template <typename Total>
struct SymbolCounts {
    Total all;
    Total complete;
};

template <typename Total, typename Count>
SymbolCounts<Total> symbol_counts_of(Count n) {
    const Total whole = Total{n / 3} * 4;
    const Count left = n % 3;
    return {whole + (left * 4 + 2) / 3, whole + left * 4 / 3};
}

// The symbols and LFs of a text whose counts fit Total.  Every count that
// a call may report fits 32 bits, and so does the division then.
template <typename Total, typename Count>
Total encoded_length_of(Count n, std::int32_t line_len) {
    const auto symbols = symbol_counts_of<Total>(n);
    if (line_len <= 0) return symbols.all;
    const auto width = static_cast<std::uint32_t>(line_len);
    const Total complete = symbols.complete;
    return symbols.all + (complete <= UINT32_MAX ? static_cast<std::uint32_t>(complete) / width : complete / width);
}

}  // namespace

std::uint64_t encoded_length(std::uint64_t n, std::int32_t line_len) {
    // 32-bit code divides a 64-bit number with many multiplications, or in
    // a library routine, and adds and compares 64-bit numbers in pairs of
    // registers.  With at most SIZE_MAX / 4 bytes the symbols and LFs, at
    // most 8n / 3 + 4, fit size_t, and a larger length in memory still
    // divides as a size_t.
    if (sizeof(std::size_t) < sizeof(std::uint64_t) && n <= SIZE_MAX / 4)
        return encoded_length_of<std::size_t>(static_cast<std::size_t>(n), line_len);
    return n <= SIZE_MAX ? encoded_length_of<std::uint64_t>(static_cast<std::size_t>(n), line_len)
                         : encoded_length_of<std::uint64_t>(n, line_len);
}

void encode(const std::uint8_t *src, std::size_t n, std::uint8_t *dst, std::int32_t line_len,
            const Backend &be) {
    // The text lies in memory, so every position in it fits size_t, which
    // spares 32-bit code the arithmetic of 64-bit counts.
    const auto counts = symbol_counts_of<std::size_t>(n);
    const std::size_t symbols = counts.all;
    if (line_len <= 0) {
        // Without lines the text is the whole groups' symbols and those of
        // the bytes after them.
        const std::size_t whole = n - n % 3;
        dst = whole_groups_of(src, whole, dst, be);
        if (whole < n) part_of_group(src, n, whole / 3 * 4, symbols, dst);
        return;
    }
    // An LF follows symbol number t * line_len (counted from 1) whenever that
    // symbol is complete, so a partial last symbol never gets one.  Every
    // symbol and LF is written once, at its place: the back-end's line
    // kernel takes the text as far as it goes, then the rest goes line by
    // line, each line's whole groups through the block kernels.
    const auto width = static_cast<std::size_t>(line_len);
    std::size_t first = 0;
    if (const auto lines = kernels_for(be).encode_lines) {
        const std::size_t k = lines(src, n, dst, width) / 3 * 4;
        dst += k == 0 ? 0 : k + (k - 1) / width;
        first = k;
    }
    for (; first < symbols; first = std::min(symbols, (first / width + 1) * width)) {
        if (first > 0 && first % width == 0) *dst++ = '\n';
        dst = encode_run(src, n, first, std::min(symbols, (first / width + 1) * width), dst, be);
    }
    if (symbols > 0 && counts.complete == symbols && symbols % width == 0) *dst = '\n';
}

}  // namespace talvine::base64
