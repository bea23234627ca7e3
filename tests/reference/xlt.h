// The translator, one linear scan of the pair table per byte value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "reference/output.h"

namespace talvine::reference {

// Translates `buffer` in place as fnTalvineXLT does and returns its result.
// A count of 0 measures the buffer up to its first zero byte (or its end).
inline std::int32_t xlt(std::string_view table_bytes, std::string &buffer, std::int32_t count,
                        std::int32_t direction) {
    const std::string_view table = measured(table_bytes);
    const std::int32_t n = count != 0 ? count : static_cast<std::int32_t>(measured(buffer).size());
    if (n <= 0) return n;
    const bool forward = direction == 1;
    // Forward looks at the first byte of each pair, reverse at the second;
    // a last byte without a partner belongs to no pair.  What a byte becomes
    // depends on its value alone, so each value's scan is made once (tables
    // of hundreds of pairs over long buffers would take long otherwise).
    const std::size_t pairs = table.size() / 2;
    std::array<int, 256> becomes;
    becomes.fill(-1);
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
        const auto value = static_cast<std::uint8_t>(buffer[i]);
        if (becomes[value] < 0) {
            becomes[value] = value;
            for (std::size_t pair = 0; pair < pairs; ++pair)
                if (table[2 * pair + (forward ? 0 : 1)] == buffer[i]) {
                    becomes[value] = static_cast<std::uint8_t>(table[2 * pair + (forward ? 1 : 0)]);
                    break;
                }
        }
        buffer[i] = static_cast<char>(becomes[value]);
    }
    return n;
}

}  // namespace talvine::reference
