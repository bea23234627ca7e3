#include "chunks.h"

#include <algorithm>

namespace talvine::tool {
namespace {

// The first read asks for this much at most; each read that fills the
// buffer doubles it, up to the chunk.  So the buffer is never more than
// twice the bytes that have arrived, plus this.
constexpr std::size_t kFirstRead = std::size_t{64} << 10;

}  // namespace

std::size_t Chunks::fill(Source &in, std::size_t kept) {
    const std::size_t end = kept + chunk_;
    std::size_t held = kept;
    while (held < end) {
        if (held + spare_ >= bytes_.size())
            bytes_.resize(std::min(end, held + std::max(held, kFirstRead)) + spare_);
        const std::size_t want = std::min(bytes_.size() - spare_, end) - held;
        const std::size_t got = in.read(bytes_.data() + held, want);
        held += got;
        if (got < want) {
            last_ = true;
            break;
        }
    }
    return held;
}

}  // namespace talvine::tool
