// The table of block kernels that the SIMD back-ends provide.
//
// Every kernel handles whole blocks only and reports how far it got; the
// scalar drivers in src/base64 and src/translate finish every call, so all
// back-ends give the same bytes by construction.  A kernel never reads or
// writes outside the ranges it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace talvine {

namespace translate {
struct PairMap;
}

// What a decode kernel did: the text bytes it read and the bytes it wrote.
struct DecodeProgress {
    std::size_t read;
    std::size_t written;
};

struct Backend {
    const char *name;
    std::uint32_t needs;  // the cpu_features() bits it runs on

    // Encodes whole 3-byte groups of src[0, n) into 4 symbols each at dst.
    // Returns the bytes consumed, a multiple of 3; writes exactly
    // consumed / 3 * 4 bytes.
    std::size_t (*b64_encode)(const std::uint8_t *src, std::size_t n, std::uint8_t *dst);

    // Decodes leading 4-symbol groups of src[0, n) into 3 bytes each at dst.
    // A byte outside the alphabet that stands where a group would begin (an
    // LF between lines, typically) is stepped over; one inside a group stops
    // the kernel before its block.  Writes exactly `written` bytes, 3 for
    // every 4 symbols among the `read` bytes, so the symbols read always
    // form whole groups.  dst may equal src or lie before it: each block is
    // read before its bytes are stored, and written never exceeds read.
    DecodeProgress (*b64_decode)(const std::uint8_t *src, std::size_t n, std::uint8_t *dst);

    // Translates whole blocks of p[0, n) through `map`, storing map.to[b]
    // over each byte b that a pair matched and touching no other byte.
    // Returns the bytes done, whole blocks of the back-end's width.
    std::size_t (*xlt_blocks)(const translate::PairMap &map, std::uint8_t *p, std::size_t n);
};

// The back-end in use: the best one this CPU runs, chosen once on first use.
const Backend &backend();

// Every back-end the library holds, the portable one first and the best last.
std::span<const Backend *const> all_backends();

// Whether this CPU runs `b`.
bool runs_here(const Backend &b);

// Test hook: makes `b` the back-end in use.  Not exported from the library.
void use_backend(const Backend &b);

}  // namespace talvine
