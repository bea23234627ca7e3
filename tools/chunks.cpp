#include "chunks.h"

#include <algorithm>
#include <cstring>

namespace talvine::tool {
namespace {

// The first read asks for this much at most; each read that fills the
// buffer doubles it, up to the chunk.  So the buffer is never more than
// twice the bytes that have arrived, plus this.
constexpr std::size_t kFirstRead = std::size_t{64} << 10;

}  // namespace

// Fresh bytes always land at the same place, kMaxKept bytes into the
// buffer (a multiple of 64): the kernel copies into an aligned buffer
// several times faster than into one that a carry of 1 to 3 bytes shifts.
std::size_t Chunks::fill(Source &in, const char *kept, std::size_t n) {
    if (bytes_.empty()) bytes_.resize(kMaxKept + std::min(chunk_, kFirstRead) + spare_);
    if (n != 0) std::memmove(bytes_.data() + kMaxKept - n, kept, n);
    kept_ = n;
    std::size_t held = 0;  // fresh bytes
    while (held < chunk_) {
        if (kMaxKept + held + spare_ == bytes_.size()) {
            // Exactly the size asked for, where resize alone would double it.
            const std::size_t size = kMaxKept + std::min(chunk_, 2 * held) + spare_;
            bytes_.reserve(size);
            bytes_.resize(size);
        }
        const std::size_t want = bytes_.size() - spare_ - kMaxKept - held;
        const std::size_t got = in.read(bytes_.data() + kMaxKept + held, want);
        held += got;
        if (got < want) {
            last_ = true;
            break;
        }
    }
    return n + held;
}

}  // namespace talvine::tool
