#include "inputs.h"

#include <random>
#include <string>

#include "talvine.h"

namespace talvine::bench {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes random_bytes(std::mt19937 &rng, std::size_t n) {
    Bytes b(n);
    for (auto &x : b) x = static_cast<std::uint8_t>(rng());
    return b;
}

Bytes base64_of(const Bytes &data, std::int32_t line_len) {
    Bytes text(data.size() * 2 + 16);
    char *out = reinterpret_cast<char *>(text.data());
    std::int32_t len = 0;
    fnEncoderB64(nullptr, reinterpret_cast<const char *>(data.data()), static_cast<std::int32_t>(data.size()), &out,
                 &len, line_len);
    text.resize(static_cast<std::size_t>(len));
    return text;
}

// Mostly plain words, with an escape now and then and a soft line break
// before column 76, as mail bodies in quoted-printable have.
Bytes quoted_printable(std::mt19937 &rng, std::size_t size) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    Bytes text;
    std::size_t column = 0;
    while (text.size() < size) {
        const unsigned roll = rng() % 64;
        if (roll < 3) {
            const unsigned byte = 0x80 + rng() % 0x80;
            text.insert(text.end(), {'=', static_cast<std::uint8_t>(kHex[byte >> 4]), static_cast<std::uint8_t>(kHex[byte & 15])});
            column += 3;
        } else {
            text.push_back(roll < 12 ? ' ' : static_cast<std::uint8_t>('a' + rng() % 26));
            ++column;
        }
        if (column >= 72) {
            text.insert(text.end(), {'=', '\n'});
            column = 0;
        }
    }
    text.resize(size);
    return text;
}

// Printable ASCII with about one byte in 32 from the swapped range.
Bytes text_to_translate(std::mt19937 &rng, std::size_t size) {
    Bytes text(size);
    for (auto &x : text) x = static_cast<std::uint8_t>(rng() % 32 == 0 ? 0xC0 + rng() % 64 : 0x20 + rng() % 0x5F);
    return text;
}

}  // namespace

Input make_input(Op op, std::size_t size) {
    std::mt19937 rng(static_cast<unsigned>(size) * 7 + static_cast<unsigned>(op));
    switch (op) {
        case Op::Encode:
        case Op::EncodeLines:
            return Input(random_bytes(rng, size));
        // Whole groups of 3 bytes, so that the text needs no padding and
        // every peer decodes it.
        case Op::Decode:
            return Input(base64_of(random_bytes(rng, size / 4 * 3), 0));
        case Op::DecodeLines:
            return Input(base64_of(random_bytes(rng, size * 57 / 77 / 3 * 3), 76));
        case Op::DecodeQp:
            return Input(quoted_printable(rng, size));
        case Op::Translate:
            return Input(text_to_translate(rng, size));
    }
    return Input({});
}

const char *swap_table() {
    static const std::string table = [] {
        std::string t;
        for (int i = 0; i < 32; ++i) {
            const char low = static_cast<char>(0xC0 + i);
            const char high = static_cast<char>(0xE0 + i);
            t += {low, high, high, low};
        }
        return t;
    }();
    return table.c_str();
}

}  // namespace talvine::bench
