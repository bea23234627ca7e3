// Seeded random cases for every export, checked against the reference
// model: the same cases on every run and every back-end (each draw has its
// own statement, since the order in which arguments are evaluated varies).  Both hosts run
// them: the native test suite and the Windows programs under wine.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "cases/api.h"
#include "cases/model_check.h"
#include "reference/base64.h"

namespace talvine::cases {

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

    // A count of the whole input (by length or by its zero), of part of it,
    // or a negative one.
    std::int32_t count(std::size_t size) {
        const auto n = static_cast<std::int32_t>(size);
        const std::int32_t counts[] = {n, n, 0, between(0, n), between(-5, -1)};
        return counts[below(std::size(counts))];
    }

    // How far the output starts from its buffer's start: every alignment.
    std::size_t lead() { return below(16); }

private:
    std::mt19937 engine_;
};

inline std::string random_encode_differs(const Api &api, Random &rng) {
    const std::string src = rng.bytes(rng.length(), std::string_view("\0\0\xFFMan", 6));
    const std::int32_t count = rng.count(src.size());
    const std::int32_t line_len = rng.below(4) == 0 ? rng.between(-3, 4) : rng.between(1, 100);
    const std::size_t lead = rng.lead();
    return encode_differs(api, src, count, line_len, lead);
}

// Base64 text as the encoder writes it, now and then with CR, "=" padding
// or stray bytes mixed in, or random bytes leaning on the alphabet.
inline std::string random_base64_text(Random &rng) {
    if (rng.below(3) == 0) return rng.bytes(rng.length(), "ABCdefXYZ019+/\n\r= ");
    const std::string src = rng.bytes(rng.length(), "");
    std::string text = reference::encode(src, static_cast<std::int32_t>(src.size()), rng.between(-1, 80)).written;
    const std::size_t noise = rng.below(3) == 0 ? rng.below(8) : 0;
    for (std::size_t k = 0; k < noise; ++k) {
        const std::size_t at = rng.below(text.size() + 1);
        text.insert(at, rng.bytes(1, "\r=\n \t\x80\xFF"));
    }
    return text;
}

inline std::string random_b64_decode_differs(const Api &api, Random &rng) {
    const std::string table = rng.table();
    const std::string text = random_base64_text(rng);
    const bool in_place = rng.below(2) == 0;
    const std::size_t lead = rng.lead();
    return b64_decode_differs(api, table, text, in_place, lead);
}

// Quoted-printable text as mail carries it, dense in escapes and soft line
// breaks, or random bytes leaning on those that the decoder tells apart.
inline std::string random_qp_text(Random &rng) {
    if (rng.below(2) == 0) return rng.bytes(rng.length(), "==\n\r09AFafG xyz\xC1");
    static constexpr std::string_view kPieces[] = {"=C1", "=e0", "=3D", "=\n", "=", "==", "=G1", "ab", "word ", "\r\n", "\xC1"};
    std::string text;
    for (std::size_t n = rng.length(); text.size() < n;) text += kPieces[rng.below(std::size(kPieces))];
    return text;
}

inline std::string random_qp_decode_differs(const Api &api, Random &rng) {
    const std::string table = rng.table();
    const std::string text = random_qp_text(rng);
    const bool in_place = rng.below(2) == 0;
    const std::size_t lead = rng.lead();
    return qp_decode_differs(api, table, text, in_place, lead);
}

inline std::string random_xlt_differs(const Api &api, Random &rng) {
    const std::string table = rng.table();
    // Dense in matches, or long runs that no pair matches (which the
    // back-ends skip a block at a time) with a stray match now and then.
    const std::string_view bytes = rng.below(2) == 0 ? std::string_view("AaBbz\0\xC0\xE0", 8) : "qrstuvwxy";
    const std::string buf = rng.bytes(rng.length(), bytes);
    const std::int32_t count = rng.count(buf.size());
    const std::int32_t direction = rng.direction();
    const std::size_t lead = rng.lead();
    return xlt_differs(api, table, buf, count, direction, lead);
}

// Tables of up to 130 pairs, few of whose bytes differ, over buffers of
// up to 99 bytes: calls of one or two blocks go straight from the pairs up
// to some number of pairs, and through a map beyond it.
inline std::string random_long_table_xlt_differs(const Api &api, Random &rng) {
    const std::string table = rng.bytes(rng.below(261), "AaBbz=\n\xC0\xE0");
    const std::string_view bytes = rng.below(2) == 0 ? std::string_view("AaBbz\0\xC0\xE0", 8) : "qrstuvwxy";
    const std::string buf = rng.bytes(rng.below(100), bytes);
    const std::int32_t count = rng.count(buf.size());
    const std::int32_t direction = rng.direction();
    const std::size_t lead = rng.lead();
    return xlt_differs(api, table, buf, count, direction, lead);
}

// One kind of random case: its generator's seed, and one case's check.
struct RandomCases {
    const char *name;
    std::uint32_t seed;
    std::string (*differs)(const Api &, Random &);
};

inline constexpr RandomCases kRandomEncodes{"random encodes", 0x7A1u, random_encode_differs};
inline constexpr RandomCases kRandomB64Decodes{"random Base64 decodes", 0xB64u, random_b64_decode_differs};
inline constexpr RandomCases kRandomQpDecodes{"random quoted-printable decodes", 0x9Bu, random_qp_decode_differs};
inline constexpr RandomCases kRandomXlts{"random translations", 0x41Fu, random_xlt_differs};
inline constexpr RandomCases kRandomLongTableXlts{"random translations through long tables", 0x7AB1u,
                                                  random_long_table_xlt_differs};
inline constexpr int kRandomCaseCount = 3000;

// The first failing case of a kind, or "".
inline std::string first_random_failure(const Api &api, const RandomCases &kind, int cases = kRandomCaseCount) {
    Random rng(kind.seed);
    for (int i = 0; i < cases; ++i)
        if (std::string failure = kind.differs(api, rng); !failure.empty())
            return std::string(kind.name) + ", case " + std::to_string(i) + ": " + failure;
    return "";
}

// Every kind; the first failure of each, one line apiece.
inline std::vector<std::string> run_random_cases(const Api &api, int cases = kRandomCaseCount) {
    std::vector<std::string> failures;
    for (const RandomCases *kind : {&kRandomEncodes, &kRandomB64Decodes, &kRandomQpDecodes, &kRandomXlts,
                                     &kRandomLongTableXlts})
        if (std::string failure = first_random_failure(api, *kind, cases); !failure.empty())
            failures.push_back(std::move(failure));
    return failures;
}

}  // namespace talvine::cases
