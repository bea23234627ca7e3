#include "translate/pair_map.h"

#include <cstring>

#include "platform/text.h"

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

namespace {

// From the last pair to the first: where several pairs match a byte, the
// earliest is written last and holds, with no test.
template <std::size_t kKey>
void write_pairs(PairMap &map, const std::uint8_t *table, std::size_t pairs) {
    for (std::size_t k = pairs; k-- > 0;)
        map.entry[table[2 * k + kKey]] = static_cast<std::uint16_t>(table[2 * k + 1 - kKey] | 0xFF00u);
}

}  // namespace

void build(PairMap &map, const std::uint8_t *table, Direction direction, const Backend &be) {
    // Cleared in pieces with the compiler kept from joining them: as one
    // memset this size becomes a string instruction whose start-up costs
    // more than the rest of the build, or a call into the C runtime.
    for (std::size_t i = 0; i < 256; i += 32) {
        std::memset(&map.entry[i], 0, 64);
        asm("" ::: "memory");
    }
    const std::size_t pairs = text_length(table, be) / 2;
    if (direction == Direction::Forward)
        write_pairs<0>(map, table, pairs);
    else
        write_pairs<1>(map, table, pairs);
    map.any = pairs != 0;
}

void apply(const PairMap &map, std::uint8_t *buf, std::size_t n, const Backend &be) {
    if (!map.any) return;
    for (std::size_t i = translate_blocks(map, buf, n, be); i < n; ++i)
        if (map.matches(buf[i])) buf[i] = map.becomes(buf[i]);
}

void forward(const std::uint8_t *table, std::uint8_t *buf, std::size_t n, const Backend &be) {
    PairMap map;
    build(map, table, Direction::Forward, be);
    apply(map, buf, n, be);
}

}  // namespace talvine::translate
