// Measuring zero-terminated text with the library's own code.
//
// The C runtime's strlen is fast in glibc but slow in the msvcrt.dll that
// the Windows build imports, and a call's speed must not depend on it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/backend.h"

namespace talvine {

// The number of bytes before the first zero byte of s.
//
// It reads whole aligned blocks, which may include bytes before s and after
// the zero byte; an aligned block never crosses a page boundary, so no
// block touches a page that holds no byte of the text.
std::size_t text_length(const std::uint8_t *s, const Backend &be);

}  // namespace talvine
