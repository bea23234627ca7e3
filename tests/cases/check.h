// Runs one known-answer row through an Api and reports the first
// difference as one line ("" when the row passes).  Every check fills the
// output with 0xCC first and then looks at the bytes written, the canary
// right after them, the stored count, the result, the host's pointer
// variable, and the source and table, which must come back unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cases/api.h"
#include "cases/tables.h"

namespace talvine::cases {

inline constexpr char kCanary = static_cast<char>(0xCC);
inline constexpr std::size_t kCanaryBytes = 16;

// Bytes as the tables write them: runs of printable characters in quotes,
// every other byte in hexadecimal.
inline std::string show(std::string_view bytes) {
    if (bytes.empty()) return "empty";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    bool in_run = false;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        const bool printable = b >= 0x20 && b < 0x7F && b != '\'';
        if (in_run && !printable) out += '\'';
        if (!out.empty() && !(in_run && printable)) out += ' ';
        if (printable) {
            if (!in_run) out += '\'';
            out += ch;
        } else {
            out += "0x";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
        in_run = printable;
    }
    if (in_run) out += '\'';
    return out;
}

namespace detail {

inline std::string differs(std::string_view what, long long got, long long want) {
    return std::string(what) + " " + std::to_string(got) + ", expected " + std::to_string(want);
}

inline std::string differs(std::string_view what, std::string_view got, std::string_view want) {
    return std::string(what) + " " + show(got) + ", expected " + show(want);
}

// The first difference between a buffer and what it should hold: `want`,
// then `rest` unchanged, then the canary up to the end.
inline std::string compare_buffer(const std::string &buf, std::string_view want, std::string_view rest = {}) {
    const std::string_view got(buf);
    if (got.substr(0, want.size()) != want) return differs("wrote", got.substr(0, want.size()), want);
    if (got.substr(want.size(), rest.size()) != rest)
        return differs("changed the bytes after the output to", got.substr(want.size(), rest.size()), rest);
    for (std::size_t i = want.size() + rest.size(); i < got.size(); ++i)
        if (got[i] != kCanary) return "wrote byte " + std::to_string(i) + " past the output";
    return "";
}

// A pointer variable, and a check that the call left it alone.
struct HostPointer {
    explicit HostPointer(std::string &buf) : initial(buf.data()), variable(buf.data()) {}
    char *const initial;
    char *variable;
    bool moved() const { return variable != initial; }
};

inline std::string with_canary(std::string_view bytes) {
    std::string s(bytes);
    s.append(kCanaryBytes, kCanary);
    return s;
}

inline std::string prefixed(const std::string &what, const std::string &failure) {
    return failure.empty() ? failure : what + ": " + failure;
}

// Both decoders alike: into a separate buffer, then in place, where the text
// itself is the output buffer and its bytes after the output stay as they were.
template <typename Decode>
std::string check_decode(Decode decode, std::string_view table, std::string_view text, std::string_view written,
                         std::int32_t count, std::int32_t result) {
    const std::string szTable(table);
    const std::string szSource(text);
    for (const bool in_place : {false, true}) {
        const std::string mode = in_place ? "in place: " : "";
        std::string buf = with_canary(in_place ? std::string(text) + '\0' : std::string(written.size(), kCanary));
        HostPointer out(buf);
        std::int32_t stored = 0x5A5A5A5A;
        const char *source = in_place ? buf.c_str() : szSource.c_str();
        const std::int32_t r = decode(szTable.c_str(), source, &out.variable, &stored);
        if (out.moved()) return mode + "changed the host's pointer variable";
        if (szTable != table) return mode + differs("changed the table to", szTable, table);
        if (szSource != text) return mode + differs("changed the source to", szSource, text);
        if (stored != count) return mode + differs("stored count", stored, count);
        if (r != result) return mode + differs("result", r, result);
        const std::string rest = in_place ? std::string(text.substr(written.size())) + '\0' : std::string();
        const std::string failure = compare_buffer(buf, written, rest);
        if (!failure.empty()) return mode + failure;
    }
    return "";
}

}  // namespace detail

inline std::string describe(const XltCase &c) {
    return "XLT table " + show(c.table) + " over " + show(c.before) + " count " + std::to_string(c.count) +
           " direction " + std::to_string(c.direction);
}

inline std::string describe(const EncodeCase &c) {
    return "encode " + show(c.source) + " count " + std::to_string(c.count) + " line length " +
           std::to_string(c.line_len);
}

inline std::string describe(const DecodeB64Case &c) {
    return "Base64 decode " + show(c.text) + " table " + show(c.table);
}

inline std::string describe(const DecodeQpCase &c) {
    return "quoted-printable decode " + show(c.text) + " table " + show(c.table);
}

inline std::string check(const Api &api, const XltCase &c) {
    using namespace detail;
    const std::string szTable(c.table);
    std::string buf = with_canary(std::string(c.before) + '\0');
    HostPointer p(buf);
    const std::int32_t r = api.xlt(szTable.c_str(), &p.variable, c.count, c.direction);
    std::string failure;
    if (p.moved()) failure = "changed the host's pointer variable";
    else if (szTable != c.table) failure = differs("changed the table to", szTable, c.table);
    else if (r != c.result) failure = differs("result", r, c.result);
    else failure = compare_buffer(buf, c.after, std::string_view("\0", 1));
    return prefixed(describe(c), failure);
}

inline std::string check(const Api &api, const EncodeCase &c) {
    using namespace detail;
    const std::string szSource(c.source);
    // pReserved is never read: a null pointer and a wild one give the same.
    const void *const wild = reinterpret_cast<const void *>(~std::uintptr_t{0});
    for (const void *reserved : {static_cast<const void *>(nullptr), wild}) {
        std::string buf = with_canary(std::string(c.text.size(), kCanary));
        HostPointer out(buf);
        std::int32_t stored = 0x5A5A5A5A;
        const std::int32_t r = api.encode(reserved, szSource.c_str(), c.count, &out.variable, &stored, c.line_len);
        std::string failure;
        if (out.moved()) failure = "changed the host's pointer variable";
        else if (szSource != c.source) failure = differs("changed the source to", szSource, c.source);
        else if (stored != c.stored) failure = differs("stored length", stored, c.stored);
        else if (r != c.result) failure = differs("result", r, c.result);
        else failure = compare_buffer(buf, c.text);
        if (!failure.empty()) return prefixed(describe(c) + (reserved ? " (pReserved set)" : ""), failure);
    }
    return "";
}

inline std::string check(const Api &api, const DecodeB64Case &c) {
    std::string written(c.counted);
    if (c.trailing != kNoTrailing) written += static_cast<char>(c.trailing);
    return detail::prefixed(describe(c),
                            detail::check_decode(api.decode_b64, c.table, c.text, written, c.count, c.result));
}

inline std::string check(const Api &api, const DecodeQpCase &c) {
    return detail::prefixed(describe(c),
                            detail::check_decode(api.decode_qp, c.table, c.text, c.output, c.count, c.result));
}

// Every row of every table; the failures, one line each.
inline std::vector<std::string> run_all_cases(const Api &api) {
    std::vector<std::string> failures;
    const auto run = [&](const auto &table) {
        for (const auto &row : table)
            if (std::string failure = check(api, row); !failure.empty()) failures.push_back(std::move(failure));
    };
    run(kXltCases);
    run(kEncodeCases);
    run(kDecodeB64Cases);
    run(kDecodeQpCases);
    return failures;
}

}  // namespace talvine::cases
