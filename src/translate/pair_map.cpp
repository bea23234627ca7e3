#include "translate/pair_map.h"

#include <cstring>

#ifdef TALVINE_X86
#include "translate/x86/blocks.h"
#endif

namespace talvine::translate {
namespace {

using BlockTranslator = std::size_t (*)(const PairMap &map, std::uint8_t *p, std::size_t n);

std::size_t no_blocks(const PairMap &, std::uint8_t *, std::size_t) { return 0; }

// In the order of BackendId.
constexpr BlockTranslator kBlockTranslators[kBackendCount] = {
    no_blocks,
#ifdef TALVINE_X86
    ssse3::translate_blocks,
    avx2::translate_blocks,
#endif
};

}  // namespace

std::size_t translate_blocks(const PairMap &map, std::uint8_t *p, std::size_t n, const Backend &be) {
    return be.in(kBlockTranslators)(map, p, n);
}

void build(PairMap &map, const std::uint8_t *table, Direction direction) {
    std::memset(map.matched, 0, sizeof map.matched);
    std::memset(map.rows, 0, sizeof map.rows);
    map.any = false;
    const int key = direction == Direction::Forward ? 0 : 1;
    for (const std::uint8_t *pair = table; pair[0] != 0 && pair[1] != 0; pair += 2) {
        const std::uint8_t from = pair[key];
        if (map.matched[from]) continue;
        map.matched[from] = 1;
        map.to[from] = pair[1 - key];
        map.rows[(from & 15) + 16 * (from >> 7)] |= static_cast<std::uint8_t>(1u << ((from >> 4) & 7));
        map.any = true;
    }
}

void apply(const PairMap &map, std::uint8_t *buf, std::size_t n, const Backend &be) {
    if (!map.any) return;
    for (std::size_t i = translate_blocks(map, buf, n, be); i < n; ++i)
        if (map.matched[buf[i]]) buf[i] = map.to[buf[i]];
}

void forward(const std::uint8_t *table, std::uint8_t *buf, std::size_t n, const Backend &be) {
    PairMap map;
    build(map, table, Direction::Forward);
    apply(map, buf, n, be);
}

}  // namespace talvine::translate
