// The quoted-printable decoder, one byte of text at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "reference/output.h"
#include "reference/xlt.h"

namespace talvine::reference {

// The value of a hexadecimal digit by linear search, -1 for a non-digit.
inline int hex_value(char c) {
    constexpr std::string_view kUpper = "0123456789ABCDEF";
    constexpr std::string_view kLower = "0123456789abcdef";
    for (std::size_t d = 0; d < 16; ++d)
        if (c == kUpper[d] || c == kLower[d]) return static_cast<int>(d);
    return -1;
}

// Decodes as fnDecoderQP does, into a buffer of its own.
inline Output decode_qp(std::string_view table, std::string_view text_bytes) {
    const std::string_view text = measured(text_bytes);
    const std::size_t L = text.size();
    // The byte at `at`, the terminating zero at L.
    const auto byte_at = [&](std::size_t at) { return at < L ? text[at] : '\0'; };
    Output out;
    std::size_t j = 0;
    while (j < L) {
        const char c = text[j];
        if (c != '=') {
            out.written += c;
            j += 1;
        } else if (j + 1 == L) {
            j += 1;  // "=" ending the text: a soft line break
        } else if (text[j + 1] == '\n') {
            j += 2;  // "=" LF: a soft line break
        } else if (const int high = hex_value(text[j + 1]), low = high < 0 ? -1 : hex_value(byte_at(j + 2));
                   high >= 0 && low >= 0) {
            out.written += static_cast<char>(high * 16 + low);
            j += 3;
        } else {
            out.written += '=';  // a malformed "=" stands as it is
            j += 1;
        }
    }
    out.stored = static_cast<std::int32_t>(out.written.size());
    if (!measured(table).empty() && out.stored > 0) out.result = xlt(table, out.written, out.stored, 1);
    return out;
}

}  // namespace talvine::reference
