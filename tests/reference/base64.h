// Base64 one bit at a time: each bit is fetched with fnTestBit and added with
// its weight to the target byte, most significant first on both sides, and
// fnMapB64Symbols turns symbol values into text and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base64/alphabet.h"
#include "base64/symbols.h"
#include "reference/output.h"
#include "reference/xlt.h"

namespace talvine::reference {

// The weight of bit position p (1 = least significant).
inline std::uint8_t weight(int p) { return static_cast<std::uint8_t>(1u << (p - 1)); }

// A byte as the bit test takes it: signed, widened to 32 bits.
inline std::int32_t widened(std::uint8_t byte) { return static_cast<std::int8_t>(byte); }

inline bool is_symbol(char c) { return std::string_view(base64::kAlphabet).find(c) != std::string_view::npos; }

// Encodes as fnEncoderB64 does: the count rule picks the input bytes from
// `source` (a count of 0 stops at its first zero byte).
inline Output encode(std::string_view source, std::int32_t count, std::int32_t line_len) {
    const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : count == 0 ? measured(source).size() : 0;
    std::string out;
    int b = 6;  // the symbol bit that the next input bit fills
    int c = 8;  // the input bit that comes next
    std::size_t k = 0;
    std::int64_t m = 0;  // complete symbols since the last line break
    for (std::size_t step = 0; step < 8 * n; ++step) {
        if (b == 6) out += '\0';
        const std::int32_t bit = fnTestBit(widened(static_cast<std::uint8_t>(source[k])), c);
        out.back() = static_cast<char>(static_cast<std::uint8_t>(out.back()) + bit * weight(b));
        if (b == 1) {
            ++m;
            b = 6;
            if (line_len > 0 && m == line_len) {
                out += static_cast<char>(LINE_BREAK_MARK);
                m = 0;
            }
        } else {
            --b;
        }
        if (c == 1) {
            ++k;
            c = 8;
        } else {
            --c;
        }
    }
    auto *data = reinterpret_cast<std::uint8_t *>(out.data());
    fnMapB64Symbols(&data, static_cast<std::int32_t>(out.size()), 2);
    Output result;
    result.stored = result.result = static_cast<std::int32_t>(out.size());
    result.written = std::move(out);
    return result;
}

// Decodes as fnDecoderB64 does.  Every byte that is neither a symbol nor LF
// is skipped like an LF; written holds the counted bytes and, when bits are
// left over, the incomplete trailing byte.
inline Output decode_b64(std::string_view table, std::string_view text_bytes) {
    const std::string_view text = measured(text_bytes);
    std::vector<std::uint8_t> values(text.begin(), text.end());
    std::uint8_t *data = values.data();
    fnMapB64Symbols(&data, static_cast<std::int32_t>(values.size()), 1);

    std::vector<std::uint8_t> out;
    int c = 8;  // the output bit that the next symbol bit fills
    std::size_t complete = 0;
    for (std::size_t j = 0; j < text.size(); ++j) {
        if (values[j] == LINE_BREAK_MARK || !is_symbol(text[j])) continue;
        for (int b = 6; b >= 1; --b) {
            if (c == 8) out.push_back(0);
            const std::int32_t bit = fnTestBit(widened(values[j]), b);
            out.back() = static_cast<std::uint8_t>(out.back() + bit * weight(c));
            if (c == 1) {
                c = 8;
                ++complete;
            } else {
                --c;
            }
        }
    }
    Output result;
    result.written.assign(out.begin(), out.end());
    result.stored = static_cast<std::int32_t>(complete);
    if (!measured(table).empty() && complete > 0) {
        std::string counted = result.written.substr(0, complete);
        result.result = xlt(table, counted, result.stored, 1);
        result.written.replace(0, complete, counted);
    }
    return result;
}

}  // namespace talvine::reference
