// The Base64 block kernels: one pair per back-end.
//
// A kernel handles whole groups only and reports how far it got; the
// drivers in encoder.cpp and decoder.cpp finish every call in scalar code.
// A kernel never reads or writes outside the ranges it is given.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/backend.h"

namespace talvine::base64 {

// What a decode kernel did: the text bytes it read and the bytes it wrote.
struct DecodeProgress {
    std::size_t read;
    std::size_t written;
};

struct Kernels {
    // Encodes whole 3-byte groups of src[0, n) into 4 symbols each at dst.
    // Returns the bytes consumed, a multiple of 3; writes exactly
    // consumed / 3 * 4 bytes.
    std::size_t (*encode_groups)(const std::uint8_t *src, std::size_t n, std::uint8_t *dst);

    // Encodes leading whole groups of src[0, n) as the start of the text
    // with an LF after every `width` symbols.  Returns the bytes consumed, c,
    // a multiple of 3, and writes exactly the text before symbol k = 4c/3:
    // its k symbols and the LFs that stand before the last of them, k +
    // (k - 1) / width bytes (none when k is 0).  May do nothing (return 0),
    // for widths it has no design for among them.
    std::size_t (*encode_lines)(const std::uint8_t *src, std::size_t n, std::uint8_t *dst, std::size_t width);

    // Decodes the zero-terminated text from `text` on into dst, skipping
    // every byte that is not one of the 64 symbols, and stops somewhere
    // before the terminating zero.  The symbols before `read` form whole
    // groups, all decoded: `written` is 3 for every 4 of them, and nothing
    // past dst + written is stored.  No byte is read from a page that holds
    // none of the text's bytes up to its zero.  dst may equal text or lie
    // before it: no byte is stored before the text bytes it covers are read.
    DecodeProgress (*decode_text)(const std::uint8_t *text, std::uint8_t *dst);
};

// In the order of BackendId.
extern const Kernels kKernels[kBackendCount];

inline const Kernels &kernels_for(const Backend &be) { return be.in(kKernels); }

// The portable kernels: the "scalar" back-end's, and every back-end's
// fallback for what its own leave.
std::size_t encode_groups_scalar(const std::uint8_t *src, std::size_t n, std::uint8_t *dst);
std::size_t encode_lines_scalar(const std::uint8_t *src, std::size_t n, std::uint8_t *dst, std::size_t width);
DecodeProgress decode_text_scalar(const std::uint8_t *text, std::uint8_t *dst);

}  // namespace talvine::base64
