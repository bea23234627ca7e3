// The quoted-printable block kernels: one per back-end.
//
// A kernel decodes whole blocks and reports how far it got; decoder.cpp
// finishes every call in scalar code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/backend.h"

namespace talvine::qp {

// What a kernel did: the text bytes it read and the bytes it wrote.
struct Progress {
    std::size_t read;
    std::size_t written;
};

// A kernel stores whole pieces of 8 bytes, so it may leave scratch in up to
// this many bytes past what it reports written.
inline constexpr std::size_t kScratch = 8;

struct Kernels {
    // Decodes text[0, n) from its start, block by block, and stops where a
    // step of the scan begins, having read no byte at or past n.  Writes
    // `written` bytes at dst and may leave scratch over the kScratch bytes
    // after them, so the caller must decode at least that many more.  Every
    // store lies within the text already read, so dst may equal text.
    Progress (*decode_blocks)(const std::uint8_t *text, std::size_t n, std::uint8_t *dst);
};

const Kernels &kernels_for(const Backend &be);

}  // namespace talvine::qp
