#include <cstring>
#include <vector>

#include "chunks.h"
#include "streams.h"

namespace talvine::tool {
namespace {

// Lines of at most 76 bytes, a soft break's "=" included.
constexpr std::size_t kMaxLine = 76;

bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }

// Quoted-printable as RFC 2045 has it written: printable ASCII but "="
// stands as it is, and so does a blank unless a line end or the end of the
// text follows it; every other byte becomes "=" and two upper-case digits.
// Each LF of the text ends a line (with CR LF line ends, a CR LF of the
// text does too, and a lone CR is escaped).  A line that would pass 76
// bytes is broken with a soft break, "=" and a line end.
class QpEncoder {
public:
    explicit QpEncoder(bool crlf) : crlf_(crlf) {}

    // Encodes text[0, n) into out and returns the bytes written; `used`
    // receives the bytes of text taken.  That is all of them when `last`;
    // otherwise the last two wait for what follows, which decides how a
    // blank or a CR before them is written.  out has room for 4n + 8 bytes:
    // a byte becomes 3 at most, and a soft break of 3 follows 73 bytes at
    // least.
    std::size_t encode(const char *text, std::size_t n, bool last, char *out, std::size_t &used) {
        out_ = out;
        std::size_t i = 0;
        for (; i < n && (last || i + 2 < n); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            const std::size_t line_end = line_end_at(text, i, n);
            if (line_end != 0) {
                end_line();
                i += line_end - 1;
            } else if ((c > ' ' && c < 0x7F && c != '=') || (is_blank(c) && i + 1 < n && line_end_at(text, i + 1, n) == 0)) {
                put(&text[i], 1);
            } else {
                const char escape[3] = {'=', kHexDigits[c >> 4], kHexDigits[c & 15]};
                put(escape, 3);
            }
        }
        used = i;
        return static_cast<std::size_t>(out_ - out);
    }

private:
    std::size_t line_end_at(const char *text, std::size_t i, std::size_t n) const {
        if (text[i] == '\n') return 1;
        return crlf_ && text[i] == '\r' && i + 1 < n && text[i + 1] == '\n' ? 2 : 0;
    }

    void end_line() {
        if (crlf_) *out_++ = '\r';
        *out_++ = '\n';
        column_ = 0;
    }

    void put(const char *token, std::size_t width) {
        if (column_ + width > kMaxLine - 1) {
            *out_++ = '=';
            end_line();
        }
        std::memcpy(out_, token, width);
        out_ += width;
        column_ += width;
    }

    bool crlf_;
    std::size_t column_ = 0;
    char *out_ = nullptr;
};

}  // namespace

void encode_qp(Source &in, Sink &out, const Settings &s) {
    Chunks chunks(s.chunk, 0);
    QpEncoder encoder(s.crlf);
    std::vector<char> text;
    const char *carry = nullptr;
    std::size_t carried = 0;
    std::uint64_t offset = 0;  // of the first byte after the carried ones
    for (bool last = false; !last;) {
        const std::size_t held = chunks.fill(in, carry, carried);
        char *input = chunks.data();
        // The text is translated as it arrives; the bytes before one that
        // stops the job are encoded as the whole text, then it is reported.
        const std::size_t good = s.recode.run(input + carried, held - carried);
        const bool stopped = carried + good < held;
        last = chunks.last() || stopped;
        const std::size_t n = carried + good;
        std::size_t used = 0;
        char *dst = room(text, 4 * n + 8);
        out.write(dst, encoder.encode(input, n, last, dst, used));
        if (stopped) throw s.recode.stopped_at(static_cast<unsigned char>(input[n]), in.place(offset + good));
        offset += held - carried;
        carry = input + used;
        carried = n - used;
    }
}

}  // namespace talvine::tool
