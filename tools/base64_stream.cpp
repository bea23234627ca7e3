#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "base64/alphabet.h"
#include "chunks.h"
#include "streams.h"
#include "strict_base64.h"
#include "talvine.h"

namespace talvine::tool {
namespace {

// The 64 symbols as ranges, which the compiler tests 16 or 32 bytes at a
// time (a lookup in the alphabet's table it cannot): letters of either case
// ((c | 0x20) in a..z), '/' and the digits (0x2F to 0x39), and '+'.
constexpr bool is_symbol(unsigned char c) {
    return (static_cast<unsigned char>((c | 0x20) - 'a') < 26) | (static_cast<unsigned char>(c - '/') < 11) | (c == '+');
}
constexpr bool agrees_with_alphabet() {
    for (int c = 0; c < 256; ++c)
        if (is_symbol(static_cast<unsigned char>(c)) != base64::is_symbol(static_cast<std::uint8_t>(c))) return false;
    return true;
}
static_assert(agrees_with_alphabet());

// The number of symbols in p[0, n).  Blocks of 240 bytes let the compiler
// keep one byte-wide counter per lane (240 fits a byte) and add 16 or 32
// flags an instruction; the inner loop's fixed length lets it do so even
// at -O2.
std::size_t count_symbols(const char *p, std::size_t n) {
    constexpr std::size_t kBlock = 240;
    std::size_t total = 0;
    std::size_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        std::uint8_t block = 0;
        for (std::size_t j = 0; j < kBlock; ++j) block = static_cast<std::uint8_t>(block + is_symbol(static_cast<unsigned char>(p[i + j])));
        total += block;
    }
    for (; i < n; ++i) total += is_symbol(static_cast<unsigned char>(p[i]));
    return total;
}

// Keeps only the symbols of p[0, n) and returns their number.
std::size_t keep_symbols(char *p, std::size_t n) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = p[i];
        p[kept] = c;
        kept += is_symbol(static_cast<unsigned char>(c));
    }
    return kept;
}

// The decoder reads zero-terminated text, and a zero byte adds no bits like
// every other non-symbol, so zero bytes are dropped; the search for the
// first one costs little when there is none.  Returns the bytes left.
std::size_t drop_zero_bytes(char *p, std::size_t n) {
    char *zero = static_cast<char *>(std::memchr(p, '\0', n));
    return zero == nullptr ? n : static_cast<std::size_t>(std::remove(zero, p + n, '\0') - p);
}

// What `base64 -w COLUMNS` adds to the library's text of the last n bytes
// of the input (the text of every chunk before ends at a line's end): "="
// to fill the last group, each line break that a full line needs (the
// library writes none after a partial last symbol), and an LF ending a last
// line that is not full.
std::string padding(std::size_t n, std::int32_t columns) {
    const std::size_t pads = (3 - n % 3) % 3;
    if (columns == 0) return std::string(pads, '=');
    const auto width = static_cast<std::size_t>(columns);
    std::size_t column = (8 * n + 5) / 6 % width;  // after the last symbol
    std::string tail;
    if (pads != 0 && column == 0) tail += '\n';
    for (std::size_t k = 0; k < pads; ++k) {
        tail += '=';
        if (++column == width) {
            tail += '\n';
            column = 0;
        }
    }
    if (column != 0) tail += '\n';
    return tail;
}

}  // namespace

std::size_t encode_chunk(std::size_t chunk, std::int32_t columns) {
    // Three bytes make four symbols, so a multiple of this many bytes makes
    // whole lines, and each chunk's text ends right after an LF.
    const std::size_t unit = columns == 0 ? 3 : 3 * static_cast<std::size_t>(columns / std::gcd(columns, 4));
    return std::max(unit, chunk / unit * unit);
}

void encode_base64(Source &in, Sink &out, const Settings &s) {
    Chunks source(encode_chunk(s.chunk, s.columns), 0);
    std::vector<char> text;
    do {
        const std::size_t n = source.fill(in, nullptr, 0);
        if (n == 0) break;  // a count of 0 would measure the input as a string
        // ceil(8n/6) symbols, and an LF after every line of complete ones.
        const std::size_t symbols = (8 * n + 5) / 6;
        const std::size_t breaks = s.columns > 0 ? 8 * n / 6 / static_cast<std::size_t>(s.columns) : 0;
        char *dst = room(text, symbols + breaks);
        std::int32_t length = 0;
        const std::int32_t result =
            fnEncoderB64(nullptr, source.data(), static_cast<std::int32_t>(n), &dst, &length, s.columns);
        out.write(dst, library_count(result, length));
        if (s.pad && source.last()) {
            const std::string tail = padding(n, s.columns);
            out.write(tail.data(), tail.size());
        }
    } while (!source.last());
}

// Each chunk is cut right after its last complete group of four symbols;
// the symbols of the incomplete group after it are carried to the front of
// the next chunk.
void decode_base64(Source &in, Sink &out, const Settings &s) {
    constexpr std::size_t kGroup = 4;
    Chunks text(s.chunk, 1);  // and a terminating zero
    std::vector<char> bytes;
    StrictBase64 strict(in);
    char carry[kGroup - 1];
    std::size_t carried = 0;    // symbols at the front
    std::uint64_t decoded = 0;  // bytes written before this chunk
    for (bool last = false; !last;) {
        const std::size_t held = text.fill(in, carry, carried) - carried;
        char *fresh = text.data() + carried;
        // In strict mode the text ends before its first bad byte: what
        // comes before it is decoded and written, then the error reported.
        std::size_t n = s.strict ? strict.check(fresh, held) : held;
        const bool stopped = n < held;
        last = text.last() || stopped;
        n = drop_zero_bytes(fresh, n);

        const std::size_t symbols = count_symbols(fresh, n);
        // Text that is mostly other bytes (blanks, padding, line ends) is
        // cut down to its symbols first: the decoder is made for lines of
        // symbols and takes such text more slowly than this pass.
        if (2 * symbols < n) n = keep_symbols(fresh, n);
        char *cut = fresh + n;
        std::size_t over = last ? 0 : (carried + symbols) % kGroup;
        carried = over;
        // Step back over the symbols of the incomplete last group, keeping
        // them (and only them) for the next chunk.
        for (; over != 0; --cut)
            if (is_symbol(static_cast<unsigned char>(cut[-1]))) carry[--over] = cut[-1];
        *cut = '\0';

        char *dst = room(bytes, (static_cast<std::size_t>(cut - text.data()) * 3 + 3) / 4);
        std::int32_t count = 0;
        const std::int32_t result = fnDecoderB64("", text.data(), &dst, &count);
        const std::size_t length = library_count(result, count);
        const std::size_t good = s.recode.run(dst, length);
        out.write(dst, good);
        if (good < length) throw s.recode.stopped_at(static_cast<unsigned char>(dst[good]), decoded_place(decoded + good));
        decoded += length;
        if (stopped) strict.fail();
    }
    if (s.strict) strict.finish();
}

}  // namespace talvine::tool
