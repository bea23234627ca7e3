// Every export against the bit-serial reference model, on every back-end:
// exhaustive short inputs, then seeded random ones.  Each comparison covers
// the bytes written, the canary after them, the stored count and the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cases/check.h"
#include "reference/base64.h"
#include "reference/qp.h"
#include "reference/xlt.h"
#include "support/backends.h"
#include "talvine.h"

namespace {

namespace ref = talvine::reference;
using talvine::support::for_each_backend;

using talvine::cases::kCanary;
using talvine::cases::kCanaryBytes;
using talvine::cases::show;

// Fails the test with the call's inputs unless the export's buffer (`lead`
// canary bytes, then the output) and its stored count and result match the
// model.  Returns whether they did, so that the
// sweeps stop at the first difference instead of flooding the log.  The
// description is only made for a failure: the sweeps make millions of calls.
template <typename Describe>
bool matches(Describe describe, std::string_view buf, std::size_t lead, std::size_t canary_from,
             const ref::Output &want, std::int32_t stored, std::int32_t result) {
    const std::string_view got = buf.substr(lead);
    std::string failure;
    if (buf.substr(0, lead).find_first_not_of(kCanary) != std::string_view::npos)
        failure = "wrote before the output";
    else if (got.substr(0, want.written.size()) != want.written)
        failure = "wrote " + show(got.substr(0, want.written.size())) + ", model " + show(want.written);
    else if (got.substr(canary_from).find_first_not_of(kCanary) != std::string_view::npos)
        failure = "wrote past the model's output";
    else if (stored != want.stored)
        failure = "stored " + std::to_string(stored) + ", model " + std::to_string(want.stored);
    else if (result != want.result)
        failure = "returned " + std::to_string(result) + ", model " + std::to_string(want.result);
    if (failure.empty()) return true;
    ADD_FAILURE() << describe() << ": " << failure;
    return false;
}

// The buffer of every call on this thread: `lead` canary bytes that shift
// the output's alignment, `initial`, then `canaries` more.  It is kept so
// that the sweeps do not allocate.
std::string &output_buffer(std::size_t lead, std::string_view initial, std::size_t canaries) {
    thread_local std::string buf;
    buf.assign(lead, kCanary);
    buf.append(initial);
    buf.append(canaries, kCanary);
    return buf;
}

bool encode_matches(std::string_view source, std::int32_t count, std::int32_t line_len, std::size_t lead = 0) {
    const ref::Output want = ref::encode(source, count, line_len);
    const std::string src(source);
    std::string &buf = output_buffer(lead, {}, want.written.size() + kCanaryBytes);
    char *out = buf.data() + lead;
    std::int32_t stored = -7;
    const std::int32_t r = fnEncoderB64(nullptr, src.c_str(), count, &out, &stored, line_len);
    const auto describe = [&] {
        return "encode " + show(source) + " count " + std::to_string(count) + " line " + std::to_string(line_len);
    };
    return matches(describe, buf, lead, want.written.size(), want, stored, r);
}

using Decoder = std::int32_t (*)(const char *, const char *, char **, std::int32_t *);

// The decoder into a separate buffer, or in place: the text itself is the
// output buffer, and its bytes after the output must keep their values.
bool decode_matches(Decoder decode, const ref::Output &want, std::string_view name, std::string_view table,
                    std::string_view text, bool in_place, std::size_t lead = 0) {
    const std::string szTable(table);
    const std::string source(text);
    const std::string_view initial(source.c_str(), in_place ? source.size() + 1 : 0);
    const std::size_t canary_from = in_place ? initial.size() : want.written.size();
    std::string &buf = output_buffer(lead, initial, in_place ? kCanaryBytes : want.written.size() + kCanaryBytes);
    char *out = buf.data() + lead;
    std::int32_t stored = -7;
    const std::int32_t r = decode(szTable.c_str(), in_place ? out : source.c_str(), &out, &stored);
    const auto describe = [&] {
        return std::string(name) + (in_place ? " in place " : " ") + show(text) + " table " + show(table);
    };
    const std::string_view kept = in_place ? initial.substr(want.written.size()) : std::string_view();
    if (std::string_view(buf).substr(lead + want.written.size(), kept.size()) != kept) {
        ADD_FAILURE() << describe() << ": changed the text after the output";
        return false;
    }
    return matches(describe, buf, lead, canary_from, want, stored, r);
}

bool decoders_match(std::string_view table, std::string_view text) {
    const ref::Output b64 = ref::decode_b64(table, text);
    const ref::Output qp = ref::decode_qp(table, text);
    return decode_matches(fnDecoderB64, b64, "Base64 decode", table, text, false) &&
           decode_matches(fnDecoderB64, b64, "Base64 decode", table, text, true) &&
           decode_matches(fnDecoderQP, qp, "quoted-printable decode", table, text, false) &&
           decode_matches(fnDecoderQP, qp, "quoted-printable decode", table, text, true);
}

bool xlt_matches(std::string_view table, std::string_view before, std::int32_t count, std::int32_t direction,
                 std::size_t lead = 0) {
    ref::Output model;
    model.written.assign(before);
    model.written += '\0';
    model.result = ref::xlt(table, model.written, count, direction);
    const std::string szTable(table);
    std::string &buf = output_buffer(lead, std::string(before) + '\0', kCanaryBytes);
    char *p = buf.data() + lead;
    const std::int32_t r = fnTalvineXLT(szTable.c_str(), &p, count, direction);
    const auto describe = [&] {
        return "XLT " + show(before) + " table " + show(table) + " count " + std::to_string(count) + " direction " +
               std::to_string(direction);
    };
    return matches(describe, buf, lead, model.written.size(), model, 0, r);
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
        if (!encode_matches(input, n, line_len)) return false;
    return encode_matches(input, 0, 4);
}

// Sanitizer builds hunt memory faults, which the shorter inputs and the
// random cases reach as well; there the three-byte inputs are taken with
// every 17th first byte (0x00 and 0xFF among them) to keep the run short.
#if defined(__SANITIZE_ADDRESS__)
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
                return decoders_match("", s) && decoders_match("AaB", s) && decoders_match("=\n\xFF" "x", s);
            }));
        for (std::size_t length = 1; length <= 2; ++length)
            ASSERT_TRUE(every_string(nonzero, length, [](std::string_view s) { return decoders_match("", s); }));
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
                                    if (!xlt_matches(table, buf, count, direction)) return false;
                            return true;
                        }))
                        return false;
                return true;
            }));
    });
}

// Seeded random inputs: the same cases on every run and every back-end.
class Random {
public:
    explicit Random(std::uint32_t seed) : engine_(seed) {}

    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(engine_); }
    std::int32_t between(std::int32_t lo, std::int32_t hi) {
        return std::uniform_int_distribution<std::int32_t>(lo, hi)(engine_);
    }

    // Lengths up to a few KiB, short ones most often.
    std::size_t length() { return below(4) == 0 ? below(4096) : below(64); }

    // `n` bytes, each drawn from `alphabet` or, now and then, any byte but 0.
    std::string bytes(std::size_t n, std::string_view alphabet) {
        std::string s(n, '\0');
        for (char &c : s) {
            const bool any = alphabet.empty() || below(8) == 0;
            c = any ? static_cast<char>(1 + below(255)) : alphabet[below(alphabet.size())];
        }
        return s;
    }

    // A recode table of random length, odd as often as even.
    std::string table() { return below(4) == 0 ? std::string() : bytes(below(24), "AaBbz=\n\xC0\xE0"); }

    std::int32_t direction() {
        constexpr std::int32_t kDirections[] = {1, 1, 2, 0, -1, 257, INT32_MIN};
        return kDirections[below(std::size(kDirections))];
    }

private:
    std::mt19937 engine_;
};

constexpr int kRandomCases = 3000;

TEST(Differential, EncoderOverRandomInputs) {
    for_each_backend([] {
        Random rng(0x7A1u);
        for (int i = 0; i < kRandomCases; ++i) {
            const std::string src = rng.bytes(rng.length(), std::string_view("\0\0\xFFMan", 6));
            const auto n = static_cast<std::int32_t>(src.size());
            const std::int32_t counts[] = {n, n, 0, rng.between(0, n), rng.between(-5, -1)};
            const std::int32_t line_len = rng.below(4) == 0 ? rng.between(-3, 4) : rng.between(1, 100);
            ASSERT_TRUE(encode_matches(src, counts[rng.below(std::size(counts))], line_len, rng.below(16)));
        }
    });
}

// Base64 text as the encoder writes it, now and then with CR, "=" padding
// or stray bytes mixed in, or random bytes leaning on the alphabet.
std::string base64_text(Random &rng) {
    if (rng.below(3) == 0) return rng.bytes(rng.length(), "ABCdefXYZ019+/\n\r= ");
    const std::string src = rng.bytes(rng.length(), "");
    std::string text = ref::encode(src, static_cast<std::int32_t>(src.size()), rng.between(-1, 80)).written;
    const std::size_t noise = rng.below(3) == 0 ? rng.below(8) : 0;
    for (std::size_t k = 0; k < noise; ++k)
        text.insert(rng.below(text.size() + 1), rng.bytes(1, "\r=\n \t\x80\xFF"));
    return text;
}

TEST(Differential, Base64DecoderOverRandomTexts) {
    for_each_backend([] {
        Random rng(0xB64u);
        for (int i = 0; i < kRandomCases; ++i) {
            const std::string table = rng.table();
            const std::string text = base64_text(rng);
            const ref::Output want = ref::decode_b64(table, text);
            ASSERT_TRUE(
                decode_matches(fnDecoderB64, want, "Base64 decode", table, text, rng.below(2) == 0, rng.below(16)));
        }
    });
}

// Lines of every width up to 80, so that the LFs fall at every place of
// a block and a line starts inside a group whenever the width is no
// multiple of 4; lengths run past several 64-byte runs.
TEST(Differential, EncoderOverEveryLineWidth) {
    for_each_backend([] {
        Random rng(0x11Eu);
        const std::string src = rng.bytes(400, "");
        for (std::int32_t width = 1; width <= 80; ++width)
            for (std::size_t n = 0; n <= src.size(); n += 1 + rng.below(9))
                ASSERT_TRUE(encode_matches(std::string_view(src).substr(0, n), static_cast<std::int32_t>(n), width,
                                           rng.below(4)));
    });
}

// Symbols in lines of every width up to 80, each line ended by LF, CR LF,
// '=' padding, a blank or a high byte before its LF, or a blank line; the
// texts end anywhere in a 64-byte run.
TEST(Differential, Base64DecoderOverLinesOfEveryWidth) {
    constexpr std::string_view kEnds[] = {"\n", "\r\n", "=\n", "==\r\n", " \n", "\xC1\n", "\n\n", "\t\n\n\n"};
    for_each_backend([&] {
        Random rng(0x1EEu);
        for (std::size_t width = 1; width <= 80; ++width) {
            for (const std::string_view end : kEnds) {
                std::string text;
                const std::size_t symbols = rng.below(400);
                for (std::size_t k = 0; k < symbols; k += width) {
                    text += rng.bytes(std::min(width, symbols - k), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
                    text += end;
                }
                text.resize(text.size() - rng.below(std::min<std::size_t>(text.size(), 64) + 1));
                const ref::Output want = ref::decode_b64("", text);
                ASSERT_TRUE(decode_matches(fnDecoderB64, want, "Base64 decode", "", text, rng.below(2) == 0, rng.below(16)));
            }
        }
    });
}

TEST(Differential, QuotedPrintableDecoderOverRandomTexts) {
    for_each_backend([] {
        Random rng(0x9Bu);
        for (int i = 0; i < kRandomCases; ++i) {
            const std::string table = rng.table();
            const std::string text = rng.bytes(rng.length(), "==\n\r09AFafG xyz\xC1");
            const ref::Output want = ref::decode_qp(table, text);
            ASSERT_TRUE(decode_matches(fnDecoderQP, want, "quoted-printable decode", table, text, rng.below(2) == 0,
                                       rng.below(16)));
        }
    });
}

TEST(Differential, TranslatorOverRandomBuffers) {
    for_each_backend([] {
        Random rng(0x41Fu);
        for (int i = 0; i < kRandomCases; ++i) {
            const std::string table = rng.table();
            // Dense in matches, or long runs that no pair matches (which the
            // back-ends skip a block at a time) with a stray match now and then.
            const std::string_view bytes = rng.below(2) == 0 ? std::string_view("AaBbz\0\xC0\xE0", 8) : "qrstuvwxy";
            const std::string buf = rng.bytes(rng.length(), bytes);
            const auto n = static_cast<std::int32_t>(buf.size());
            const std::int32_t counts[] = {n, n, 0, rng.between(0, n), rng.between(-5, -1)};
            ASSERT_TRUE(xlt_matches(table, buf, counts[rng.below(std::size(counts))], rng.direction(), rng.below(16)));
        }
    });
}

}  // namespace
