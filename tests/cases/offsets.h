// Bounds at every alignment: each export over texts of every length from 0
// to 300, each starting at every offset 0 to 63 of a 64-byte block, with
// its terminating zero (or its last counted byte) in the last 64 bytes
// before an inaccessible page, and an output buffer of exactly the bytes
// the call may store, flush against another one.  A SIMD kernel that reads
// a block past the terminating zero's page, or stores past the bound,
// faults here whatever the alignment of the text.  The bytes between the
// text and the guard page are ones that would change the result if they
// were taken as text.  Each call must give what the same call with roomy
// buffers gives; the shared case tables and the differential tests say
// whether that is right.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cases/api.h"
#include "cases/bounds.h"
#include "cases/check.h"

namespace talvine::cases {
namespace offsets {

using support::GuardedBuffer;

inline constexpr std::size_t kMaxLength = 300;
inline constexpr std::size_t kBlock = 64;

// A page of bytes ending at a guard page, reused for every placement.
class Arena {
public:
    Arena() : buf_(kArenaBytes) {}
    // `bytes` placed to start at `offset` modulo 64 and end less than 64
    // bytes before the guard page; the rest of the page holds `filler`.
    std::uint8_t *place(std::string_view bytes, std::size_t offset, char filler) {
        std::uint8_t *end = buf_.data() + buf_.size();
        const auto end_at = reinterpret_cast<std::uintptr_t>(end);
        std::uintptr_t start = end_at - bytes.size();
        start -= (start - offset) % kBlock;
        std::memset(buf_.data(), filler, buf_.size());
        auto *p = reinterpret_cast<std::uint8_t *>(start);
        if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
        return p;
    }
    // A buffer of exactly `size` bytes flush against the guard page, the
    // bytes before it filled with the canary.
    char *flush(std::size_t size) {
        std::memset(buf_.data(), kCanary, buf_.size());
        return reinterpret_cast<char *>(buf_.data() + buf_.size() - size);
    }

private:
    static constexpr std::size_t kArenaBytes = 4096;
    GuardedBuffer buf_;
};

// Deterministic bytes for each length and offset.
class Bytes {
public:
    explicit Bytes(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    std::string from(std::string_view alphabet, std::size_t n) {
        std::string s(n, '\0');
        for (char &c : s) c = alphabet[next() % alphabet.size()];
        return s;
    }

private:
    std::uint32_t state_;
};

struct Outcome {
    std::string written;
    std::int32_t stored = -7;
    std::int32_t result = -7;
    bool operator==(const Outcome &) const = default;
};

inline std::string differs(const Outcome &got, const Outcome &want) {
    if (got.stored != want.stored) return detail::differs("stored", got.stored, want.stored);
    if (got.result != want.result) return detail::differs("result", got.result, want.result);
    return detail::differs("wrote", got.written, want.written);
}

// The decoders: a roomy call first, then the guarded one into exactly
// `bound(roomy outcome)` bytes.
template <typename Decode, typename Bound>
std::string decode_at(Decode decode, Arena &text_arena, Arena &out_arena, const std::string &text, std::size_t offset,
                      char filler, Bound bound) {
    Outcome want;
    want.written.assign(text.size() + 8, kCanary);
    char *p = want.written.data();
    want.result = decode("", text.c_str(), &p, &want.stored);
    const std::size_t size = bound(text, want);
    want.written.resize(size);

    const std::uint8_t *source = text_arena.place(std::string_view(text.c_str(), text.size() + 1), offset, filler);
    Outcome got;
    char *out = out_arena.flush(size);
    char *const before = out;
    got.result = decode("", reinterpret_cast<const char *>(source), &out, &got.stored);
    got.written.assign(before, size);
    if (out != before) return "changed the host's pointer variable";
    return got == want ? "" : differs(got, want);
}

inline constexpr std::string_view kSymbols = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

inline std::size_t symbols_in(const std::string &text) {
    std::size_t s = 0;
    for (const char c : text) s += kSymbols.find(c) != std::string_view::npos;
    return s;
}

inline std::string encode_at(const Api &api, Arena &src_arena, Arena &out_arena, const std::string &input,
                             std::size_t offset, std::int32_t line_len) {
    const std::size_t size = detail::encoded_size(input.size(), line_len);
    Outcome want;
    want.written.assign(size, kCanary);
    char *p = want.written.data();
    const auto n = static_cast<std::int32_t>(input.size());
    want.result = api.encode(nullptr, input.data(), n, &p, &want.stored, line_len);

    // Counted: the source ends at its last byte, with no zero after it; an
    // empty one, with a count of 0, is measured.
    const std::uint8_t *source = src_arena.place(n == 0 ? std::string_view("", 1) : std::string_view(input), offset, 'M');
    Outcome got;
    char *out = out_arena.flush(size);
    char *const before = out;
    got.result = api.encode(nullptr, reinterpret_cast<const char *>(source), n, &out, &got.stored, line_len);
    got.written.assign(before, size);
    return got == want ? "" : differs(got, want);
}

inline std::string xlt_at(const Api &api, Arena &arena, const std::string &table, const std::string &bytes,
                          std::size_t offset, bool counted, std::int32_t direction) {
    // Counted bytes end at their last byte; the others, and no bytes (whose
    // count of 0 measures them), at their zero.
    counted = counted && !bytes.empty();
    const std::int32_t count = counted ? static_cast<std::int32_t>(bytes.size()) : 0;
    const std::string placed = counted ? bytes : bytes + '\0';
    Outcome want;
    want.written = placed;
    char *p = want.written.data();
    want.result = api.xlt(table.c_str(), &p, count, direction);

    char *q = reinterpret_cast<char *>(arena.place(placed, offset, 'A'));
    char *const before = q;
    Outcome got;
    got.result = api.xlt(table.c_str(), &q, count, direction);
    got.written.assign(before, placed.size());
    return got == want ? "" : differs(got, want);
}

// A quoted-printable text of n bytes whose end writes next to nothing:
// text from `alphabet`, then up to 70 soft line breaks, then up to 9 plain
// bytes, the counts taken from `offset`.  A kernel that leaves scratch past
// what it wrote relies on the bytes after it to overwrite it.
inline std::string qp_thin_end(Bytes &rng, std::string_view alphabet, std::size_t n, std::size_t offset) {
    const std::size_t plain = std::min(offset % 10, n);
    const std::size_t breaks = std::min((n - plain) / 2, offset % 8 * 10);
    std::string text = rng.from(alphabet, n - plain - 2 * breaks);
    for (std::size_t k = 0; k < breaks; ++k) text += "=\n";
    return text + std::string(plain, 'p');
}

}  // namespace offsets

inline std::vector<std::string> run_offset_sweeps(const Api &api) {
    using namespace offsets;
    std::vector<std::string> failures;
    Arena source;
    Arena output;
    const auto note = [&](const char *what, std::size_t n, std::size_t offset, const std::string &failure) {
        if (failure.empty() || failures.size() >= 20) return;
        failures.push_back(std::string("offsets, ") + what + " of " + std::to_string(n) + " bytes at offset " +
                           std::to_string(offset) + ": " + failure);
    };
    // ceil(6s/8): the counted bytes and the incomplete trailing one.
    const auto b64_bound = [](const std::string &text, const Outcome &) { return (6 * symbols_in(text) + 7) / 8; };
    const auto exact = [](const std::string &, const Outcome &o) { return static_cast<std::size_t>(o.stored); };
    const std::string table = "Aa\xC0\xE0z=";
    for (std::size_t n = 0; n <= kMaxLength; ++n) {
        for (std::size_t offset = 0; offset < kBlock; ++offset) {
            Bytes rng(static_cast<std::uint32_t>(n * kBlock + offset));
            // Mostly symbols, so that SIMD blocks run; now and then a line end.
            const std::string b64 = rng.from(std::string(kSymbols) + std::string(kSymbols) + "\n\n\r=", n);
            note("Base64 decode", n, offset, decode_at(api.decode_b64, source, output, b64, offset, 'A', b64_bound));
            // Symbols with one line end near the text's end, where the
            // decoder meets its first byte that is no symbol close to the
            // guard page.
            std::string late_break = rng.from(kSymbols, n);
            if (n != 0) late_break[n - 1 - offset % std::min<std::size_t>(n, 40)] = '\n';
            note("Base64 decode", n, offset, decode_at(api.decode_b64, source, output, late_break, offset, 'A', b64_bound));
            constexpr std::string_view kQp = "abcdef xyz==\n=3D=C1=e0\xC1=";
            for (const std::string &qp : {rng.from(kQp, n), qp_thin_end(rng, kQp, n, offset)})
                note("quoted-printable decode", n, offset, decode_at(api.decode_qp, source, output, qp, offset, '=', exact));
            const std::string raw = rng.from(std::string_view("\0\x01\xFFManAaz\xC0\xE0", 11), n);
            for (const std::int32_t line_len : {0, 5, 76})
                note("encode", n, offset, encode_at(api, source, output, raw, offset, line_len));
            const std::string text = rng.from("\x01\xFFManAaz\xC0\xE0qrstuvw", n);
            for (const bool counted : {true, false})
                for (const std::int32_t direction : {1, 2})
                    note("translation", n, offset, xlt_at(api, source, table, counted ? raw : text, offset, counted, direction));
        }
    }
    return failures;
}

}  // namespace talvine::cases
