// The quoted-printable decoder behind fnDecoderQP.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/backend.h"

namespace talvine {

// The value 0 to 15 of a hexadecimal digit (0-9, A-F, a-f), -1 for every
// other byte.
std::int32_t fnHexDigit(std::uint8_t cDigit);

namespace qp {

// Decodes text[0, len) into dst with the back-end's kernels and returns the
// number of bytes written, never more than len; no byte past them is
// written.  dst may equal text.
std::size_t decode(const std::uint8_t *text, std::size_t len, std::uint8_t *dst, const Backend &be);

// The number of bytes that decode() would write, without writing them.
std::size_t decoded_length(const std::uint8_t *text, std::size_t len);

}  // namespace qp
}  // namespace talvine
