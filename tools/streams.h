// The tool's jobs over byte streams.  Each reads its input a chunk at a time
// and gives, byte for byte, the output that one pass over the whole input
// gives, whatever the chunk size; memory stays within a few chunks for any
// input, and no buffer is larger than the input needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "io.h"
#include "recode.h"

namespace talvine::tool {

// Chunks of a few MiB keep every count that a call reports far below the
// 32-bit limit, and memory use flat.
inline constexpr std::size_t kDefaultChunk = std::size_t{4} << 20;
inline constexpr std::size_t kMaxChunk = std::size_t{256} << 20;

// The widest line that encode accepts: a chunk then holds at least one
// whole line of input, 3 * kMaxColumns / 4 bytes at the most.
inline constexpr std::int32_t kMaxColumns = 1 << 20;

// The most blanks that --crlf takes for transport padding between "=" and
// a line end: a mail line holds at most 998 bytes before its CR LF.
inline constexpr std::size_t kMaxPadding = 998;

struct Settings {
    std::size_t chunk = kDefaultChunk;
    std::int32_t columns = 76;  // encode: symbols a line, 0 for one line
    bool pad = false;           // encode: "=" padding and a final LF
    bool strict = false;        // decode: stop at a byte that is not Base64
    bool crlf = false;          // qp: CR LF line ends, as mail is stored
    Recode recode;              // after decoding, before qp-encoding, or the job of translate
};

void encode_base64(Source &in, Sink &out, const Settings &s);
void decode_base64(Source &in, Sink &out, const Settings &s);
void decode_qp(Source &in, Sink &out, const Settings &s);
void encode_qp(Source &in, Sink &out, const Settings &s);
void translate(Source &in, Sink &out, const Settings &s);

// The input bytes that encode_base64 reads at a time: whole lines.
std::size_t encode_chunk(std::size_t chunk, std::int32_t columns);

// Names a byte of the decoded output for an error.
std::string decoded_place(std::uint64_t offset);

// A result of the library: -1 (a count beyond 32 bits, which the chunk size
// keeps out of reach) is an error, never "nothing to write".  Returns the
// count that the call stored.
std::size_t library_count(std::int32_t result, std::int32_t stored);

}  // namespace talvine::tool
