/*
 * Codes Base64 bit by bit, with positions counted from 1 at the low end. The encoder gathers
 * symbol values in dst, then maps them to letters in place. The decoder turns text into values
 * first, then packs their bits into bytes, highest first.
 */
#include "bit_serial.h"

#include <cmath>
#include <vector>

#include "base64/alphabet.h"

namespace talvine::bench {
namespace {

constexpr std::uint8_t kLineBreak = 100;  // stands for LF among symbol values
constexpr std::uint8_t kNoSymbol = 64;

int weight(int position) { return static_cast<int>(std::pow(2.0, position - 1)); }

int bit(std::uint8_t byte, int position) {
    const int value = static_cast<std::int8_t>(byte);
    // Setting a bit that is already set changes nothing, even after sign extension: 0x80 becomes
    // -128, and -128 | 128 is still -128.
    return (value | weight(position)) == value;
}

std::uint8_t value_of(std::uint8_t byte) {
    if (byte == '\n') return kLineBreak;
    for (std::uint8_t v = 0; v < 64; ++v)
        if (static_cast<std::uint8_t>(base64::kAlphabet[v]) == byte) return v;
    return kNoSymbol;
}

}  // namespace

std::size_t bit_serial_encode(const std::uint8_t *src, std::size_t n, std::uint8_t *dst, int line_len) {
    std::size_t i = 0;
    int b = 6;
    int m = 0;
    for (std::size_t k = 0; k < n; ++k) {
        for (int c = 8; c >= 1; --c) {
            if (b == 6) dst[i] = 0;
            dst[i] = static_cast<std::uint8_t>(dst[i] + bit(src[k], c) * weight(b));
            if (b == 1) {
                ++i;
                ++m;
                b = 6;
            } else {
                --b;
            }
            if (line_len > 0 && m == line_len) {
                dst[i++] = kLineBreak;
                m = 0;
            }
        }
    }
    // A symbol begun but not filled counts too, its low bits zero: one byte has 8 bits, hence 2
    // symbols.
    const std::size_t length = b == 6 ? i : i + 1;
    for (std::size_t j = 0; j < length; ++j)
        dst[j] = dst[j] == kLineBreak ? std::uint8_t{'\n'} : static_cast<std::uint8_t>(base64::kAlphabet[dst[j]]);
    return length;
}

std::size_t bit_serial_decode(const std::uint8_t *text, std::size_t len, std::uint8_t *dst) {
    std::vector<std::uint8_t> values(text, text + len);
    for (auto &v : values) v = value_of(v);
    std::size_t i = 0;
    int c = 8;
    for (const std::uint8_t v : values) {
        if (v >= kNoSymbol) continue;
        for (int b = 6; b >= 1; --b) {
            if (c == 8) dst[i] = 0;
            dst[i] = static_cast<std::uint8_t>(dst[i] + bit(v, b) * weight(c));
            if (c == 1) {
                c = 8;
                ++i;
            } else {
                --c;
            }
        }
    }
    // Leftover bits are not counted, though already written to dst[i]: 2 symbols carry 12 bits,
    // giving 1 byte and touching a second.
    return i;
}

}  // namespace talvine::bench
