// Table-driven block kernels: 3 bytes to 4 symbols, 4 symbols to 3 bytes.
#include <array>
#include <bit>
#include <cstring>

#include "base64/alphabet.h"
#include "base64/kernels.h"

namespace talvine::base64 {
namespace {

// One table per symbol position in a group, holding the value already
// shifted into place in a 24-bit word.  A byte outside the alphabet sets
// bit 31 in every table, so one test of the OR of four lookups rejects a
// group with any such byte.
constexpr std::uint32_t kBadGroup = 0x80000000u;

constexpr std::array<std::uint32_t, 256> quad_table(int shift) {
    std::array<std::uint32_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        const std::uint8_t v = kSymbolValue[b];
        t[b] = v == kNotSymbol ? kBadGroup : static_cast<std::uint32_t>(v) << shift;
    }
    return t;
}

constexpr auto kQuad0 = quad_table(18);
constexpr auto kQuad1 = quad_table(12);
constexpr auto kQuad2 = quad_table(6);
constexpr auto kQuad3 = quad_table(0);

}  // namespace

// The two symbols of each 12-bit value, the first in the low byte.
constexpr std::array<std::uint16_t, 4096> kPairs = [] {
    std::array<std::uint16_t, 4096> t{};
    for (int v = 0; v < 4096; ++v)
        t[v] = static_cast<std::uint16_t>(static_cast<std::uint8_t>(kAlphabet[v >> 6]) |
                                          static_cast<std::uint8_t>(kAlphabet[v & 63]) << 8);
    return t;
}();

std::size_t encode_groups_scalar(const std::uint8_t *src, std::size_t n, std::uint8_t *dst) {
    std::size_t done = 0;
    if constexpr (std::endian::native == std::endian::little && sizeof(std::size_t) == 4) {
        // 32-bit code holds a 64-bit word in two registers and shifts it
        // piecewise, so a group a turn from a 4-byte load, whose last byte
        // the next turn uses: the 24 bits stand at the top of the
        // byte-swapped word.
        for (; n - done >= 4; done += 3, dst += 4) {
            std::uint32_t w;
            std::memcpy(&w, src + done, 4);
            w = __builtin_bswap32(w);
            const std::uint32_t symbols = kPairs[w >> 20] | std::uint32_t{kPairs[(w >> 8) & 0xFFF]} << 16;
            std::memcpy(dst, &symbols, 4);
        }
    } else if constexpr (std::endian::native == std::endian::little) {
        // Two groups a turn from an 8-byte load, whose last 2 bytes the
        // next turn uses: the loop runs while 8 bytes remain.  The 48 bits
        // of the two groups stand at the top of the byte-swapped word.
        for (; n - done >= 8; done += 6, dst += 8) {
            std::uint64_t w;
            std::memcpy(&w, src + done, 8);
            w = __builtin_bswap64(w);
            const std::uint64_t symbols = std::uint64_t{kPairs[w >> 52]} | std::uint64_t{kPairs[(w >> 40) & 0xFFF]} << 16 |
                                          std::uint64_t{kPairs[(w >> 28) & 0xFFF]} << 32 |
                                          std::uint64_t{kPairs[(w >> 16) & 0xFFF]} << 48;
            std::memcpy(dst, &symbols, 8);
        }
    }
    for (; n - done >= 3; done += 3, dst += 4) {
        const std::uint32_t w = std::uint32_t{src[done]} << 16 | std::uint32_t{src[done + 1]} << 8 | src[done + 2];
        const std::uint32_t symbols = kPairs[w >> 12] | std::uint32_t{kPairs[w & 0xFFF]} << 16;
        for (int i = 0; i < 4; ++i) dst[i] = static_cast<std::uint8_t>(symbols >> 8 * i);
    }
    return done;
}

// Eight bytes a turn, read only where they lie in one page, or where no
// zero byte stands before the end of the page (the text then goes on into
// the next one).  Past the zero byte within its page the bytes are read but
// never used: the zero fails its group, which ends the kernel.  A byte that
// is no symbol where a group begins (an LF between lines) is stepped over;
// one inside a group stops the kernel, and the driver's loop takes over.
__attribute__((no_sanitize("address", "thread"))) DecodeProgress decode_text_scalar(const std::uint8_t *text,
                                                                                      std::uint8_t *dst) {
    constexpr std::uintptr_t kPage = 4096;
    constexpr std::size_t kTurn = 8;
    DecodeProgress p{0, 0};
    for (;;) {
        const std::uint8_t *s = text + p.read;
        const auto at = reinterpret_cast<std::uintptr_t>(s);
        if ((at & (kPage - 1)) > kPage - kTurn) {
            const std::uint8_t *end = s + (kPage - (at & (kPage - 1)));
            const std::uint8_t *z = s;
            while (z != end && *z != 0) ++z;
            if (z != end) break;
        }
        const std::uint32_t w0 = kQuad0[s[0]] | kQuad1[s[1]] | kQuad2[s[2]] | kQuad3[s[3]];
        const std::uint32_t w1 = kQuad0[s[4]] | kQuad1[s[5]] | kQuad2[s[6]] | kQuad3[s[7]];
        std::uint8_t *out = dst + p.written;
        if (((w0 | w1) & kBadGroup) == 0) {
            // The two groups' 48 bits, first byte lowest, stored as 6 bytes.
            const std::uint64_t bits = std::uint64_t{w0} << 24 | w1;
            const std::uint64_t swapped = __builtin_bswap64(bits << 16);
            std::memcpy(out, &swapped, 6);
            p.read += kTurn;
            p.written += 6;
            continue;
        }
        if (w0 & kBadGroup) {
            if (s[0] == 0 || is_symbol(s[0])) break;  // the end, or a byte inside a group
            ++p.read;
            continue;
        }
        out[0] = static_cast<std::uint8_t>(w0 >> 16);
        out[1] = static_cast<std::uint8_t>(w0 >> 8);
        out[2] = static_cast<std::uint8_t>(w0);
        p.read += 4;
        p.written += 3;
    }
    return p;
}

}  // namespace talvine::base64
