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
    encode_text(src, bytes, dst, be);
    return dst + bytes / 3 * 4;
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

    // All the last bytes' symbols go as in a text without lines.
    if (k < last)
        dst = k / 4 == whole_groups && last - k == n % 3 + 1 ? last_symbols(src + k / 4 * 3, n % 3, dst)
                                                           : part_of_group(src, n, k, last, dst);
    return dst;
}

// Texts of more than two lines, and of two in lines that are not whole
// groups: the back-end's line kernel takes the text as far as it goes, or
// the scalar one where a SIMD kernel has no design for the width or the
// text is short, then the rest goes line by line, each line's whole groups
// through the block kernels.  A function of its own, whose frame holds the
// loop's counts: in encode_lines, shorter texts paid for saving them, a
// 64-byte call in lines of 76 1.05 times its time.
__attribute__((noinline)) void encode_many_lines(const std::uint8_t *src, std::size_t n, std::uint8_t *dst,
                                                 std::size_t width, const Backend &be) {
    const auto counts = symbol_counts_of<std::size_t>(n);
    const std::size_t symbols = counts.all;
    const auto lines = kernels_for(be).encode_lines;
    std::size_t done = lines(src, n, dst, width);
    if (done == 0 && lines != encode_lines_scalar) done = encode_lines_scalar(src, n, dst, width);
    // One division: each line's end then follows from the last one's.
    std::size_t first = done / 3 * 4;
    const std::size_t line = first / width;
    std::size_t start = line * width;  // of the line that symbol `first` is in
    dst += first == 0 ? 0 : first + (start == first ? line - 1 : line);
    for (; first < symbols; start += width) {
        if (first > 0 && first == start) *dst++ = '\n';
        const std::size_t last = std::min(symbols, start + width);
        dst = encode_run(src, n, first, last, dst, be);
        first = last;
    }
    // An LF after the last symbol when it closes a line; `start` is then
    // where it ends.
    if (symbols > 0 && counts.complete == symbols && symbols == start) *dst = '\n';
}

}  // namespace

void encode_lines(const std::uint8_t *src, std::size_t n, std::uint8_t *dst, std::size_t width, const Backend &be) {
    // The text lies in memory, so every position in it fits size_t, which
    // spares 32-bit code the arithmetic of 64-bit counts.
    const auto counts = symbol_counts_of<std::size_t>(n);
    const std::size_t symbols = counts.all;
    // An LF follows symbol number t * line_len (counted from 1) whenever that
    // symbol is complete, so a partial last symbol never gets one.  Every
    // symbol and LF is written once, at its place.
    //
    // A text of one line and part or all of a second, in lines of whole
    // groups, goes as two texts without lines and the LF between them, and
    // a text of a line or less as one; then the LF after a last symbol that
    // closes a line.  The line kernels' set-up and the loop of
    // encode_many_lines cost a 64-byte call in lines of 76 1.1 times its
    // time with the scalar kernels and 1.13 with SSSE3, and a text of one
    // line of 16 to 57 bytes 1.3-2.1 times with AVX2.  The two texts are
    // tested for first: after the test for one line, the 64-bit DLL's
    // 64-byte calls in lines of 76 took 1.15-1.3 times as long.  The second
    // line goes first, so that the first one's call is the last thing done,
    // a jump: 64-byte calls 1.05 times as fast.
    if (width % 4 == 0 && symbols > width && symbols <= 2 * width) {
        const std::size_t bytes = width / 4 * 3;  // the first line's
        if (symbols == 2 * width && counts.complete == symbols) dst[2 * width + 1] = '\n';
        encode_text(src + bytes, n - bytes, dst + width + 1, be);
        dst[width] = '\n';
        return encode_text(src, bytes, dst, be);
    }
    if (symbols <= width) {
        if (symbols == width && counts.complete == symbols) dst[width] = '\n';
        return encode_text(src, n, dst, be);
    }
    encode_many_lines(src, n, dst, width, be);
}

}  // namespace talvine::base64
