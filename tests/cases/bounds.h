// Bound checks with guard pages: every source and table ends right before an
// inaccessible page (its terminating zero, where it has one, is the last
// usable byte), and every output buffer holds exactly the bytes that the
// call may store.  A read past the text or a write past the bound faults,
// which fails the test by crashing it; other differences come back as
// one-line failures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cases/api.h"
#include "cases/check.h"
#include "cases/tables.h"
#include "reference/xlt.h"
#include "support/guarded_buffer.h"

namespace talvine::cases {
namespace detail {

using support::GuardedBuffer;

// Bytes flush against a guard page, with or without a terminating zero.
class GuardedBytes {
public:
    explicit GuardedBytes(std::string_view bytes, bool terminated = true) : buf_(bytes.size() + terminated) {
        if (!bytes.empty()) std::memcpy(buf_.data(), bytes.data(), bytes.size());
        if (terminated) buf_.data()[bytes.size()] = 0;
    }
    char *data() { return reinterpret_cast<char *>(buf_.data()); }
    std::string_view view() { return {data(), buf_.size()}; }
    void protect_read_only() { buf_.protect_read_only(); }

private:
    GuardedBuffer buf_;
};

// An output buffer of exactly `size` bytes, flush against a guard page.
class GuardedOutput {
public:
    explicit GuardedOutput(std::size_t size) : buf_(size), pointer_(reinterpret_cast<char *>(buf_.data())) {}
    char **pointer() { return &pointer_; }
    std::string_view view() const { return {reinterpret_cast<const char *>(buf_.data()), buf_.size()}; }

private:
    GuardedBuffer buf_;
    char *pointer_;
};

// Text bytes for n input bytes: ceil(8n/6) symbols, plus one LF for every
// line_len complete symbols when line_len is positive.
inline std::size_t encoded_size(std::size_t n, std::int32_t line_len) {
    const std::size_t symbols = (8 * n + 5) / 6;
    const std::size_t complete = 8 * n / 6;
    return symbols + (line_len > 0 ? complete / static_cast<std::size_t>(line_len) : 0);
}

inline std::string xlt_bounds(const Api &api, const XltCase &c) {
    GuardedBytes table(c.table);
    // A positive count gets exactly that many bytes, a count of 0 the bytes
    // up to their zero, and a negative one a buffer it cannot write.
    const bool counted = c.count > 0;
    GuardedBytes buf(counted ? c.before.substr(0, static_cast<std::size_t>(c.count)) : c.before, !counted);
    if (c.count < 0) buf.protect_read_only();
    char *p = buf.data();
    const std::int32_t r = api.xlt(table.data(), &p, c.count, c.direction);
    std::string want(c.count < 0 ? c.before : c.after.substr(0, buf.view().size()));
    if (!counted) want += '\0';
    if (r != c.result) return differs("result", r, c.result);
    if (buf.view() != want) return differs("left the buffer", buf.view(), want);
    return "";
}

inline std::string encode_bounds(const Api &api, const EncodeCase &c) {
    // A negative count or a refused call gets a source it cannot read at all.
    const bool reads = c.count >= 0 && c.result >= 0;
    const std::size_t readable = !reads ? 0 : c.count == 0 ? c.source.size() : static_cast<std::size_t>(c.count);
    GuardedBytes source(c.source.substr(0, readable), reads && c.count == 0);
    GuardedOutput out(c.text.size());
    std::int32_t stored = -7;
    const std::int32_t r = api.encode(nullptr, source.data(), c.count, out.pointer(), &stored, c.line_len);
    if (stored != c.stored) return differs("stored length", stored, c.stored);
    if (r != c.result) return differs("result", r, c.result);
    if (out.view() != c.text) return differs("wrote", out.view(), c.text);
    return "";
}

template <typename Decode>
std::string decode_bounds(Decode decode, std::string_view table_bytes, std::string_view text, std::string_view written,
                          std::int32_t count, std::int32_t result) {
    GuardedBytes table(table_bytes);
    GuardedBytes source(text);
    GuardedOutput out(written.size());
    std::int32_t stored = -7;
    const std::int32_t r = decode(table.data(), source.data(), out.pointer(), &stored);
    if (stored != count) return differs("stored count", stored, count);
    if (r != result) return differs("result", r, result);
    if (out.view() != written) return differs("wrote", out.view(), written);
    return "";
}

inline std::string decode_bounds(const Api &api, const DecodeB64Case &c) {
    std::string written(c.counted);
    if (c.trailing != kNoTrailing) written += static_cast<char>(c.trailing);
    return decode_bounds(api.decode_b64, c.table, c.text, written, c.count, c.result);
}

inline std::string decode_bounds(const Api &api, const DecodeQpCase &c) {
    return decode_bounds(api.decode_qp, c.table, c.text, c.output, c.count, c.result);
}

// Encodes n bytes at a line length, each side flush against a guard page,
// and decodes the text back into a buffer of exactly ceil(6s/8) bytes.
inline std::string round_trip_bounds(const Api &api, std::size_t n, std::int32_t line_len) {
    std::string input(n, '\0');
    for (std::size_t i = 0; i < n; ++i) input[i] = static_cast<char>(i * 37 + 11);
    GuardedBytes source(input, n == 0);  // a count of 0 measures the source
    const std::size_t size = encoded_size(n, line_len);
    GuardedOutput text(size);
    std::int32_t stored = -7;
    api.encode(nullptr, source.data(), static_cast<std::int32_t>(n), text.pointer(), &stored, line_len);
    if (stored != static_cast<std::int32_t>(size))
        return differs("encoder stored length", stored, static_cast<long long>(size));

    GuardedBytes encoded(text.view());
    const std::size_t symbols = (8 * n + 5) / 6;
    GuardedOutput decoded((6 * symbols + 7) / 8);
    const std::int32_t r = api.decode_b64("", encoded.data(), decoded.pointer(), &stored);
    if (r != 0) return differs("decoder result", r, 0);
    if (stored != static_cast<std::int32_t>(n)) return differs("decoder stored count", stored, static_cast<long long>(n));
    if (decoded.view().substr(0, n) != input) return differs("decoded", decoded.view().substr(0, n), input);
    if (decoded.view().size() > n && decoded.view()[n] != '\0') return "trailing byte is not 0x00";
    return "";
}

// A read-only buffer and tables none of whose pairs match its bytes: the
// translator must not store a single byte.  Besides the whole buffer, the
// lengths of one and of two blocks, which are translated straight from
// the pairs.
inline std::string read_only_bounds(const Api &api) {
    std::string all;
    for (int b = 1; b < 256; ++b)
        if (b != 'x' && b != 'X' && b != 'y') all += static_cast<char>(b);
    for (const std::string_view table_bytes : {"xXyX"sv, "XxXy"sv, "xXy"sv, ""sv}) {
        GuardedBytes table(table_bytes);
        for (const std::size_t length : {all.size(), std::size_t{32}, std::size_t{33}, std::size_t{64}}) {
            const std::string_view bytes = std::string_view(all).substr(0, length);
            for (const bool terminated : {false, true}) {
                GuardedBytes buf(bytes, terminated);
                buf.protect_read_only();
                const auto n = static_cast<std::int32_t>(bytes.size());
                for (const std::int32_t direction : {1, 2}) {
                    char *p = buf.data();
                    const std::int32_t r = api.xlt(table.data(), &p, terminated ? 0 : n, direction);
                    if (r != n) return "read-only buffer, table " + show(table_bytes) + ": " + differs("result", r, n);
                }
            }
        }
    }
    return "";
}

// A buffer of four pages whose third is read-only and holds no byte that a
// pair matches, while the pages around it are dense in matches (in both
// directions) right up to its edges, at several alignments: the blocks that
// straddle an edge, mostly matched, must store only their matched bytes.
inline std::string mixed_pages_bounds(const Api &api) {
    const std::size_t page = GuardedBuffer::page_size();
    GuardedBytes table("AaBbaAbB");
    for (const std::size_t lead : {0, 1, 15, 31, 33}) {
        for (const std::int32_t direction : {1, 2}) {
            GuardedBuffer buf(4 * page - lead);
            std::string before(buf.size(), '\0');
            for (std::size_t i = 0; i < before.size(); ++i) {
                const bool read_only = i + lead >= 2 * page && i + lead < 3 * page;
                before[i] = read_only ? "xyz\xFF"[i % 4] : "ABabABa x"[i % 9];
            }
            std::memcpy(buf.data(), before.data(), before.size());
            buf.protect_pages_read_only(2, 1);
            const auto n = static_cast<std::int32_t>(before.size());
            char *p = reinterpret_cast<char *>(buf.data());
            const std::int32_t r = api.xlt(table.data(), &p, n, direction);
            std::string want = before;
            reference::xlt("AaBbaAbB", want, n, direction);
            const std::string_view got(reinterpret_cast<const char *>(buf.data()), buf.size());
            const std::string where = "read-only page among writable ones, lead " + std::to_string(lead) +
                                      ", direction " + std::to_string(direction) + ": ";
            if (r != n) return where + differs("result", r, n);
            for (std::size_t i = 0; i < want.size(); ++i)
                if (got[i] != want[i])
                    return where + "byte " + std::to_string(i) + differs("", got.substr(i, 8), std::string_view(want).substr(i, 8));
        }
    }
    return "";
}

}  // namespace detail

inline std::vector<std::string> run_bound_checks(const Api &api) {
    using namespace detail;
    std::vector<std::string> failures;
    const auto note = [&](const std::string &what, const std::string &failure) {
        if (!failure.empty()) failures.push_back("bounds, " + what + ": " + failure);
    };
    for (const XltCase &c : kXltCases) note(describe(c), xlt_bounds(api, c));
    for (const EncodeCase &c : kEncodeCases) note(describe(c), encode_bounds(api, c));
    for (const DecodeB64Case &c : kDecodeB64Cases) note(describe(c), decode_bounds(api, c));
    for (const DecodeQpCase &c : kDecodeQpCases) note(describe(c), decode_bounds(api, c));
    for (std::size_t n = 0; n <= 64; ++n)
        for (const std::int32_t line_len : {-1, 0, 1, 2, 3, 4, 5, 75, 76, 77})
            note("round trip of " + std::to_string(n) + " bytes at line length " + std::to_string(line_len),
                 round_trip_bounds(api, n, line_len));
    note("translation", read_only_bounds(api));
    note("translation", mixed_pages_bounds(api));
    return failures;
}

}  // namespace talvine::cases
