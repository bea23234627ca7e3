// The input a chunk at a time, in a buffer that grows only with what
// arrives: a 12-byte file gets a small buffer whatever the chunk size.
#pragma once

#include <cstddef>
#include <vector>

#include "io.h"

namespace talvine::tool {

class Chunks {
public:
    // Room before each chunk for the bytes that a stream carries over from
    // the chunk before: more than any stream carries.
    static constexpr std::size_t kMaxKept = 1024;

    // `spare` bytes stay free after the held ones (for a terminating zero).
    Chunks(std::size_t chunk, std::size_t spare) : chunk_(chunk), spare_(spare) {}

    // Puts the n bytes at `kept` (which may lie in the buffer, n <=
    // kMaxKept) first, reads up to a chunk after them and returns the bytes
    // held from data() on.  Fewer than n + chunk only at the end of the
    // input, which last() then tells.
    std::size_t fill(Source &in, const char *kept, std::size_t n);
    bool last() const { return last_; }
    char *data() { return bytes_.data() + kMaxKept - kept_; }

private:
    std::size_t chunk_;
    std::size_t spare_;
    std::size_t kept_ = 0;
    bool last_ = false;
    std::vector<char> bytes_;
};

// Grows `buffer` to at least n bytes; it keeps the largest size asked for.
// Nothing in it outlives a call, so the old block goes before the new one
// is taken, and the new one is exactly n bytes: a vector growing in place
// would hold both at once, the new one at twice the old.
inline char *room(std::vector<char> &buffer, std::size_t n) {
    if (buffer.size() < n) {
        std::vector<char>().swap(buffer);
        buffer.resize(n);
    }
    return buffer.data();
}

}  // namespace talvine::tool
