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

bool is_symbol(char c) { return base64::is_symbol(static_cast<std::uint8_t>(c)); }
std::uint8_t value_of(char c) { return base64::kSymbolValue[static_cast<std::uint8_t>(c)]; }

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

// A chunk's text ends inside a group of four symbols unless its symbols
// number s is a multiple of 4: the r = s % 4 symbols of that group are
// carried to the next chunk, and the 3 * (s / 4) bytes before them written.
// The count that the decoder reports for s + 1 symbols, c = floor(6(s+1)/8),
// is 3 * (s / 4) + r, so c % 3 gives r but for telling 3 from 0; when the
// symbol added is unlike the text's last one, the last byte of the count
// tells those apart without a pass over the text: r = 3 ends it in the
// added symbol's six bits, r = 0 in those of the text's last symbol.
void decode_base64(Source &in, Sink &out, const Settings &s) {
    constexpr std::size_t kGroup = 4;
    Chunks chunks(s.chunk, 2);  // and a symbol and a terminating zero after the text
    std::vector<char> bytes;
    StrictBase64 strict(in);
    char carry[kGroup - 1];
    std::size_t carried = 0;    // symbols at the front
    std::uint64_t decoded = 0;  // bytes written before this chunk
    for (bool last = false; !last;) {
        const std::size_t held = chunks.fill(in, carry, carried) - carried;
        char *text = chunks.data();
        // In strict mode the text ends before its first bad byte: what
        // comes before it is decoded and written, then the error reported.
        const std::size_t good_text = s.strict ? strict.check(text + carried, held) : held;
        const bool stopped = good_text < held;
        last = chunks.last() || stopped;
        char *end = text + carried + drop_zero_bytes(text + carried, good_text);

        // The last symbol, if there is one, and the symbol added after the
        // text when more text follows.
        char *symbol_end = end;
        while (symbol_end != text && !is_symbol(symbol_end[-1])) --symbol_end;
        const bool cut = !last && symbol_end != text;
        const char added = cut && value_of(symbol_end[-1]) == 0 ? 'B' : 'A';
        if (cut) *end++ = added;
        *end = '\0';

        char *dst = room(bytes, (static_cast<std::size_t>(end - text) * 3 + 3) / 4);
        std::int32_t count = 0;
        const std::int32_t result = symbol_end == text ? 0 : fnDecoderB64("", text, &dst, &count);
        std::size_t length = library_count(result, count);
        std::size_t over = 0;
        if (cut) {
            over = length % 3;
            if (over == 0 && (static_cast<std::uint8_t>(dst[length - 1]) & 63) == value_of(added)) over = 3;
            length -= over;
        }
        // The symbols of the incomplete group go to the next chunk.
        carried = over;
        for (char *p = symbol_end; over != 0; --p)
            if (is_symbol(p[-1])) carry[--over] = p[-1];

        const std::size_t good = s.recode.run(dst, length);
        out.write(dst, good);
        if (good < length) throw s.recode.stopped_at(static_cast<unsigned char>(dst[good]), decoded_place(decoded + good));
        decoded += length;
        if (stopped) strict.fail();
    }
    if (s.strict) strict.finish();
}

}  // namespace talvine::tool
