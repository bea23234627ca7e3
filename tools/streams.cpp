/*
 * Checks library results, throwing before a stored count can be used, and words decoded offsets
 * for failure messages.
 */
#include "streams.h"

namespace talvine::tool {

std::size_t library_count(std::int32_t result, std::int32_t stored) {
    if (result < 0) throw Failure{"input", "a piece is too long for one library call"};
    return static_cast<std::size_t>(stored);
}

std::string decoded_place(std::uint64_t offset) { return "decoded output, offset " + std::to_string(offset); }

}  // namespace talvine::tool
