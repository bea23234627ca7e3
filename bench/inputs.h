// The benchmark's inputs, made once per operation and size from a fixed seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "peers.h"

namespace talvine::bench {

// Bytes followed by a zero that size() does not count, so that the
// decoders, which read zero-terminated text, can take them as they stand.
class Input {
public:
    explicit Input(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) { bytes_.push_back(0); }
    const std::uint8_t *data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size() - 1; }

private:
    std::vector<std::uint8_t> bytes_;
};

// About `size` bytes of what `op` reads: random bytes to encode, Base64 text
// (in lines of 76 for the line variants), mail-like quoted-printable text,
// or text with a few bytes that the swap table matches.
Input make_input(Op op, std::size_t size);

// A recode table that swaps 32 pairs of high bytes, so that translating the
// same buffer again and again does the same work every time.
const char *swap_table();

}  // namespace talvine::bench
