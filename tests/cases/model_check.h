// One call of an export through an Api against the bit-serial reference
// model: the bytes written, the canary around them, the stored count and
// the result.  Each check returns its failure as one line, "" when the call
// matches.  The description of a call is only made for a failure: the
// sweeps make millions of calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cases/api.h"
#include "cases/check.h"
#include "reference/base64.h"
#include "reference/qp.h"
#include "reference/xlt.h"

namespace talvine::cases {
namespace model {

// The first difference between the export's buffer (`lead` canary bytes,
// then the output) and the model's, with the call described by describe().
template <typename Describe>
std::string differs(Describe describe, std::string_view buf, std::size_t lead, std::size_t canary_from,
                    const reference::Output &want, std::int32_t stored, std::int32_t result) {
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
    return failure.empty() ? failure : describe() + ": " + failure;
}

// The buffer of every call on this thread: `lead` canary bytes that shift
// the output's alignment, `initial`, then `canaries` more.  It is kept so
// that the sweeps do not allocate.
inline std::string &output_buffer(std::size_t lead, std::string_view initial, std::size_t canaries) {
    thread_local std::string buf;
    buf.assign(lead, kCanary);
    buf.append(initial);
    buf.append(canaries, kCanary);
    return buf;
}

}  // namespace model

inline std::string encode_differs(const Api &api, const reference::Output &want, std::string_view source,
                                  std::int32_t count, std::int32_t line_len, std::size_t lead = 0) {
    const std::string src(source);
    std::string &buf = model::output_buffer(lead, {}, want.written.size() + kCanaryBytes);
    char *out = buf.data() + lead;
    std::int32_t stored = -7;
    const std::int32_t r = api.encode(nullptr, src.c_str(), count, &out, &stored, line_len);
    const auto describe = [&] {
        return "encode " + show(source) + " count " + std::to_string(count) + " line " + std::to_string(line_len);
    };
    return model::differs(describe, buf, lead, want.written.size(), want, stored, r);
}

inline std::string encode_differs(const Api &api, std::string_view source, std::int32_t count, std::int32_t line_len,
                                  std::size_t lead = 0) {
    return encode_differs(api, reference::encode(source, count, line_len), source, count, line_len, lead);
}

using Decoder = std::int32_t(TALVINE_CALL *)(const char *, const char *, char **, std::int32_t *);

// The decoder into a separate buffer, or in place: the text itself is the
// output buffer, and its bytes after the output must keep their values.
inline std::string decode_differs(Decoder decode, const reference::Output &want, std::string_view name,
                                  std::string_view table, std::string_view text, bool in_place, std::size_t lead = 0) {
    const std::string szTable(table);
    const std::string source(text);
    const std::string_view initial(source.c_str(), in_place ? source.size() + 1 : 0);
    const std::size_t canary_from = in_place ? initial.size() : want.written.size();
    std::string &buf =
        model::output_buffer(lead, initial, in_place ? kCanaryBytes : want.written.size() + kCanaryBytes);
    char *out = buf.data() + lead;
    std::int32_t stored = -7;
    const std::int32_t r = decode(szTable.c_str(), in_place ? out : source.c_str(), &out, &stored);
    const auto describe = [&] {
        return std::string(name) + (in_place ? " in place " : " ") + show(text) + " table " + show(table);
    };
    const std::string_view kept = in_place ? initial.substr(want.written.size()) : std::string_view();
    if (std::string_view(buf).substr(lead + want.written.size(), kept.size()) != kept)
        return describe() + ": changed the text after the output";
    return model::differs(describe, buf, lead, canary_from, want, stored, r);
}

inline std::string b64_decode_differs(const Api &api, std::string_view table, std::string_view text, bool in_place,
                                      std::size_t lead = 0) {
    return decode_differs(api.decode_b64, reference::decode_b64(table, text), "Base64 decode", table, text, in_place,
                          lead);
}

inline std::string qp_decode_differs(const Api &api, std::string_view table, std::string_view text, bool in_place,
                                     std::size_t lead = 0) {
    return decode_differs(api.decode_qp, reference::decode_qp(table, text), "quoted-printable decode", table, text,
                          in_place, lead);
}

// Both decoders over one text, into a buffer and in place.
inline std::string decoders_differ(const Api &api, std::string_view table, std::string_view text) {
    const reference::Output b64 = reference::decode_b64(table, text);
    const reference::Output qp = reference::decode_qp(table, text);
    for (const bool in_place : {false, true}) {
        std::string failure = decode_differs(api.decode_b64, b64, "Base64 decode", table, text, in_place);
        if (failure.empty()) failure = decode_differs(api.decode_qp, qp, "quoted-printable decode", table, text, in_place);
        if (!failure.empty()) return failure;
    }
    return "";
}

// What the translator leaves in a buffer that holds `before` and a zero.
inline reference::Output xlt_model(std::string_view table, std::string_view before, std::int32_t count,
                                   std::int32_t direction) {
    reference::Output model;
    model.written.assign(before);
    model.written += '\0';
    model.result = reference::xlt(table, model.written, count, direction);
    return model;
}

inline std::string xlt_differs(const Api &api, const reference::Output &want, std::string_view table,
                               std::string_view before, std::int32_t count, std::int32_t direction,
                               std::size_t lead = 0) {
    const std::string szTable(table);
    std::string &buf = model::output_buffer(lead, std::string(before) + '\0', kCanaryBytes);
    char *p = buf.data() + lead;
    const std::int32_t r = api.xlt(szTable.c_str(), &p, count, direction);
    const auto describe = [&] {
        return "XLT " + show(before) + " table " + show(table) + " count " + std::to_string(count) + " direction " +
               std::to_string(direction);
    };
    return model::differs(describe, buf, lead, want.written.size(), want, 0, r);
}

inline std::string xlt_differs(const Api &api, std::string_view table, std::string_view before, std::int32_t count,
                               std::int32_t direction, std::size_t lead = 0) {
    return xlt_differs(api, xlt_model(table, before, count, direction), table, before, count, direction, lead);
}

}  // namespace talvine::cases
