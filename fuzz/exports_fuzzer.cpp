// Fuzzes the five exports against the bit-serial reference model, on every
// back-end that this CPU runs.  Sources and tables end right before a guard
// page and are read-only; every output buffer holds exactly the bytes that
// the call may store (ceil(8n/6) and its LFs for the encoder, ceil(6s/8) for
// s Base64 symbols, the exact count for quoted-printable), flush against a
// guard page after canary bytes, and starts as the complement of what the
// model writes, so that a byte left unwritten shows as well as a byte
// written wrongly.  The pages of a translated buffer that hold no byte
// matching a pair are read-only: such bytes must never be stored.  The
// decoders also run in place, and the encoder's text is decoded back.
//
// Input layout (FuzzedDataProvider): the parameters are taken from the end
// of the input, then the table's bytes and the data from its front, so a
// mutation of the data leaves the parameters alone.  make_corpus.py writes
// its seeds in this layout; keep the two in step.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "cases/bounds.h"
#include "cases/check.h"
#include "platform/backend.h"
#include "reference/base64.h"
#include "reference/qp.h"
#include "reference/xlt.h"
#include "support/guarded_buffer.h"
#include "talvine.h"

namespace {

namespace ref = talvine::reference;
using talvine::Backend;
using talvine::cases::kCanary;
using talvine::cases::show;
using talvine::cases::detail::encoded_size;

constexpr std::size_t kMaxData = 64 * 1024;
constexpr std::size_t kMaxTable = 1024;
constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();

enum Op : std::uint8_t { kXlt, kEncode, kDecodeB64, kDecodeQp };
constexpr const char *kOpNames[] = {"fnTalvineXLT", "fnEncoderB64", "fnDecoderB64", "fnDecoderQP"};

// How a call's count is chosen: 0 (up to the first zero byte), exactly the
// data's length, any negative value, or, for the encoder, any value whose
// text would not fit a 32-bit count (refused before a byte is read).
enum CountKind : std::uint8_t { kMeasured, kExact, kNegative, kTooLong };

// What the fuzzer chose, for the report of a finding.
struct Params {
    Op op;
    bool in_place;
    CountKind count_kind;
    std::int32_t count;
    std::int32_t knob;  // line length or direction
    std::string table;
    std::string data;
};
const Params *g_params = nullptr;

[[noreturn]] void finding(const Backend &b, const std::string &what) {
    const Params &p = *g_params;
    std::fprintf(stderr, "\n%s on back-end %s, count %d, %s %d%s, table %s (%zu bytes), data of %zu bytes: %s\n",
                 kOpNames[p.op], b.name, p.count, p.op == kXlt ? "direction" : "line length", p.knob,
                 p.in_place ? ", in place" : "", show(p.table.substr(0, 64)).c_str(), p.table.size(), p.data.size(),
                 what.c_str());
    if (p.data.size() <= 256) std::fprintf(stderr, "data %s\n", show(p.data).c_str());
    std::abort();
}

// Bytes placed flush against a guard page, after kLead canary bytes; one
// mapping serves every call.
class Arena {
public:
    explicit Arena(std::size_t capacity) : buf_(capacity + kLead) {}

    char *place(std::string_view bytes) {
        if (read_only_) protect(page_of(buf_.data()), end(), PROT_READ | PROT_WRITE);
        read_only_ = false;
        start_ = end() - bytes.size();
        size_ = bytes.size();
        std::memset(start_ - kLead, kCanary, kLead);
        if (!bytes.empty()) std::memcpy(start_, bytes.data(), bytes.size());
        return start_;
    }

    // Until the next placement, the pages that hold [from, to) are read-only.
    void read_only(const char *from, const char *to) {
        protect(page_of(from), to, PROT_READ);
        read_only_ = true;
    }
    void read_only() { read_only(start_ - kLead, end()); }

    std::string_view placed() const { return {start_, size_}; }
    bool lead_intact() const {
        return std::string_view(start_ - kLead, kLead).find_first_not_of(kCanary) == std::string_view::npos;
    }
    char *end() { return reinterpret_cast<char *>(buf_.data() + buf_.size()); }

    static std::size_t page() {
        static const auto size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        return size;
    }
    static char *page_of(const void *p) {
        const auto at = reinterpret_cast<std::uintptr_t>(p);
        return reinterpret_cast<char *>(at - at % page());
    }

private:
    static constexpr std::size_t kLead = 64;
    static void protect(char *from, const char *to, int access) {
        if (to > from && mprotect(from, static_cast<std::size_t>(to - from), access) != 0) std::abort();
    }

    talvine::support::GuardedBuffer buf_;
    char *start_ = nullptr;
    std::size_t size_ = 0;
    bool read_only_ = false;
};

// The longest output: 64 KiB encoded with an LF after every symbol.
Arena g_table(kMaxTable + 1);
Arena g_source(2 * encoded_size(kMaxData, 1));
Arena g_output(2 * encoded_size(kMaxData, 1));

std::string without_zeros(std::string bytes) {
    bytes.erase(std::remove(bytes.begin(), bytes.end(), '\0'), bytes.end());
    return bytes;
}

std::string terminated(std::string_view bytes) { return std::string(bytes) + '\0'; }

std::string complement(std::string_view bytes) {
    std::string s(bytes);
    for (char &c : s) c = static_cast<char>(~c);
    return s;
}

// Checks one call's buffer, canary, stored count, result and the host's
// pointer variable against the model's.
void expect(const Backend &b, const Arena &out, std::string_view want, std::int32_t stored, std::int32_t want_stored,
            std::int32_t result, std::int32_t want_result, bool pointer_kept) {
    const std::string_view got = out.placed();
    if (!pointer_kept) finding(b, "changed the host's pointer variable");
    if (!out.lead_intact()) finding(b, "wrote before the output");
    if (got != want) {
        std::size_t at = 0;
        while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
        finding(b, "byte " + std::to_string(at) + " of " + std::to_string(want.size()) + " is " +
                       show(got.substr(at, 16)) + ", the model's " + show(want.substr(at, 16)));
    }
    if (stored != want_stored)
        finding(b, "stored " + std::to_string(stored) + ", the model " + std::to_string(want_stored));
    if (result != want_result)
        finding(b, "returned " + std::to_string(result) + ", the model " + std::to_string(want_result));
}

template <typename Run>
void on_every_backend(Run run) {
    const Backend &before = talvine::backend();
    for (const Backend *b : talvine::all_backends()) {
        if (!talvine::runs_here(*b)) continue;
        talvine::use_backend(*b);
        run(*b);
    }
    talvine::use_backend(before);
}

// The bytes that a pair of the table matches in the given direction: the
// first of each pair forward, the second in reverse.
std::array<bool, 256> pair_keys(std::string_view table, bool forward) {
    std::array<bool, 256> keys{};
    for (std::size_t pair = 0; pair < table.size() / 2; ++pair)
        keys[static_cast<std::uint8_t>(table[2 * pair + (forward ? 0 : 1)])] = true;
    return keys;
}

void fuzz_xlt(const Params &p) {
    const std::array<bool, 256> keys = pair_keys(p.table, p.knob == 1);
    const std::string initial = p.count_kind == kNegative ? std::string()
                                : p.count == 0            ? terminated(without_zeros(p.data))
                                                          : p.data;
    std::string want = initial;
    const std::int32_t want_result = ref::xlt(p.table, want, p.count, p.knob);
    on_every_backend([&](const Backend &b) {
        char *const table = g_table.place(terminated(p.table));
        g_table.read_only();
        char *const buf = g_output.place(initial);
        for (char *page = Arena::page_of(buf); page < g_output.end(); page += Arena::page()) {
            const std::string_view held(std::max(page, buf), std::min(page + Arena::page(), g_output.end()));
            if (std::none_of(held.begin(), held.end(), [&](char c) { return keys[static_cast<std::uint8_t>(c)]; }))
                g_output.read_only(page, page + Arena::page());
        }
        char *ptr = buf;
        const std::int32_t r = fnTalvineXLT(table, &ptr, p.count, p.knob);
        expect(b, g_output, want, 0, 0, r, want_result, ptr == buf);
    });
}

void fuzz_encode(const Params &p) {
    const bool reads = p.count_kind == kMeasured || p.count_kind == kExact;
    const std::string source = !reads ? std::string() : p.count == 0 ? terminated(without_zeros(p.data)) : p.data;
    ref::Output want;
    if (p.count_kind == kTooLong) want.result = -1;  // nothing is read, written or stored
    else want = ref::encode(source, p.count, p.knob);

    on_every_backend([&](const Backend &b) {
        char *const src = g_source.place(source);
        g_source.read_only();
        char *const out = g_output.place(complement(want.written));
        char *ptr = out;
        std::int32_t stored = -7;
        const std::int32_t r = fnEncoderB64(nullptr, src, p.count, &ptr, &stored, p.knob);
        expect(b, g_output, want.written, stored, want.stored, r, want.result, ptr == out);
    });
    if (!reads) return;

    // The text decodes back to the input; the zero bits that fill its last
    // symbol make one more, incomplete byte when n is not a multiple of 3.
    const std::size_t n = p.count == 0 ? source.size() - 1 : static_cast<std::size_t>(p.count);
    const std::string decoded = source.substr(0, n) + (n % 3 != 0 ? std::string(1, '\0') : std::string());
    on_every_backend([&](const Backend &b) {
        char *const text = g_source.place(terminated(want.written));
        g_source.read_only();
        char *const out = g_output.place(complement(decoded));
        char *ptr = out;
        std::int32_t stored = -7;
        const std::int32_t r = fnDecoderB64("", text, &ptr, &stored);
        expect(b, g_output, decoded, stored, static_cast<std::int32_t>(n), r, 0, ptr == out);
    });
}

void fuzz_decode(const Params &p) {
    const auto decoder = p.op == kDecodeB64 ? fnDecoderB64 : fnDecoderQP;
    const std::string text = without_zeros(p.data);
    const ref::Output model = p.op == kDecodeB64 ? ref::decode_b64(p.table, text) : ref::decode_qp(p.table, text);
    // In place, the text's bytes after the output keep their values.
    const std::string want =
        p.in_place ? model.written + text.substr(model.written.size()) + '\0' : model.written;

    on_every_backend([&](const Backend &b) {
        char *const table = g_table.place(terminated(p.table));
        g_table.read_only();
        char *const out = g_output.place(p.in_place ? terminated(text) : complement(want));
        const char *source = out;
        if (!p.in_place) {
            source = g_source.place(terminated(text));
            g_source.read_only();
        }
        char *ptr = out;
        std::int32_t stored = -7;
        const std::int32_t r = decoder(table, source, &ptr, &stored);
        expect(b, g_output, want, stored, model.stored, r, model.result, ptr == out);
    });
}

// The smallest count whose text at this line length would not fit 32 bits.
std::int32_t first_too_long(std::int32_t line_len) {
    std::int64_t lo = 1;
    std::int64_t hi = kMaxInt;  // 8 * (2^31 - 1) / 6 symbols never fit
    while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (encoded_size(static_cast<std::size_t>(mid), line_len) > static_cast<std::size_t>(kMaxInt)) hi = mid;
        else lo = mid + 1;
    }
    return static_cast<std::int32_t>(lo);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *raw, std::size_t size) {
    FuzzedDataProvider fdp(raw, size);
    Params p;
    p.op = static_cast<Op>(fdp.ConsumeIntegralInRange<std::uint8_t>(kXlt, kDecodeQp));
    p.in_place = fdp.ConsumeBool();
    p.count_kind = static_cast<CountKind>(fdp.ConsumeIntegralInRange<std::uint8_t>(kMeasured, kTooLong));
    const auto count = fdp.ConsumeIntegral<std::int32_t>();
    // Narrow knobs are the line lengths -2 to 200 and the forward direction;
    // wide ones are any 32-bit value.
    const bool wide = fdp.ConsumeBool();
    const auto knob = fdp.ConsumeIntegral<std::int32_t>();
    const auto table_len = fdp.ConsumeIntegralInRange<std::size_t>(0, kMaxTable);
    p.table = without_zeros(fdp.ConsumeBytesAsString(table_len));
    p.data = fdp.ConsumeBytesAsString(std::min(fdp.remaining_bytes(), kMaxData));

    if (wide) p.knob = knob;
    else if (p.op == kXlt) p.knob = 1;
    else p.knob = static_cast<std::int32_t>((static_cast<std::int64_t>(knob) % 203 + 203) % 203) - 2;

    if (p.count_kind == kTooLong && p.op != kEncode) p.count_kind = kExact;
    if (p.count_kind == kExact && p.data.empty()) p.count_kind = kMeasured;
    switch (p.count_kind) {
        case kMeasured: p.count = 0; break;
        case kExact: p.count = static_cast<std::int32_t>(p.data.size()); break;
        case kNegative: p.count = count < 0 ? count : -1 - count; break;
        case kTooLong: {
            const std::int32_t first = first_too_long(p.knob);
            p.count = first + static_cast<std::int32_t>(static_cast<std::uint32_t>(count) %
                                                        (static_cast<std::uint32_t>(kMaxInt - first) + 1));
            break;
        }
    }

    g_params = &p;
    switch (p.op) {
        case kXlt: fuzz_xlt(p); break;
        case kEncode: fuzz_encode(p); break;
        default: fuzz_decode(p); break;
    }
    return 0;
}
