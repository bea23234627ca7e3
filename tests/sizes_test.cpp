// The header's buffer-size helpers against the library's own rules, at the
// small lengths and at the 32-bit edge where each export starts refusing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "base64/codec.h"
#include "exports/counts.h"
#include "talvine.h"

namespace {

using talvine::kMaxCount;

constexpr std::int64_t kInt32Max = INT32_MAX;
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();

// The encoder's stored length for n bytes, or -1 where it refuses the call.
std::int64_t encoder_rule(std::int64_t n, std::int32_t line_len) {
    const std::uint64_t length = talvine::base64::encoded_length(static_cast<std::uint64_t>(n), line_len);
    return length > kMaxCount ? -1 : static_cast<std::int64_t>(length);
}

// floor(6s/8), the whole bytes that s symbols decode to and the count that
// the Base64 decoder reports.
std::int64_t decoded_count(std::int64_t s) { return s / 4 * 3 + s % 4 * 3 / 4; }

// The bytes that s symbols make the Base64 decoder write (the whole ones
// and an incomplete one when s is not a multiple of 4), or -1 where the
// count does not fit and the call is refused.
std::int64_t decoder_rule(std::int64_t s) {
    const std::int64_t whole = decoded_count(s);
    return whole > static_cast<std::int64_t>(kMaxCount) ? -1 : whole + (s % 4 != 0);
}

// The largest length that a rule accepts; 2^32 bytes or symbols always
// give more than INT32_MAX.
template <typename Rule>
std::int64_t last_accepted(Rule rule) {
    std::int64_t accepted = 0, refused = std::int64_t{1} << 32;
    while (refused - accepted > 1) {
        const std::int64_t mid = accepted + (refused - accepted) / 2;
        (rule(mid) < 0 ? refused : accepted) = mid;
    }
    return accepted;
}

TEST(Sizes, EncoderSizeIsTheStoredLengthAndMinusOneWhereTheCallIsRefused) {
    const std::int32_t line_lengths[] = {INT32_MIN, -1, 0, 1, 2, 3, 4, 64, 76, 1 << 20, INT32_MAX};
    for (const std::int32_t w : line_lengths) {
        const auto rule = [w](std::int64_t n) { return encoder_rule(n, w); };
        const std::int64_t edge = last_accepted(rule);
        ASSERT_GT(edge, 0) << "line length " << w;
        for (const std::int64_t n : {std::int64_t{0}, std::int64_t{1}, std::int64_t{2}, std::int64_t{3},
                                     std::int64_t{4}, std::int64_t{5}, std::int64_t{6}, edge - 1, edge, edge + 1,
                                     kInt32Max, kInt32Max + 1})
            EXPECT_EQ(fnSizeEncoderB64(n, w), rule(n)) << "n " << n << ", line length " << w;
        for (const std::int64_t n : {kInt64Max, std::int64_t{-1}, kInt64Min})
            EXPECT_EQ(fnSizeEncoderB64(n, w), -1) << "n " << n << ", line length " << w;
    }
}

TEST(Sizes, Base64DecoderSizeIsCeilingOfThreeQuartersUpToTheEdge) {
    const std::int64_t edge = last_accepted(decoder_rule);
    for (const std::int64_t x : {std::int64_t{0}, std::int64_t{1}, std::int64_t{2}, std::int64_t{3},
                                 std::int64_t{4}, std::int64_t{5}, kInt32Max, edge - 1, edge, edge + 1})
        EXPECT_EQ(fnSizeDecoderB64(x), decoder_rule(x)) << "x " << x;
    for (const std::int64_t x : {std::int64_t{1} << 32, kInt64Max, std::int64_t{-1}, kInt64Min})
        EXPECT_EQ(fnSizeDecoderB64(x), -1) << "x " << x;
}

TEST(Sizes, Base64DecoderWritesExactlyTheSizeAndReportsTheWholeBytes) {
    for (std::size_t s = 0; s <= 12; ++s) {
        const std::string text(s, 'A');  // 'A' is 0: every bit it gives is zero
        char buffer[16];
        std::memset(buffer, 0xCC, sizeof buffer);
        char *out = buffer;
        std::int32_t length = -1;
        fnDecoderB64("", text.c_str(), &out, &length);
        const std::string written(buffer, sizeof buffer);
        const auto symbols = static_cast<std::int64_t>(s);
        EXPECT_EQ(static_cast<std::int64_t>(written.find('\xCC')), fnSizeDecoderB64(symbols)) << s << " symbols";
        EXPECT_EQ(length, decoded_count(symbols)) << s << " symbols";
    }
}

TEST(Sizes, QuotedPrintableSizeIsTheTextLengthWithin32Bits) {
    for (const std::int64_t x : {std::int64_t{0}, std::int64_t{1}, std::int64_t{2}, kInt32Max})
        EXPECT_EQ(fnSizeDecoderQP(x), x);
    for (const std::int64_t x : {kInt32Max + 1, kInt64Max, std::int64_t{-1}, kInt64Min})
        EXPECT_EQ(fnSizeDecoderQP(x), -1) << "x " << x;
}

}  // namespace
