/*
 * Builds the table by converting each high byte on its own and keeping those that change. Each
 * pair is the source byte, then its target; a failed iconv_open gives an empty table.
 */
#include "charset_pairs.h"

#include <iconv.h>

namespace talvine::bench {

std::string charset_pairs(const char *from, const char *to) {
    const iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) return {};
    std::string pairs;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        char in = static_cast<char>(byte);
        char out[4];
        char *in_at = &in;
        char *out_at = out;
        std::size_t in_left = 1;
        std::size_t out_left = sizeof out;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        const bool converted = iconv(converter, &in_at, &in_left, &out_at, &out_left) != static_cast<std::size_t>(-1);
        // Characters that take more than one byte in the target are left out, as a pair has room
        // for one.
        if (converted && out_at == out + 1 && out[0] != in) pairs += {in, out[0]};
    }
    iconv_close(converter);
    return pairs;
}

}  // namespace talvine::bench
