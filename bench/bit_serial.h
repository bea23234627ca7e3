// A naive Base64 coder, the baseline of the benchmark: one loop step per
// bit, every bit weight computed with pow, symbols found by a linear search
// of the alphabet and the text decoded from a scratch copy; the literal
// reading of Base64 as a stream of bits, which table-driven and SIMD code
// replace.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvine::bench {

// Writes the text of src[0, n) without padding, an LF after every
// line_len-th complete symbol when line_len > 0; returns its length.
std::size_t bit_serial_encode(const std::uint8_t *src, std::size_t n, std::uint8_t *dst, int line_len);

// Decodes the symbols of text[0, len), stepping over every other byte, and
// returns the count of whole bytes written.
std::size_t bit_serial_decode(const std::uint8_t *text, std::size_t len, std::uint8_t *dst);

}  // namespace talvine::bench
