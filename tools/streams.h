// The tool's four jobs.  Each reads its input in chunks and gives, byte for
// byte, the output that one library call over the whole input would give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "io.h"

namespace talvine::tool {

// Chunks of a few MiB keep every count that a call reports far below the
// 32-bit limit, and memory use flat.
inline constexpr std::size_t kDefaultChunk = std::size_t{4} << 20;
inline constexpr std::size_t kMaxChunk = std::size_t{256} << 20;

// The widest line that encode accepts: a chunk then holds at least one
// whole line of input, 3 * kMaxColumns bytes at the most.
inline constexpr std::int32_t kMaxColumns = 1 << 20;

void encode(Input &in, Output &out, std::size_t chunk, std::int32_t columns);
void decode_base64(Input &in, Output &out, std::size_t chunk, const std::string &table);
void decode_qp(Input &in, Output &out, std::size_t chunk, const std::string &table);
void translate(Input &in, Output &out, std::size_t chunk, const std::string &table, bool reverse);

// A count that a call reported; negative only when it could not fit 32 bits,
// which the chunking is there to prevent.
inline std::size_t checked_count(std::int32_t count) {
    if (count < 0) throw Failure{"input", "a piece between cuts is too long to decode in one call"};
    return static_cast<std::size_t>(count);
}

}  // namespace talvine::tool
