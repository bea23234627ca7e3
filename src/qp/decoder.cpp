#include <array>
#include <cstring>

#include "qp/kernels.h"
#include "qp/qp.h"

namespace talvine {
namespace {

constexpr std::array<std::int8_t, 256> kHexValue = [] {
    std::array<std::int8_t, 256> t{};
    t.fill(-1);
    for (int d = 0; d < 10; ++d) t['0' + d] = static_cast<std::int8_t>(d);
    for (int d = 0; d < 6; ++d) {
        t['A' + d] = static_cast<std::int8_t>(10 + d);
        t['a' + d] = static_cast<std::int8_t>(10 + d);
    }
    return t;
}();

}  // namespace

std::int32_t fnHexDigit(std::uint8_t cDigit) { return kHexValue[cDigit]; }

namespace qp {
namespace {

// The scan moves words of the register's width: 64-bit words would take
// pairs of registers in 32-bit code and spill.
using Word = std::uintptr_t;
constexpr std::size_t kWord = sizeof(Word);

// Whether one of the bytes of w is "=": then w ^ "==..==" has a zero byte,
// and a word x has one exactly when (x - 0x01..01) & ~x & 0x80..80 is not
// zero.
bool holds_eq(Word w) {
    constexpr Word kOnes = ~Word{0} / 0xFF;
    const Word x = w ^ (kOnes * '=');
    return ((x - kOnes) & ~x & (kOnes * 0x80)) != 0;
}

// The scan from text position j and output position i, both where a step
// begins.  Runs without "=" are moved as they stand, a word at a time while
// no "=" is among them; each "=" is one step: a soft line break
// ("=" LF, or "=" ending the text) writes nothing, an escape writes the byte
// its two digits give, and a malformed "=" is kept as it stands, decoding
// going on with the byte after it.  No step writes more than it has read,
// and a word is read before it is stored, so in-place decoding is exact.  No
// step looks past the terminating zero: the second digit is read only after
// the first was found to be a digit, so it lies at len at the furthest.
//
// With kWrite false the same scan only counts, so that a text too long for a
// 32-bit count can be refused before anything is written.
template <bool kWrite>
std::size_t scan(const std::uint8_t *text, std::size_t len, std::uint8_t *dst, std::size_t j, std::size_t i) {
    while (j < len) {
        for (; len - j >= kWord; j += kWord, i += kWord) {
            Word word;
            std::memcpy(&word, text + j, kWord);
            if (holds_eq(word)) break;
            if constexpr (kWrite) std::memcpy(dst + i, &word, kWord);
        }
        for (; j < len && text[j] != '='; ++j, ++i)
            if constexpr (kWrite) dst[i] = text[j];
        if (j == len) break;

        if (j + 1 == len) break;  // "=" ends the text: a soft line break
        const std::uint8_t next = text[j + 1];
        if (next == '\n') {
            j += 2;
            continue;
        }
        const int high = fnHexDigit(next);
        const int low = high < 0 ? -1 : fnHexDigit(text[j + 2]);
        if (low < 0) {
            if constexpr (kWrite) dst[i] = '=';
            ++i;
            j += 1;
            continue;
        }
        if constexpr (kWrite) dst[i] = static_cast<std::uint8_t>(high << 4 | low);
        ++i;
        j += 3;
    }
    return i;
}

// Where the text begins to end in kScratch bytes that are surely written,
// or 0 when it holds too few; the kernels stop before it, so that the scan
// after them overwrites their scratch.  Digits and LFs may be consumed by a
// step; every other byte is written, as itself or as an escape's value,
// except an "=" that starts a soft line break.
std::size_t tail_start(const std::uint8_t *text, std::size_t len) {
    std::size_t sure = 0;
    std::size_t q = len;
    while (q > 0 && sure < kScratch) {
        --q;
        const std::uint8_t c = text[q];
        sure += c == '=' ? q + 1 < len && text[q + 1] != '\n' : c != '\n' && kHexValue[c] < 0;
    }
    return sure < kScratch ? 0 : q;
}

}  // namespace

std::size_t decode(const std::uint8_t *text, std::size_t len, std::uint8_t *dst, const Backend &be) {
    const Progress done = kernels_for(be).decode_blocks(text, tail_start(text, len), dst);
    return scan<true>(text, len, dst, done.read, done.written);
}

std::size_t decoded_length(const std::uint8_t *text, std::size_t len) { return scan<false>(text, len, nullptr, 0, 0); }

}  // namespace qp
}  // namespace talvine
