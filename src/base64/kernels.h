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

    // Decodes leading 4-symbol groups of src[0, n) into 3 bytes each at dst.
    // A byte outside the alphabet that stands where a group would begin (an
    // LF between lines, typically) is stepped over; one inside a group stops
    // the kernel before its block.  Writes exactly `written` bytes, 3 for
    // every 4 symbols among the `read` bytes, so the symbols read always
    // form whole groups.  dst may equal src or lie before it: each block is
    // read before its bytes are stored, and written never exceeds read.
    DecodeProgress (*decode_groups)(const std::uint8_t *src, std::size_t n, std::uint8_t *dst);
};

const Kernels &kernels_for(const Backend &be);

// The portable kernels: the "scalar" back-end's, and every back-end's
// fallback for what its own leave.
std::size_t encode_groups_scalar(const std::uint8_t *src, std::size_t n, std::uint8_t *dst);
DecodeProgress decode_groups_scalar(const std::uint8_t *src, std::size_t n, std::uint8_t *dst);

}  // namespace talvine::base64
