// The Base64 kernels: one set per back-end.
//
// The line kernel handles whole groups only and reports how far it got;
// the driver in encoder.cpp finishes those calls in scalar code.  The text
// kernels take a whole text: the encode kernel one without lines, the
// decode kernel the text up to its zero byte.  A kernel never reads or
// writes outside the ranges it is given.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base64/alphabet.h"
#include "platform/backend.h"

namespace talvine::base64 {

// How far a decoder's blocks got: the text bytes read and the bytes written.
struct DecodeProgress {
    std::size_t read;
    std::size_t written;
};

struct Kernels {
    // Writes the whole text of src[0, n) without lines: the symbols of its
    // whole 3-byte groups, 4 each, then the two or three of the one or two
    // bytes left, n / 3 * 4 + (n % 3 == 0 ? 0 : n % 3 + 1) bytes.  A SIMD
    // kernel hands the groups that its blocks leave to the scalar one, in
    // the same call.
    void (TALVINE_ARGS_IN_REGISTERS *encode_text)(const std::uint8_t *src, std::size_t n, std::uint8_t *dst);

    // Encodes leading whole groups of src[0, n) as the start of the text
    // with an LF after every `width` symbols.  Returns the bytes consumed, c,
    // a multiple of 3, and writes exactly the text before symbol k = 4c/3:
    // its k symbols and the LFs that stand before the last of them, k +
    // (k - 1) / width bytes (none when k is 0).  May do nothing (return 0),
    // for widths it has no design for among them.
    std::size_t (TALVINE_ARGS_IN_REGISTERS *encode_lines)(const std::uint8_t *src, std::size_t n, std::uint8_t *dst,
                                                          std::size_t width);

    // Decodes the zero-terminated text into dst, skipping every byte that is
    // not one of the 64 symbols, and returns the count of complete bytes.
    // When the symbols leave 2, 4 or 6 bits over, one more byte holding them
    // at its top is written after the counted ones.  No byte is read from a
    // page that holds none of the text's bytes up to its zero.  dst may
    // equal text or lie before it: no byte is stored before the text bytes
    // it covers are read.  The count comes back in a register on every ABI,
    // where a progress of two words came back through memory in 64-bit
    // Windows code.
    std::size_t (TALVINE_ARGS_IN_REGISTERS *decode_text)(const std::uint8_t *text, std::uint8_t *dst);
};

// In the order of BackendId.
extern const Kernels kKernels[kBackendCount];

inline const Kernels &kernels_for(const Backend &be) { return be.in(kKernels); }

// No back-end has a block for a text of fewer bytes: each sends such a text
// on to the portable kernel, which callers that know the length may call
// directly.  Through a SIMD kernel's jumps, texts of 1 to 15 bytes took
// 1.03-1.08 times as long.
inline constexpr std::size_t kNoBlockBelow = 16;

// The portable kernels: the "scalar" back-end's, and every back-end's
// fallback for what its own leave.
TALVINE_ARGS_IN_REGISTERS void encode_text_scalar(const std::uint8_t *src, std::size_t n, std::uint8_t *dst);
TALVINE_ARGS_IN_REGISTERS std::size_t encode_lines_scalar(const std::uint8_t *src, std::size_t n, std::uint8_t *dst,
                                                          std::size_t width);
TALVINE_ARGS_IN_REGISTERS std::size_t decode_text_scalar(const std::uint8_t *text, std::uint8_t *dst);

// The portable group kernel: decodes whole groups from `text` on and stops
// somewhere before the terminating zero.  The symbols before `read` form
// whole groups, all decoded: `written` is 3 for every 4 of them, and
// nothing past dst + written is stored.  It steps over a byte that is no
// symbol where a group begins (an LF between lines) and stops at one
// inside a group, at the end, or where its turns would leave the text's
// page.  Reads and stores as the decode kernels do.
TALVINE_ARGS_IN_REGISTERS DecodeProgress decode_groups_scalar(const std::uint8_t *text, std::uint8_t *dst);

// The end of a text from where the group kernel stopped, `done`, at its
// zero byte or before it: symbol by symbol (decoder.cpp).  It returns the
// count of the whole text.
TALVINE_ARGS_IN_REGISTERS std::size_t decode_rest(const std::uint8_t *text, std::uint8_t *dst, DecodeProgress done);

// Where a SIMD kernel's blocks stopped, read bytes into the text with
// written bytes decoded, at a group boundary: the count of the whole text,
// which the scalar code finishes when that is not its end (decoder.cpp: at
// once for one to three last symbols, else the group kernel and
// decode_rest).
// The counts come as two arguments, which a kernel passes in registers and
// on to the call in a jump.
TALVINE_ARGS_IN_REGISTERS std::size_t decode_after_blocks_rest(const std::uint8_t *text, std::uint8_t *dst,
                                                               std::size_t read, std::size_t written);
inline std::size_t decode_after_blocks(const std::uint8_t *text, std::uint8_t *dst, std::size_t read,
                                       std::size_t written) {
    if (text[read] == 0) return written;
    return decode_after_blocks_rest(text, dst, read, written);
}

// Writes the two or three symbols of the `left` bytes (1 or 2) at s, which
// follow a text's whole groups; returns their end.  Each symbol is stored
// on its own with its count known: a loop over them, with its bounds and
// shifts, took a tenth of a 64-byte call.  Inline, for the text kernels and
// the line driver, which all end texts with it.
inline std::uint8_t *last_symbols(const std::uint8_t *s, std::size_t left, std::uint8_t *dst) {
    const std::uint32_t w = std::uint32_t{s[0]} << 16 | (left == 2 ? std::uint32_t{s[1]} << 8 : 0);
    dst[0] = static_cast<std::uint8_t>(kAlphabet[w >> 18]);
    dst[1] = static_cast<std::uint8_t>(kAlphabet[w >> 12 & 63]);
    if (left == 2) dst[2] = static_cast<std::uint8_t>(kAlphabet[w >> 6 & 63]);
    return dst + left + 1;
}

}  // namespace talvine::base64
