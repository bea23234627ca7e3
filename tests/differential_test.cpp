// Every export against the bit-serial reference model, on every back-end:
// exhaustive short inputs, then seeded random ones.  Each comparison covers
// the bytes written, the canary after them, the stored count and the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cases/model_check.h"
#include "cases/random.h"
#include "support/backends.h"
#include "support/native_api.h"

namespace {

using namespace talvine::cases;
using talvine::support::for_each_backend;
using talvine::support::kNativeApi;

// Reports a check's failure; whether there was none, so that the sweeps
// stop at the first difference instead of flooding the log.
bool passes(const std::string &failure) {
    if (!failure.empty()) ADD_FAILURE() << failure;
    return failure.empty();
}

// Every string of `length` bytes over `alphabet`, in turn.
template <typename Visit>
bool every_string(std::string_view alphabet, std::size_t length, Visit visit) {
    std::vector<std::size_t> digit(length, 0);
    std::string s(length, alphabet[0]);
    while (true) {
        if (!visit(std::string_view(s))) return false;
        std::size_t at = 0;
        for (; at < length; ++at) {
            if (++digit[at] < alphabet.size()) break;
            digit[at] = 0;
        }
        if (at == length) return true;
        for (std::size_t i = 0; i <= at && i < length; ++i) s[i] = alphabet[digit[i]];
    }
}

std::string all_bytes(int first) {
    std::string s;
    for (int b = first; b < 256; ++b) s += static_cast<char>(b);
    return s;
}

// Runs visit(0) to visit(count - 1) on a few threads, stopping early once
// one of them fails.  The exports keep no state, so calls may overlap.
template <typename Visit>
bool in_parallel(int count, Visit visit) {
    std::atomic<int> next{0};
    std::atomic<bool> passed{true};
    const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < workers; ++w)
        pool.emplace_back([&] {
            for (int i = next++; i < count && passed; i = next++)
                if (!visit(i)) passed = false;
        });
    for (std::thread &t : pool) t.join();
    return passed;
}

bool encodes_match_at_every_line_length(std::string_view input) {
    const auto n = static_cast<std::int32_t>(input.size());
    for (std::int32_t line_len = -1; line_len <= 8; ++line_len)
        if (!passes(encode_differs(kNativeApi, input, n, line_len))) return false;
    return passes(encode_differs(kNativeApi, input, 0, 4));
}

// Sanitizer builds hunt memory faults and races, which the shorter inputs
// and the random cases reach as well; there the three-byte inputs are taken
// with every 17th first byte (0x00 and 0xFF among them) to keep the run short.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kFirstByteStride = 17;
#else
constexpr int kFirstByteStride = 1;
#endif

TEST(Differential, EncoderOverEveryInputOfUpToThreeBytes) {
    const std::string bytes = all_bytes(0);
    for_each_backend([&] {
        for (std::size_t length = 0; length <= 2; ++length)
            ASSERT_TRUE(every_string(bytes, length, encodes_match_at_every_line_length));
        // The 2^24 inputs of three bytes, split by their first byte.
        ASSERT_TRUE(in_parallel(255 / kFirstByteStride + 1, [&](int i) {
            const auto first = static_cast<char>(i * kFirstByteStride);
            return every_string(bytes, 2, [&](std::string_view rest) {
                const char input[] = {first, rest[0], rest[1]};
                return encodes_match_at_every_line_length(std::string_view(input, 3));
            });
        }));
    });
}

// The bytes whose handling differs: LF, "=", CR, symbols at both ends of
// the alphabet, hexadecimal digits in both cases, a blank, a high byte.
constexpr std::string_view kTextBytes = "\n=\rdA/\xFF" "0aF+zG 9\xC1";

TEST(Differential, DecodersOverEveryShortText) {
    const std::string nonzero = all_bytes(1);
    for_each_backend([&] {
        for (std::size_t length = 0; length <= 4; ++length)
            ASSERT_TRUE(every_string(kTextBytes, length, [](std::string_view s) {
                return passes(decoders_differ(kNativeApi, "", s)) && passes(decoders_differ(kNativeApi, "AaB", s)) &&
                       passes(decoders_differ(kNativeApi, "=\n\xFF" "x", s));
            }));
        for (std::size_t length = 1; length <= 2; ++length)
            ASSERT_TRUE(every_string(nonzero, length, [](std::string_view s) {
                return passes(decoders_differ(kNativeApi, "", s));
            }));
    });
}

// Every ending of up to 4 bytes after whole groups, and padded or broken
// ones a little longer: the decoders finish a text's last few bytes apart
// from its groups.  The groups fill one SSSE3 register, five (more than
// its short texts take at once), and more than a short AVX2 text holds;
// each text is decoded into a buffer and in place.
TEST(Differential, Base64DecoderOverEveryEndAfterGroups) {
    constexpr std::string_view kLongerEnds[] = {"AB==\r\n", "ABC=\r\n\r\n", "A\r\n\r\n\r\n=", "AB\r\n\r\n\r\nCD",
                                                "ABC\r\n\r\n\r\nD"};
    for_each_backend([&] {
        for (const std::size_t groups : {4, 20, 33}) {
            std::string text;
            for (std::size_t g = 0; g < groups; ++g) text += "QUJD";
            const std::size_t body = text.size();
            const auto passes_with = [&](std::string_view end) {
                text.replace(body, std::string::npos, end);
                return passes(b64_decode_differs(kNativeApi, "", text, false)) &&
                       passes(b64_decode_differs(kNativeApi, "", text, true));
            };
            for (std::size_t length = 1; length <= 4; ++length)
                ASSERT_TRUE(every_string(kTextBytes, length, passes_with));
            for (const std::string_view end : kLongerEnds) ASSERT_TRUE(passes_with(end));
        }
    });
}

// Every pair of bytes but the zero as the first and as the second half of a
// group among symbols, in a text of one 16-byte turn: the portable decoder
// looks bytes up in pairs, so that each pair has an entry of its own.
TEST(Differential, Base64DecoderOverEveryPairOfBytes) {
    const std::string nonzero = all_bytes(1);
    for_each_backend([&] {
        ASSERT_TRUE(every_string(nonzero, 2, [](std::string_view pair) {
            for (const std::size_t at : {4, 6}) {
                std::string text = "QUJDREVGR0hJSktM";
                text.replace(at, 2, pair);
                if (!passes(b64_decode_differs(kNativeApi, "", text, false))) return false;
            }
            return true;
        }));
    });
}

TEST(Differential, TranslatorOverEveryShortTableAndBuffer) {
    constexpr std::string_view kTableBytes = "Aa\xC0";
    constexpr std::string_view kBufferBytes = std::string_view("Aa\xC0" "b\0", 5);
    for_each_backend([&] {
        for (std::size_t table_len = 0; table_len <= 4; ++table_len)
            ASSERT_TRUE(every_string(kTableBytes, table_len, [&](std::string_view table) {
                for (std::size_t len = 0; len <= 3; ++len)
                    if (!every_string(kBufferBytes, len, [&](std::string_view buf) {
                            const auto n = static_cast<std::int32_t>(buf.size());
                            for (const std::int32_t count : {0, n, -1})
                                for (const std::int32_t direction : {1, 2, 0, -1})
                                    if (!passes(xlt_differs(kNativeApi, table, buf, count, direction)))
                                        return false;
                            return true;
                        }))
                        return false;
                return true;
            }));
    });
}

// The seeded random cases of tests/cases/random.h.
void expect_random_cases_pass(const RandomCases &kind) {
    for_each_backend([&] { EXPECT_EQ(first_random_failure(kNativeApi, kind), ""); });
}

TEST(Differential, EncoderOverRandomInputs) { expect_random_cases_pass(kRandomEncodes); }
TEST(Differential, Base64DecoderOverRandomTexts) { expect_random_cases_pass(kRandomB64Decodes); }
TEST(Differential, QuotedPrintableDecoderOverRandomTexts) { expect_random_cases_pass(kRandomQpDecodes); }
TEST(Differential, TranslatorOverRandomBuffers) { expect_random_cases_pass(kRandomXlts); }
TEST(Differential, TranslatorThroughLongTables) { expect_random_cases_pass(kRandomLongTableXlts); }

// Lines of every width up to 80, so that the LFs fall at every place of
// a block and a line starts inside a group whenever the width is no
// multiple of 4; lengths run past several 64-byte runs.  Every length up
// to two lines and a group more, where a text of one line, or of two in
// lines of whole groups, goes as texts without lines.
TEST(Differential, EncoderOverEveryLineWidth) {
    std::vector<std::int32_t> widths;
    for (std::int32_t width = 1; width <= 80; ++width) widths.push_back(width);
    widths.insert(widths.end(), {96, 100, 128, 132, 160, 164, 200, 256});
    for_each_backend([&] {
        Random rng(0x11Eu);
        const std::string src = rng.bytes(800, "");
        const auto check = [&](std::int32_t width, std::size_t n) {
            const std::size_t lead = rng.below(4);
            return passes(encode_differs(kNativeApi, std::string_view(src).substr(0, n), static_cast<std::int32_t>(n),
                                         width, lead));
        };
        for (const std::int32_t width : widths) {
            const std::size_t two_lines = static_cast<std::size_t>(width) / 2 * 3 + 3;
            for (std::size_t n = 0; n <= two_lines; ++n) ASSERT_TRUE(check(width, n));
            const std::size_t longest = width <= 80 ? 400 : src.size();
            for (std::size_t n = two_lines; n <= longest; n += 1 + rng.below(width <= 80 ? 9 : 29))
                ASSERT_TRUE(check(width, n));
        }
    });
}

// Symbols in lines of every width up to 80 and some wider ones (lines of
// more registers than a line held whole), each line ended by LF, CR LF,
// '=' padding, a blank or a high byte before its LF, or a blank line; the
// texts end anywhere in a 64-byte run.
TEST(Differential, Base64DecoderOverLinesOfEveryWidth) {
    constexpr std::string_view kEnds[] = {"\n", "\r\n", "=\n", "==\r\n", " \n", "\xC1\n", "\n\n", "\t\n\n\n"};
    std::vector<std::size_t> widths;
    for (std::size_t width = 1; width <= 80; ++width) widths.push_back(width);
    widths.insert(widths.end(), {96, 100, 128, 132, 160, 164, 200, 256, 260});
    for_each_backend([&] {
        Random rng(0x1EEu);
        for (const std::size_t width : widths) {
            for (const std::string_view end : kEnds) {
                std::string text;
                const std::size_t symbols = rng.below(400 + 3 * width);
                for (std::size_t k = 0; k < symbols; k += width) {
                    text += rng.bytes(std::min(width, symbols - k), talvine::base64::kAlphabet);
                    text += end;
                }
                text.resize(text.size() - rng.below(std::min<std::size_t>(text.size(), 64) + 1));
                const bool in_place = rng.below(2) == 0;
                const std::size_t lead = rng.below(16);
                ASSERT_TRUE(passes(b64_decode_differs(kNativeApi, "", text, in_place, lead)));
            }
        }
    });
}

}  // namespace
