// The translator, one linear scan of the pair table per buffer byte.
#pragma once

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
    // a last byte without a partner belongs to no pair.
    const std::size_t pairs = table.size() / 2;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
        for (std::size_t pair = 0; pair < pairs; ++pair) {
            const char key = table[2 * pair + (forward ? 0 : 1)];
            if (buffer[i] != key) continue;
            buffer[i] = table[2 * pair + (forward ? 1 : 0)];
            break;
        }
    }
    return n;
}

}  // namespace talvine::reference
