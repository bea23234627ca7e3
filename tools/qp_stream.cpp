#include <algorithm>
#include <cstring>
#include <vector>

#include "streams.h"
#include "talvine.h"

namespace talvine::tool {
namespace {

// The decoder reads zero-terminated text, so the tool hands it the text
// between zero bytes one piece at a time and writes each zero byte itself.
class QpStream {
public:
    QpStream(Output &out, const std::string &table) : out_(out), table_(table) {}

    // Decodes text[0, len), which text[len] == 0 ends.  Before a zero byte of
    // the input, a last "=" is one that no digits follow and stays as it
    // stands; the decoder, seeing the end of its text, would drop it.
    void piece(char *text, std::size_t len, bool before_zero) {
        if (len == 0) return;
        bytes_.resize(std::max(bytes_.size(), len));
        char *dst = bytes_.data();
        std::int32_t count = 0;
        fnDecoderQP(table_.c_str(), text, &dst, &count);
        out_.write(dst, checked_count(count));
        if (before_zero && text[len - 1] == '=') {
            char sign = '=';
            char *one = &sign;
            fnTalvineXLT(table_.c_str(), &one, 1, 1);
            out_.put(sign);
        }
    }

private:
    Output &out_;
    const std::string &table_;
    std::vector<char> bytes_;
};

// An escape is "=" and two more bytes, so a cut at p never splits one when
// neither of the two bytes before p is "=".  Positions up to `checked` have
// been tried before; none of them qualified.  Returns `from` if none does.
std::size_t safe_cut(const char *text, std::size_t from, std::size_t checked, std::size_t end) {
    for (std::size_t p = end; p > std::max(from, checked); --p) {
        const bool escape_before = text[p - 1] == '=' || (p >= from + 2 && text[p - 2] == '=');
        if (!escape_before) return p;
    }
    return from;
}

}  // namespace

void decode_qp(Input &in, Output &out, std::size_t chunk, const std::string &table) {
    QpStream stream(out, table);
    std::vector<char> text;
    std::size_t carried = 0;  // the uncut tail of the last chunk, at the front
    for (bool last = false; !last;) {
        // Room for a whole chunk after the tail, and for a terminating zero.
        text.resize(std::max(text.size(), carried + chunk + 1));
        const std::size_t got = in.read(text.data() + carried, chunk);
        last = got < chunk;
        const std::size_t end = carried + got;

        // The tail holds no zero byte, so the search for one starts after it.
        const auto next_zero = [&](std::size_t start) {
            const std::size_t begin = std::max(start, carried);
            const void *zero = std::memchr(text.data() + begin, '\0', end - begin);
            return zero ? static_cast<std::size_t>(static_cast<const char *>(zero) - text.data()) : end;
        };
        std::size_t from = 0;
        for (std::size_t at; (at = next_zero(from)) != end;) {
            stream.piece(text.data() + from, at - from, true);
            out.put('\0');
            from = at + 1;
        }

        const std::size_t cut = last ? end : safe_cut(text.data(), from, carried, end);
        const char kept = text[cut];
        text[cut] = '\0';
        stream.piece(text.data() + from, cut - from, false);
        text[cut] = kept;
        carried = end - cut;
        std::memmove(text.data(), text.data() + cut, carried);
    }
}

}  // namespace talvine::tool
