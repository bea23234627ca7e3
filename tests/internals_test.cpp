// The internal routines that the coders share: the bit test, the symbol
// mapper, the hexadecimal digit lookup and the line-break mark.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "base64/symbols.h"
#include "qp/qp.h"
#include "support/guarded_buffer.h"

namespace {

using talvine::fnHexDigit;
using talvine::fnMapB64Symbols;
using talvine::fnTestBit;
using talvine::LINE_BREAK_MARK;

// A symbol's index is its value, so `find` gives the value expected of a symbol and indexing gives
// the symbol of a value: 'd' stands at 26 + 3 = 29.
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps `bytes` in place and checks that the mapper left its pointer alone.
std::vector<std::uint8_t> mapped(std::vector<std::uint8_t> bytes, std::int32_t length, std::int32_t mode) {
    // `bytes` is the function's own copy, so callers can go on comparing with the vector they
    // passed in.
    std::uint8_t *const start = bytes.data();
    std::uint8_t *pointer = start;
    fnMapB64Symbols(&pointer, length, mode);
    EXPECT_EQ(pointer, start);
    return bytes;
}

// The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the loop.
std::vector<std::uint8_t> every_byte() {
    std::vector<std::uint8_t> all(256);
    for (int b = 0; b < 256; ++b) all[b] = static_cast<std::uint8_t>(b);
    return all;
}

TEST(Internals, LineBreakMarkIs100) { EXPECT_EQ(LINE_BREAK_MARK, 100); }

TEST(Internals, TestBitGivesEachBitOfEveryByteWidenedWithItsSign) {
    for (int b = 0; b < 256; ++b) {
        // Bytes from 0x80 up become negative here, as 0x80 gives -128, while the expected bit
        // comes from the unsigned `b`. Positions count from 1, so position 8 of 0x80 is (128 >> 7)
        // & 1 = 1.
        const std::int32_t widened = static_cast<std::int8_t>(b);
        for (int position = 1; position <= 8; ++position)
            EXPECT_EQ(fnTestBit(widened, position), (b >> (position - 1)) & 1) << b << " at " << position;
    }
    EXPECT_EQ(fnTestBit(-128, 8), 1);
    for (int position = 1; position <= 7; ++position) EXPECT_EQ(fnTestBit(-128, position), 0);
    for (int position = 1; position <= 8; ++position) EXPECT_EQ(fnTestBit(-1, position), 1);
}

// The value -1 has every bit set, so a zero for it can come only from the position being refused,
// not from the bit that stands there. Shifting a 32-bit value by a negative count or by 32 or more
// is undefined in C++, hence positions such as 33 and INT_MIN.
TEST(Internals, TestBitGivesZeroOutsidePositionsOneToEight) {
    for (const std::int32_t position : {0, -1, 9, 31, 32, 33, INT_MAX, INT_MIN})
        for (const std::int32_t value : {-1, 0, 0xFF, INT_MAX, INT_MIN})
            EXPECT_EQ(fnTestBit(value, position), 0) << value << " at " << position;
}

TEST(Internals, TextToValuesMapsSymbolsAndLineFeedsOnly) {
    // Bytes that are neither symbols nor LF stay as they are, so '=' keeps its code 61, which is
    // also the value of '9'.
    const std::vector<std::uint8_t> text = {'T', 'W', 'F', 'u', '\n', 'd', '=', '\r', 0xFF, '+', '/', 'A'};
    const std::vector<std::uint8_t> values = {19, 22, 5, 46, 100, 29, 61, 13, 255, 62, 63, 0};
    EXPECT_EQ(mapped(text, 12, 1), values);

    const std::vector<std::uint8_t> all = every_byte();
    const std::vector<std::uint8_t> after = mapped(all, 256, 1);
    int changed = 0;
    for (int b = 0; b < 256; ++b) {
        changed += after[b] != all[b];
        // The mark must appear for LF and for no other byte. The letter 'd' is the one to watch:
        // its own code is 100, so left unmapped it would read as a line break.
        EXPECT_EQ(after[b] == LINE_BREAK_MARK, b == '\n') << b;
        const std::size_t symbol = kAlphabet.find(static_cast<char>(b));
        if (symbol != kAlphabet.npos) {
            EXPECT_EQ(after[b], symbol) << b;
        }
    }
    // The 64 symbols and LF make 65; no symbol's value equals its own code, so each of them counts
    // as changed.
    EXPECT_EQ(changed, 65);
    EXPECT_EQ(after['d'], 29);
}

TEST(Internals, ValuesToTextGivesTheAlphabetAndLineFeedForEveryOtherMode) {
    std::vector<std::uint8_t> values(64);
    for (int v = 0; v < 64; ++v) values[v] = static_cast<std::uint8_t>(v);
    values.push_back(static_cast<std::uint8_t>(LINE_BREAK_MARK));
    std::vector<std::uint8_t> text(kAlphabet.begin(), kAlphabet.end());
    text.push_back('\n');
    // Mode 1 alone maps text to values; the other modes tried here, negative ones included, all
    // map values to text.
    for (const std::int32_t mode : {0, 2, 3, 7, -1, INT_MIN}) EXPECT_EQ(mapped(values, 65, mode), text) << mode;
}

TEST(Internals, ValuesToTextMapsAByteThatIsNoValueThroughItsLowSixBits) {
    const std::vector<std::uint8_t> after = mapped(every_byte(), 256, 2);
    // The mark is tested before the low bits are taken: 100 & 63 is 36, which would otherwise give
    // 'k'. Other large values wrap, so 64 gives 'A' and 255 gives '/'.
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(after[v], v == LINE_BREAK_MARK ? '\n' : kAlphabet[v & 63]) << v;
}

TEST(Internals, MapperTouchesOnlyTheGivenLength) {
    // The fourth byte is a symbol that would become 46 if the mapper ran one byte too far.
    EXPECT_EQ(mapped({'T', 'W', 'F', 'u'}, 3, 1), (std::vector<std::uint8_t>{19, 22, 5, 'u'}));
    // Lengths of 0 or less neither read nor write: the buffer is a guard page.
    talvine::support::GuardedBuffer nothing(0);
    for (const std::int32_t length : {0, -1, INT_MIN})
        for (const std::int32_t mode : {1, 2}) {
            std::uint8_t *pointer = nothing.data();
            fnMapB64Symbols(&pointer, length, mode);
        }
}

TEST(Internals, TextToValuesAndBackGivesTheTextAgain) {
    // Only symbols and LF survive the round trip, so the text holds nothing else: a '=' would stay
    // 61 and come back as '9'. One LF stands among the symbols and one at the very end.
    std::vector<std::uint8_t> text(kAlphabet.rbegin(), kAlphabet.rend());
    text.insert(text.begin() + 10, '\n');
    text.push_back('\n');
    const auto length = static_cast<std::int32_t>(text.size());
    EXPECT_EQ(mapped(mapped(text, length, 1), length, 2), text);
}

TEST(Internals, HexDigitValuesTheTwentyTwoDigitsAndNothingElse) {
    constexpr std::array<std::pair<char, int>, 22> kDigits{{
        {'0', 0},  {'1', 1},  {'2', 2},  {'3', 3},  {'4', 4},  {'5', 5},  {'6', 6},  {'7', 7},
        {'8', 8},  {'9', 9},  {'A', 10}, {'B', 11}, {'C', 12}, {'D', 13}, {'E', 14}, {'F', 15},
        {'a', 10}, {'b', 11}, {'c', 12}, {'d', 13}, {'e', 14}, {'f', 15},
    }};
    std::array<int, 256> want{};
    // -1 stands for "no digit", since 0 is already the answer for '0'; the 22 digits then
    // overwrite their entries, and the other 234 bytes must give -1.
    want.fill(-1);
    for (const auto &[digit, value] : kDigits) want[static_cast<unsigned char>(digit)] = value;
    for (int b = 0; b < 256; ++b) EXPECT_EQ(fnHexDigit(static_cast<std::uint8_t>(b)), want[b]) << b;
}

}  // namespace
