#include "inputs.h"

#include <algorithm>
#include <random>

#include "base64/alphabet.h"

namespace talvine::bench {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

std::string random_bytes(std::mt19937 &rng, std::size_t n) {
    std::string b(n, '\0');
    for (char &x : b) x = static_cast<char>(rng());
    return b;
}

// Base64 of `bytes` without padding, an LF after every line_length-th
// complete symbol when line_length > 0: what fnEncoderB64 writes, made here
// independently of the library.
std::string base64_text(std::string_view bytes, int line_length) {
    std::string text;
    std::uint32_t bits = 0;
    int held = 0;
    int column = 0;
    for (const char byte : bytes) {
        bits = bits << 8 | static_cast<std::uint8_t>(byte);
        for (held += 8; held >= 6;) {
            held -= 6;
            text += base64::kAlphabet[bits >> held & 63];
            if (line_length > 0 && ++column == line_length) {
                text += '\n';
                column = 0;
            }
        }
    }
    if (held > 0) text += base64::kAlphabet[bits << (6 - held) & 63];  // incomplete: no LF after it
    return text;
}

enum class Style {
    Prose,        // Latin words, one in four with an accented Latin-1 letter
    Cyrillic,     // CP1251 words, a capital at the start of each sentence
    MostlyAscii,  // Latin words, one in twenty a CP1251 word
};

// Exactly `size` bytes of running text: words of 2 to 8 letters (5 on
// average, so a blank every 6 bytes) in sentences and paragraphs.
std::string words(std::mt19937 &rng, std::size_t size, Style style) {
    static constexpr std::uint8_t kAccented[] = {0xE4, 0xE9, 0xF6, 0xFC, 0xE0, 0xE8, 0xE7, 0xDF};
    std::string text;
    bool sentence_start = true;
    while (text.size() < size) {
        const std::size_t length = 2 + rng() % 7;
        const bool cyrillic = style == Style::Cyrillic || (style == Style::MostlyAscii && rng() % 20 == 0);
        for (std::size_t i = 0; i < length; ++i) {
            const bool capital = sentence_start && i == 0;
            if (cyrillic)
                text += static_cast<char>((capital ? 0xC0 : 0xE0) + rng() % 32);
            else
                text += static_cast<char>((capital ? 'A' : 'a') + rng() % 26);
        }
        if (style == Style::Prose && rng() % 4 == 0)
            text[text.size() - 1 - rng() % length] = static_cast<char>(kAccented[rng() % 8]);
        sentence_start = rng() % 10 == 0;
        if (sentence_start)
            text += rng() % 6 == 0 ? ".\n" : ". ";
        else
            text += rng() % 12 == 0 ? ", " : " ";
    }
    text.resize(size);
    return text;
}

// Quoted-printable of `plain` as a mail program writes it, exactly `size`
// bytes long: bytes 0x80-0xFF and "=" as escapes, lines of at most 76 bytes
// through soft line breaks.  `decoded` receives what the text stands for.
// Where the next piece would pass `size`, plain letters fill the rest.
void quoted_printable(std::string_view plain, std::size_t size, std::string &text, std::string &decoded) {
    std::size_t column = 0;
    for (const char byte : plain) {
        const auto c = static_cast<std::uint8_t>(byte);
        const bool escape = c >= 0x80 || c == '=';
        const std::size_t width = escape ? 3 : 1;
        const bool soft_break = c != '\n' && column + width > 75;
        if (text.size() + width + (soft_break ? 2 : 0) > size) break;
        if (soft_break) {
            text += "=\n";
            column = 0;
        }
        if (escape)
            text += {'=', kHex[c >> 4], kHex[c & 15]};
        else
            text += byte;
        decoded += byte;
        column = c == '\n' ? 0 : column + width;
    }
    const std::size_t fill = size - text.size();
    text.append(fill, 'x');
    decoded.append(fill, 'x');
}

}  // namespace

Buffer::Buffer(std::string_view bytes, std::size_t capacity)
    : bytes_(new (kAlignment) char[std::max(capacity, bytes.size())]()) {
    std::copy(bytes.begin(), bytes.end(), bytes_.get());
}

Buffer output_for(const Input &in) { return Buffer(in.view(), 2 * in.size() + 64); }

ByteMap forward_map(std::string_view pairs) {
    ByteMap map;
    for (std::size_t b = 0; b < map.size(); ++b) map[b] = static_cast<std::uint8_t>(b);
    // From the last pair to the first: the earliest pair of a byte is
    // written last and wins.
    for (std::size_t i = pairs.size() / 2; i-- > 0;)
        map[static_cast<std::uint8_t>(pairs[2 * i])] = static_cast<std::uint8_t>(pairs[2 * i + 1]);
    return map;
}

Input make_input(Op op, std::size_t size, std::string_view pairs) {
    std::mt19937 rng(static_cast<unsigned>(size) * 7 + static_cast<unsigned>(op));
    Input in;
    std::string text;
    switch (op) {
        case Op::Encode:
        case Op::EncodeLines:
            text = random_bytes(rng, size);
            in.expected = base64_text(text, op == Op::EncodeLines ? kLineLength : 0);
            break;
        // Whole groups of 3 bytes, so that the text needs no padding and
        // every peer decodes it.  A line of 76 symbols holds 57 bytes and
        // takes 77 bytes of text.
        case Op::Decode:
        case Op::DecodeLines:
            in.expected = random_bytes(rng, op == Op::Decode ? size / 4 * 3 : size * 57 / 77 / 3 * 3);
            text = base64_text(in.expected, op == Op::Decode ? 0 : kLineLength);
            break;
        case Op::QpProse:
        case Op::QpCyrillic:
            quoted_printable(words(rng, size, op == Op::QpProse ? Style::Prose : Style::Cyrillic), size, text,
                             in.expected);
            break;
        case Op::TranslateDense:
        case Op::TranslateSparse:
            text = words(rng, size, op == Op::TranslateDense ? Style::Cyrillic : Style::MostlyAscii);
            in.table = pairs;
            break;
    }
    in.map = forward_map(in.table);
    if (!in.table.empty())
        for (const char c : text) in.expected += static_cast<char>(in.map[static_cast<std::uint8_t>(c)]);
    in.text = Buffer(text, text.size() + 1);
    in.length = text.size();
    return in;
}

}  // namespace talvine::bench
