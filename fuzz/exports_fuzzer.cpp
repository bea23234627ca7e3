// Fuzzes the five exports: every back-end that this CPU runs gets the same
// call, with its source flush against a guard page and an output buffer of
// exactly the documented bound, and all must agree byte for byte.  Encoded
// text must decode back to its input.
//
// Input layout: byte 0 picks the export, bytes 1 and 2 a line length or a
// direction, byte 3 the length of a recode table that follows; the rest is
// the data.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cases/bounds.h"
#include "platform/backend.h"
#include "reference/output.h"
#include "talvine.h"

namespace {

using talvine::cases::detail::encoded_size;
using talvine::cases::detail::GuardedBytes;
using talvine::cases::detail::GuardedOutput;
// Where no zero byte may appear (measured strings), one ends the string.
using talvine::reference::measured;

struct Outcome {
    std::string bytes;  // the whole output buffer after the call
    std::int32_t stored = 0;
    std::int32_t result = 0;
    bool operator==(const Outcome &) const = default;
};

// The data as a count selects it: data of odd length by its positive count,
// data of even length by a count of 0, up to its first zero byte.
struct Counted {
    explicit Counted(std::string_view data)
        : by_zero(data.size() % 2 == 0),
          selected(by_zero ? measured(data) : data),
          count(by_zero ? 0 : static_cast<std::int32_t>(data.size())),
          bytes(selected, by_zero) {}
    bool by_zero;
    std::string_view selected;
    std::int32_t count;
    GuardedBytes bytes;
};

Outcome call(int which, std::string_view table_bytes, std::string_view data, std::int32_t knob) {
    GuardedBytes table(measured(table_bytes));
    Outcome o;
    switch (which) {
        case 0: {
            Counted buf(data);
            char *p = buf.bytes.data();
            o.result = fnTalvineXLT(table.data(), &p, buf.count, knob);
            o.bytes = buf.bytes.view();
            break;
        }
        case 1: {
            Counted source(data);
            GuardedOutput out(encoded_size(source.selected.size(), knob));
            o.result = fnEncoderB64(nullptr, source.bytes.data(), source.count, out.pointer(), &o.stored, knob);
            o.bytes = out.view();
            break;
        }
        default: {  // the decoders: a buffer of L bytes always suffices
            GuardedBytes source(measured(data));
            GuardedOutput out(measured(data).size());
            const auto decoder = which == 2 ? fnDecoderB64 : fnDecoderQP;
            o.result = decoder(table.data(), source.data(), out.pointer(), &o.stored);
            o.bytes = out.view();
            break;
        }
    }
    return o;
}

void check_round_trip(std::string_view data, const Outcome &encoded) {
    const std::string text(encoded.bytes, 0, static_cast<std::size_t>(encoded.stored));
    std::string out(text.size() + 1, '\xCC');
    char *p = out.data();
    std::int32_t count = -1;
    fnDecoderB64("", text.c_str(), &p, &count);
    if (std::string_view(out.data(), static_cast<std::size_t>(count)) != data) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *raw, std::size_t size) {
    if (size < 4) return 0;
    const std::string_view input(reinterpret_cast<const char *>(raw), size);
    const int which = raw[0] % 4;
    // Line lengths from -128 to 127 and a few far beyond reach every
    // branch; so do directions.
    const auto knob = static_cast<std::int32_t>(static_cast<std::int8_t>(raw[1])) * (raw[2] % 4 == 0 ? 1 : 1 + raw[2]);
    const std::size_t table_len = std::min<std::size_t>(raw[3], size - 4);
    const std::string_view table = input.substr(4, table_len);
    const std::string_view data = input.substr(4 + table_len);

    const talvine::Backend &before = talvine::backend();
    Outcome first;
    bool have_first = false;
    for (const talvine::Backend *b : talvine::all_backends()) {
        if (!talvine::runs_here(*b)) continue;
        talvine::use_backend(*b);
        const Outcome o = call(which, table, data, knob);
        if (!have_first) {
            first = o;
            have_first = true;
        } else if (!(o == first)) {
            std::abort();  // two back-ends disagree
        }
    }
    talvine::use_backend(before);
    if (which == 1) check_round_trip(Counted(data).selected, first);
    return 0;
}
