// Fuzzes the five exports: every back-end that this CPU runs gets the same
// call, with its source flush against a guard page and an output buffer of
// exactly the documented bound, and all must agree byte for byte.  Encoded
// text must decode back to its input.
//
// Input layout: byte 0 picks the export, bytes 1 and 2 a line length or a
// direction, byte 3 the length of a recode table that follows; the rest is
// the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "frame/backend.h"
#include "support/guarded_buffer.h"
#include "talvine.h"

namespace {

using talvine::support::GuardedBuffer;

struct Outcome {
    std::string bytes;  // the whole output buffer after the call
    std::int32_t stored = 0;
    std::int32_t result = 0;
    bool operator==(const Outcome &) const = default;
};

// Bytes flush against a guard page; `terminated` adds the zero that a
// measured string needs as its last usable byte.
struct Guarded {
    Guarded(std::string_view bytes, bool terminated) : buf(bytes.size() + terminated) {
        if (!bytes.empty()) std::memcpy(buf.data(), bytes.data(), bytes.size());
        if (terminated) buf.data()[bytes.size()] = 0;
        pointer = reinterpret_cast<char *>(buf.data());
    }
    GuardedBuffer buf;
    char *pointer;
};

// Where no zero byte may appear (measured strings), one ends the string.
std::string_view up_to_zero(std::string_view s) { return s.substr(0, s.find('\0')); }

// The data as a count selects it: data of odd length by its positive count,
// data of even length by a count of 0, up to its first zero byte.
struct Counted {
    explicit Counted(std::string_view data)
        : measured(data.size() % 2 == 0),
          selected(measured ? up_to_zero(data) : data),
          count(measured ? 0 : static_cast<std::int32_t>(data.size())),
          bytes(selected, measured) {}
    bool measured;
    std::string_view selected;
    std::int32_t count;
    Guarded bytes;
};

std::size_t encoded_size(std::size_t n, std::int32_t line_len) {
    return (8 * n + 5) / 6 + (line_len > 0 ? 8 * n / 6 / static_cast<std::size_t>(line_len) : 0);
}

Outcome call(int which, std::string_view table_bytes, std::string_view data, std::int32_t knob) {
    Guarded table(up_to_zero(table_bytes), true);
    Outcome o;
    switch (which) {
        case 0: {
            Counted buf(data);
            o.result = fnTalvineXLT(table.pointer, &buf.bytes.pointer, buf.count, knob);
            o.bytes.assign(buf.bytes.pointer, buf.bytes.buf.size());
            break;
        }
        case 1: {
            Counted source(data);
            Guarded out(std::string(encoded_size(source.selected.size(), knob), '\xCC'), false);
            o.result = fnEncoderB64(nullptr, source.bytes.pointer, source.count, &out.pointer, &o.stored, knob);
            o.bytes.assign(out.pointer, out.buf.size());
            break;
        }
        default: {  // the decoders: a buffer of L bytes always suffices
            const std::string_view text = up_to_zero(data);
            Guarded source(text, true);
            Guarded out(std::string(text.size(), '\xCC'), false);
            const auto decoder = which == 2 ? fnDecoderB64 : fnDecoderQP;
            o.result = decoder(table.pointer, source.pointer, &out.pointer, &o.stored);
            o.bytes.assign(out.pointer, out.buf.size());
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
    // Line lengths from -128 to 127 reach every branch; so do directions.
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
