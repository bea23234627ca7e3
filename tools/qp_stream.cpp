#include <algorithm>
#include <cstring>
#include <vector>

#include "chunks.h"
#include "streams.h"
#include "talvine.h"

namespace talvine::tool {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// "=" is neither a hexadecimal digit nor LF, so it is never the second or
// third byte of an escape or a soft break: every "=" starts one, and one
// that starts three bytes or more before the end lies wholly before it.  So
// a cut before a "=" among the last two bytes splits none, and carries at
// most two bytes to the next chunk.
std::size_t cut_before_escape(const char *text, std::size_t from, std::size_t end) {
    if (end - from >= 1 && text[end - 1] == '=') return end - 1;
    if (end - from >= 2 && text[end - 2] == '=') return end - 2;
    return end;
}

// Decodes the piece text[0, n), which a zero byte ends, into out and
// returns the bytes written.  A "=" that ends a piece which more text
// follows (a zero byte, or the "=" after a cut) is one that no digits
// follow, and stays as it stands; the decoder, seeing the end of its text,
// would drop it.
std::size_t decode_piece(const char *text, std::size_t n, bool followed, char *out) {
    if (n == 0) return 0;
    std::int32_t count = 0;
    const std::int32_t result = fnDecoderQP("", text, &out, &count);
    std::size_t written = library_count(result, count);
    if (followed && text[n - 1] == '=') out[written++] = '=';
    return written;
}

// Mail as stored on disk: "=", blanks that transport added, and a line end
// (CR LF or LF) make a soft break, which becomes "=" LF for the decoder; so
// do "=" and blanks at the very end of the text, which the decoder then
// drops like a last "=".  Everything else stands as it is, blanks before a
// line end included.  Compacts text[0, end) in place and returns its new
// length.  A "=" whose fate the bytes after the chunk decide is left in
// place at `tail` (end when there is none), after the compacted text.
static_assert(2 + 1 + kMaxPadding + 1 <= Chunks::kMaxKept, "a cut's two bytes and an undecided tail are carried");

std::size_t soft_breaks(char *text, std::size_t end, bool last, std::size_t &tail) {
    std::size_t to = 0;
    std::size_t from = 0;
    tail = end;
    while (from < end) {
        const void *sign = std::memchr(text + from, '=', end - from);
        const std::size_t at = sign ? static_cast<std::size_t>(static_cast<const char *>(sign) - text) : end;
        if (to != from) std::memmove(text + to, text + from, at - from);
        to += at - from;
        from = at;
        if (at == end) break;

        std::size_t j = at + 1;
        while (j < end && is_blank(text[j]) && j - at <= kMaxPadding) ++j;
        const bool padding_fits = j - at - 1 <= kMaxPadding;
        const std::size_t line_end = j < end && text[j] == '\n'                          ? 1
                                     : j + 1 < end && text[j] == '\r' && text[j + 1] == '\n' ? 2
                                                                                           : 0;
        const bool undecided = padding_fits && (j == end || (j + 1 == end && text[j] == '\r'));
        if (undecided && !last) {
            tail = at;
            break;
        }
        text[to++] = '=';
        if (padding_fits && (line_end != 0 || j == end)) {
            if (line_end != 0) text[to++] = '\n';
            from = j + line_end;
        } else {
            from = at + 1;
        }
    }
    return to;
}

}  // namespace

void decode_qp(Source &in, Sink &out, const Settings &s) {
    Chunks chunks(s.chunk, 1);  // and a terminating zero
    std::vector<char> bytes;
    const char *carry = nullptr;
    std::size_t carried = 0;
    std::uint64_t decoded = 0;  // bytes written before this chunk
    for (bool last = false; !last;) {
        const std::size_t end = chunks.fill(in, carry, carried);
        last = chunks.last();
        char *text = chunks.data();
        std::size_t tail = end;
        const std::size_t length = s.crlf ? soft_breaks(text, end, last, tail) : end;

        // The pieces between zero bytes, decoded one after the other into
        // one output; each run of zero bytes is copied as it stands.
        char *dst = room(bytes, length);
        std::size_t count = 0;
        std::size_t from = 0;
        for (const void *zero; (zero = std::memchr(text + from, '\0', length - from)) != nullptr;) {
            const auto at = static_cast<std::size_t>(static_cast<const char *>(zero) - text);
            count += decode_piece(text + from, at - from, true, dst + count);
            const auto run = static_cast<std::size_t>(std::find_if(text + at, text + length, [](char c) { return c != '\0'; }) - (text + at));
            std::memset(dst + count, 0, run);
            count += run;
            from = at + run;
        }
        const std::size_t cut = last ? length : cut_before_escape(text, from, length);
        const char kept = text[cut];
        text[cut] = '\0';
        count += decode_piece(text + from, cut - from, !last, dst + count);
        text[cut] = kept;

        const std::size_t good = s.recode.run(dst, count);
        out.write(dst, good);
        if (good < count) throw s.recode.stopped_at(static_cast<unsigned char>(dst[good]), decoded_place(decoded + good));
        decoded += count;

        // What follows the cut, then the undecided tail, are carried.
        std::memmove(text + length, text + tail, end - tail);
        carry = text + cut;
        carried = (length - cut) + (end - tail);
    }
}

}  // namespace talvine::tool
