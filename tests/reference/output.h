// What a reference call produces: the bytes it writes into the host's
// buffer (from the first byte on), the count it stores and its result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace talvine::reference {

struct Output {
    std::string written;
    std::int32_t stored = 0;
    std::int32_t result = 0;
};

// A zero-terminated string as the library sees it: the bytes before the
// first zero.
inline std::string_view measured(std::string_view bytes) { return bytes.substr(0, bytes.find('\0')); }

}  // namespace talvine::reference
