#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

#include "base64/alphabet.h"
#include "streams.h"
#include "talvine.h"

namespace talvine::tool {
namespace {

bool is_symbol(char c) { return base64::is_symbol(static_cast<std::uint8_t>(c)); }

// Input bytes per encode unit: a multiple of 3 (so that no chunk but the
// last has a partial group) whose 4 symbols per 3 bytes fill whole lines (so
// that every chunk ends right after a line's LF).
std::size_t encode_unit(std::int32_t columns) {
    if (columns == 0) return 3;
    return 3 * static_cast<std::size_t>(columns / std::gcd(columns, 4));
}

// Four symbols make three bytes; a group of fewer is carried into the next
// chunk.  Only its symbols are carried: every other byte adds nothing.
constexpr std::size_t kGroup = 4;
using Carry = std::array<char, kGroup - 1>;

}  // namespace

void encode(Input &in, Output &out, std::size_t chunk, std::int32_t columns) {
    const std::size_t unit = encode_unit(columns);
    chunk = std::max(unit, chunk / unit * unit);
    std::vector<char> source(chunk);
    // ceil(4n/3) symbols and an LF after every line of complete ones.
    const std::size_t symbols = (4 * chunk + 2) / 3;
    std::vector<char> text(symbols + (columns > 0 ? 4 * chunk / 3 / static_cast<std::size_t>(columns) : 0));
    char *dst = text.data();
    for (std::size_t got; (got = in.read(source.data(), chunk)) != 0;) {
        std::int32_t length = 0;
        fnEncoderB64(nullptr, source.data(), static_cast<std::int32_t>(got), &dst, &length, columns);
        out.write(dst, checked_count(length));
    }
}

// The decoder reads zero-terminated text, and a zero byte adds no bits like
// every other non-symbol, so zero bytes are dropped on the way in.  Each
// chunk is cut right after its last complete group of four symbols.
void decode_base64(Input &in, Output &out, std::size_t chunk, const std::string &table) {
    std::vector<char> text(Carry{}.size() + chunk + 1);
    std::vector<char> bytes(text.size());
    char *dst = bytes.data();
    std::size_t carried = 0;
    for (bool last = false; !last;) {
        char *fresh = text.data() + carried;
        const std::size_t got = in.read(fresh, chunk);
        last = got < chunk;
        char *end = std::remove(fresh, fresh + got, '\0');
        const auto symbols = static_cast<std::size_t>(std::count_if(fresh, end, is_symbol)) + carried;

        // Step back over the symbols of the incomplete last group.
        char *cut = end;
        for (std::size_t over = last ? 0 : symbols % kGroup; over != 0; --cut)
            if (is_symbol(cut[-1])) --over;
        Carry carry{};
        carried = static_cast<std::size_t>(std::copy_if(cut, end, carry.begin(), is_symbol) - carry.begin());

        *cut = '\0';
        std::int32_t count = 0;
        fnDecoderB64(table.c_str(), text.data(), &dst, &count);
        out.write(dst, checked_count(count));
        std::copy_n(carry.begin(), carried, text.begin());
    }
}

}  // namespace talvine::tool
