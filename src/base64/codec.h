// The Base64 drivers behind fnEncoderB64 and fnDecoderB64.  They finish
// every call in scalar code around the back-end's block kernels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/backend.h"

namespace talvine::base64 {

// Bytes of text for n input bytes: ceil(8n/6) symbols, plus one LF for every
// line_len complete symbols when line_len is positive.
std::uint64_t encoded_length(std::uint64_t n, std::int32_t line_len);

// Writes exactly encoded_length(n, line_len) bytes of text for src[0, n).
void encode(const std::uint8_t *src, std::size_t n, std::uint8_t *dst, std::int32_t line_len,
            const Backend &be);

// Decodes the zero-terminated text into dst and returns the count of
// complete bytes.  When the symbols leave 2, 4 or 6 bits over, one more byte
// holding them at its top is written after the counted ones.  dst may equal
// text or lie before it.
std::size_t decode(const std::uint8_t *text, std::uint8_t *dst, const Backend &be);

}  // namespace talvine::base64
