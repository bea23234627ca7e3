// The count rule and the 32-bit limit on every count that a call reports.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/text.h"

namespace talvine {

inline constexpr std::size_t kMaxCount = INT32_MAX;

// The number of bytes that a count selects: nCount when positive, the bytes
// before the first zero byte when 0, none when negative.  The length is
// measured once, here, before anything is changed.
inline std::size_t settle_count(const char *data, std::int32_t nCount, const Backend &be) {
    if (nCount > 0) return static_cast<std::size_t>(nCount);
    if (nCount < 0) return 0;
    return text_length(reinterpret_cast<const std::uint8_t *>(data), be);
}

}  // namespace talvine
