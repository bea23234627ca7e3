#include <vector>

#include "streams.h"
#include "talvine.h"

namespace talvine::tool {

// Each byte is translated on its own, so any cut is exact.
void translate(Input &in, Output &out, std::size_t chunk, const std::string &table, bool reverse) {
    const std::int32_t direction = reverse ? 0 : 1;
    std::vector<char> buffer(chunk);
    char *data = buffer.data();
    for (std::size_t got; (got = in.read(data, chunk)) != 0;) {
        // A positive count takes zero bytes as ordinary bytes.
        fnTalvineXLT(table.c_str(), &data, static_cast<std::int32_t>(got), direction);
        out.write(data, got);
    }
}

}  // namespace talvine::tool
