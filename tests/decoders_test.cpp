// Decoding in place, and decoding what the encoder wrote.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/backends.h"
#include "talvine.h"

namespace {

using talvine::support::for_each_backend;
using namespace std::string_view_literals;

struct Decoded {
    std::string buffer;  // the whole text buffer after the call, zero included
    std::int32_t count;
    std::int32_t result;
};

using Decoder = std::int32_t (*)(const char *, const char *, char **, std::int32_t *);

// Points the output at the text itself, so the decoder writes over what it has yet to read, and
// checks that the call leaves the caller's pointer where it was.
Decoded decode_in_place(Decoder decode, const char *table, std::string_view text) {
    std::string buf(text);
    char *const start = buf.data();
    char *out = start;
    // A decoder that forgets to store its count leaves -7, which no expected value here equals.
    Decoded d{{}, -7, -7};
    d.result = decode(table, buf.c_str(), &out, &d.count);
    EXPECT_EQ(out, start);
    // The explicit length keeps zero bytes and the terminator, where assigning the pointer alone
    // would stop at the first zero.
    d.buffer.assign(buf.c_str(), buf.size() + 1);
    return d;
}

TEST(Decoders, QuotedPrintableInPlaceKeepsTheTextAfterTheOutput) {
    for_each_backend([] {
        const Decoded d = decode_in_place(fnDecoderQP, "", "a=3Db=\ncd=C1=e0xyz");
        EXPECT_EQ(d.count, 10);
        EXPECT_EQ(d.result, 0);
        // Ten decoded bytes, then the last 8 bytes of the text and its zero.
        EXPECT_EQ(d.buffer, "a=bcd\xC1\xE0xyz" "C1=e0xyz\0"sv);
    });
}

TEST(Decoders, Base64InPlaceTranslatesAndKeepsTheTextAfterTheOutput) {
    for_each_backend([] {
        const Decoded d = decode_in_place(fnDecoderB64, "Mm", "TWFu\nTWFu");
        EXPECT_EQ(d.count, 6);
        EXPECT_EQ(d.result, 6);
        // Six bytes overwrite "TWFu\nT", so "WFu" and the zero remain. The pair "Mm" changes both
        // M's, yet the result counts all 6 bytes passed through the table.
        EXPECT_EQ(d.buffer, "manmanWFu\0"sv);
    });
}

// Encodes and decodes n bytes at a line length; the trailing byte of a
// text that encodes whole bytes is 0x00.
void expect_round_trip(const std::string &input, std::int32_t line_len) {
    const auto n = static_cast<std::int32_t>(input.size());
    std::string text(input.size() * 3 + 4, '\0');  // room for an LF after every symbol
    char *out = text.data();
    std::int32_t length = -7;
    fnEncoderB64(nullptr, input.data(), n, &out, &length, line_len);
    text.resize(static_cast<std::size_t>(length));

    // Has room for the trailing byte and one more. The 0x55 filling tells a byte never written
    // from a decoded 0x00.
    std::string decoded(input.size() + 2, '\x55');
    out = decoded.data();
    std::int32_t count = -7;
    EXPECT_EQ(fnDecoderB64("", text.c_str(), &out, &count), 0);
    // Ends this helper only, before contents of the wrong length are compared; the caller's loops
    // go on.
    ASSERT_EQ(count, n) << "line length " << line_len;
    EXPECT_EQ(decoded.substr(0, input.size()), input) << "line length " << line_len;
    // One byte gives two symbols, 12 bits: 8 make the byte and 4 zero bits are left over, stored
    // as 0x00. A multiple of 3 leaves no bits, so the filling must survive.
    EXPECT_EQ(decoded[input.size()], input.size() % 3 == 0 ? '\x55' : '\0') << "line length " << line_len;
}

TEST(Decoders, DecodingWhatTheEncoderWroteGivesTheInputBack) {
    for_each_backend([] {
        // Seeded inside the lambda, so that each back-end gets the same inputs and a failure can
        // be repeated.
        std::mt19937 rng(0x2B7u);
        for (std::int32_t line_len = 0; line_len <= 80; ++line_len)
            for (const std::size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 47u, 48u, 49u, 57u, 58u, 100u, 255u, 1000u, 3001u}) {
                std::string input(n, '\0');
                for (char &c : input) c = static_cast<char>(rng());
                expect_round_trip(input, line_len);
            }
    });
}

// Calls keep no shared state: decoders running on several threads at once
// give what a call on its own gives.
TEST(Decoders, ConcurrentCallsGiveWhatASingleCallGives) {
    constexpr int kThreads = 8;
    std::mt19937 rng(0x7C3u);
    std::vector<std::string> texts;
    for (int t = 0; t < kThreads; ++t) {
        std::string text(1 << 16, '\0');
        // No zero byte, which would end a text early; '=' and LF are repeated to make escapes and
        // line breaks frequent.
        constexpr std::string_view kBytes = "ABab09+/\n==3D=\n\r x";
        for (char &c : text) c = kBytes[rng() % kBytes.size()];
        texts.push_back(std::move(text));
    }
    // Joins count, result and the whole output buffer into one string, so one comparison also
    // catches stray writes past the decoded bytes. Each call has its own buffer.
    const auto decode = [](Decoder decoder, const std::string &text) {
        std::string out(text.size() + 1, '\0');
        char *p = out.data();
        std::int32_t count = -7;
        const std::int32_t result = decoder("Aa\xC0", text.c_str(), &p, &count);
        return std::to_string(count) + ' ' + std::to_string(result) + ' ' + out;
    };
    std::vector<std::string> alone;
    // Text t has its Base64 answer at 2 * t and its quoted-printable one at 2 * t + 1.
    for (const std::string &text : texts) {
        alone.push_back(decode(fnDecoderB64, text));
        alone.push_back(decode(fnDecoderQP, text));
    }
    // Sized before the threads start, and each thread adds to its own element only, so no lock is
    // needed.
    std::vector<int> differences(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                differences[t] += (decode(fnDecoderB64, texts[t]) != alone[2 * t]) +
                                  (decode(fnDecoderQP, texts[t]) != alone[2 * t + 1]);
        });
    // The counts may be read only after the joins, which also keep the captured locals alive while
    // threads use them.
    for (std::thread &thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(differences[t], 0) << "thread " << t;
}

}  // namespace
