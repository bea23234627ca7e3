#include "chunks.h"
#include "streams.h"

namespace talvine::tool {

// Each byte is translated on its own, so any cut is exact.
void translate(Source &in, Sink &out, const Settings &s) {
    Chunks chunks(s.chunk, 0);
    std::uint64_t offset = 0;
    do {
        const std::size_t n = chunks.fill(in, nullptr, 0);
        const std::size_t good = s.recode.run(chunks.data(), n);
        out.write(chunks.data(), good);
        if (good < n) throw s.recode.stopped_at(static_cast<unsigned char>(chunks.data()[good]), in.place(offset + good));
        offset += n;
    } while (!chunks.last());
}

}  // namespace talvine::tool
