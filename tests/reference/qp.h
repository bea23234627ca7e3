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

// One step of the scan at position j of the text: how many bytes it
// consumes and the byte it writes, if any.
struct QpStep {
    std::size_t consumed;
    bool writes;
    char byte;
};

inline QpStep qp_step(std::string_view text, std::size_t j) {
    const std::size_t L = text.size();
    // The byte at `at`, the terminating zero at L.
    const auto byte_at = [&](std::size_t at) { return at < L ? text[at] : '\0'; };
    const char c = text[j];
    if (c != '=') return {1, true, c};
    if (j + 1 == L) return {1, false, 0};           // "=" ending the text: a soft line break
    if (text[j + 1] == '\n') return {2, false, 0};  // "=" LF: a soft line break
    const int high = hex_value(text[j + 1]);
    const int low = high < 0 ? -1 : hex_value(byte_at(j + 2));
    if (high >= 0 && low >= 0) return {3, true, static_cast<char>(high * 16 + low)};
    return {1, true, '='};  // a malformed "=" stands as it is
}

// Decodes as fnDecoderQP does, into a buffer of its own.
inline Output decode_qp(std::string_view table, std::string_view text_bytes) {
    const std::string_view text = measured(text_bytes);
    Output out;
    for (std::size_t j = 0; j < text.size();) {
        const QpStep step = qp_step(text, j);
        if (step.writes) out.written += step.byte;
        j += step.consumed;
    }
    out.stored = static_cast<std::int32_t>(out.written.size());
    if (!measured(table).empty() && out.stored > 0) out.result = xlt(table, out.written, out.stored, 1);
    return out;
}

}  // namespace talvine::reference
