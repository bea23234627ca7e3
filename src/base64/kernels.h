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

    // Decodes the zero-terminated text from `text` on into dst, skipping
    // every byte that is not one of the 64 symbols, and stops somewhere
    // before the terminating zero.  The symbols before `read` form whole
    // groups, all decoded: `written` is 3 for every 4 of them, and nothing
    // past dst + written is stored.  No byte is read from a page that holds
    // none of the text's bytes up to its zero.  dst may equal text or lie
    // before it: no byte is stored before the text bytes it covers are read.
    DecodeProgress (*decode_text)(const std::uint8_t *text, std::uint8_t *dst);
};

const Kernels &kernels_for(const Backend &be);

// The portable kernels: the "scalar" back-end's, and every back-end's
// fallback for what its own leave.
std::size_t encode_groups_scalar(const std::uint8_t *src, std::size_t n, std::uint8_t *dst);
DecodeProgress decode_text_scalar(const std::uint8_t *text, std::uint8_t *dst);

}  // namespace talvine::base64
