// Every back-end's kernels against the portable ones or the reference
// model: the same bytes and counts, progress in whole groups or steps, and
// nothing read or written outside the ranges given.  Sources end flush
// against a guard page and outputs are followed by canary bytes up to a
// guard page, so a read or a write past the end shows at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base64/alphabet.h"
#include "base64/codec.h"
#include "base64/kernels.h"
#include "platform/cpu_features.h"
#include "platform/text.h"
#include "qp/kernels.h"
#include "reference/base64.h"
#include "reference/qp.h"
#include "support/backends.h"
#include "support/guarded_buffer.h"
#include "translate/pair_map.h"
#include "talvine.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace talvine {
namespace {

using Bytes = std::vector<std::uint8_t>;
using support::GuardedBuffer;

constexpr std::uint8_t kCanary = 0xCC;
// The widest block of any back-end.  Every kernel leaves less than this to
// the scalar code, except before a byte that stops it, so a kernel that
// gave up early (or did nothing) fails.
constexpr std::size_t kWidestBlock = 32;
constexpr std::size_t kTextLength = 3 * kWidestBlock;

bool is_simd(const Backend &be) { return be.needs != 0; }

// Every length up to 100, then random ones of up to a few KiB.
std::vector<std::size_t> lengths(std::mt19937 &rng) {
    std::vector<std::size_t> all(101);
    for (std::size_t n = 0; n < all.size(); ++n) all[n] = n;
    std::uniform_int_distribution<std::size_t> pick(101, 5000);
    for (int k = 0; k < 40; ++k) all.push_back(pick(rng));
    return all;
}

Bytes random_bytes(std::mt19937 &rng, std::size_t n) {
    Bytes b(n);
    for (auto &x : b) x = static_cast<std::uint8_t>(rng());
    return b;
}

Bytes random_symbols(std::mt19937 &rng, std::size_t n) {
    Bytes b(n);
    for (auto &x : b) x = static_cast<std::uint8_t>(base64::kAlphabet[rng() % 64]);
    return b;
}

// The bytes placed flush against a guard page.  The bytes before them in
// their page are symbols, so that a kernel that read before the start and
// used what it found there would decode them.
class Source {
public:
    explicit Source(const Bytes &bytes) : buf_(bytes.size()) {
        std::fill(buf_.page_start(), buf_.data(), std::uint8_t{'A'});
        std::copy(bytes.begin(), bytes.end(), buf_.data());
    }
    const std::uint8_t *data() { return buf_.data(); }

private:
    GuardedBuffer buf_;
};

// Room for `size` bytes and `slack` more, all canaries, ending at a guard
// page; the slack also shifts where the output starts.  The bytes before
// the start in its page are canaries too.
class Output {
public:
    Output(std::size_t size, std::size_t slack) : buf_(size + slack) {
        std::fill(buf_.page_start(), buf_.data() + buf_.size(), kCanary);
    }
    std::uint8_t *data() { return buf_.data(); }
    Bytes written(std::size_t n) { return Bytes(buf_.data(), buf_.data() + n); }
    // Whether no byte before the start or from byte n on was written.
    bool untouched_from(std::size_t n) {
        const auto canary = [](std::uint8_t b) { return b == kCanary; };
        return std::all_of(buf_.page_start(), buf_.data(), canary) &&
               std::all_of(buf_.data() + n, buf_.data() + buf_.size(), canary);
    }

private:
    GuardedBuffer buf_;
};

// The symbols of whole groups, from the scalar kernel.
Bytes scalar_encode(const std::uint8_t *src, std::size_t n) {
    EXPECT_EQ(n % 3, 0u);
    Bytes out(n / 3 * 4);
    base64::encode_text_scalar(src, n, out.data());
    return out;
}

// Runs the back-end's text kernel on `input` and checks what it wrote: the
// text expected, and not a byte outside it.
void check_encode(const Backend &be, const Bytes &input, const Bytes &text, std::size_t slack) {
    const std::size_t n = input.size();
    SCOPED_TRACE("length " + std::to_string(n) + ", slack " + std::to_string(slack));
    Source src(input);
    Output out(text.size(), slack);
    base64::kernels_for(be).encode_text(src.data(), n, out.data());
    EXPECT_EQ(out.written(text.size()), text);
    EXPECT_TRUE(out.untouched_from(text.size()));
}

TEST(Kernels, EncodeMatchesTheModel) {
    support::for_each_backend([] {
        std::mt19937 rng(1);
        for (std::size_t n : lengths(rng)) {
            const Bytes input = random_bytes(rng, n);
            const std::string model =
                reference::encode({reinterpret_cast<const char *>(input.data()), n}, static_cast<std::int32_t>(n), 0)
                    .written;
            const Bytes text(model.begin(), model.end());
            for (std::size_t slack = 0; slack < (n <= 100 ? 32u : 1u); ++slack) check_encode(backend(), input, text, slack);
        }
    });
}

// Texts of more than 16 MiB are stored past the caches, from the first
// register boundary of the output on where it is 4-aligned: every skew of
// the output, and outputs that cannot be aligned.
TEST(Kernels, EncodeMatchesScalarPastTheCaches) {
    support::for_each_backend([] {
        if (!is_simd(backend())) return;
        std::mt19937 rng(2);
        const Bytes input = random_bytes(rng, (12u << 20) + 44);
        Bytes text(base64::symbol_counts_of<std::size_t>(input.size()).all);
        base64::encode_text_scalar(input.data(), input.size(), text.data());
        for (std::size_t slack : {0, 1, 2, 3, 4, 8, 12, 16, 20, 24, 28}) check_encode(backend(), input, text, slack);
    });
}

// The text that the line kernel writes for the first `done` bytes: their
// symbols with an LF after every `width` of them but the last ones.
Bytes scalar_lines(const std::uint8_t *src, std::size_t done, std::size_t width) {
    const Bytes symbols = scalar_encode(src, done);
    Bytes text;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        if (i != 0 && i % width == 0) text.push_back('\n');
        text.push_back(symbols[i]);
    }
    return text;
}

// Runs the back-end's line kernel on input[0, n), placed at the end of
// `in`, and checks what it did; the output, all canaries before the call,
// ends at the end of `out` where the text of all n / 3 groups would.
void check_encode_lines(const Backend &be, const Bytes &input, std::size_t n, std::size_t width, GuardedBuffer &in,
                        GuardedBuffer &out) {
    std::uint8_t *src = in.data() + in.size() - n;
    std::copy_n(input.begin(), n, src);
    const std::size_t symbols = n / 3 * 4;
    std::uint8_t *dst = out.data() + out.size() - (symbols == 0 ? 0 : symbols + (symbols - 1) / width);
    std::fill_n(out.data(), out.size(), kCanary);
    const std::size_t done = base64::kernels_for(be).encode_lines(src, n, dst, width);
    ASSERT_LE(done, n);
    ASSERT_EQ(done % 3, 0u);
    const Bytes want = scalar_lines(src, done, width);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), dst));
    const auto canary = [](std::uint8_t b) { return b == kCanary; };
    EXPECT_TRUE(std::all_of(out.data(), dst, canary));
    EXPECT_TRUE(std::all_of(dst + want.size(), out.data() + out.size(), canary));
    // The scalar kernel takes every width of whole groups to the last
    // whole group; the SIMD ones every width of a register or more, the
    // last line as far as its whole blocks go.
    if (be.id == BackendId::kScalar) {
        if (width % 4 == 0) {
            EXPECT_LT(n - done, 3u);
        }
    } else if (width >= kWidestBlock) {
        EXPECT_LT(n - done, width + kWidestBlock);
    }
}

// Every width up to 300, at every length from each line's end to 40 bytes
// past it, for the first lines: the line loops' bounds and the lines that
// go in pairs, in every shape of their blocks.
TEST(Kernels, EncodeLinesMatchesScalar) {
    support::for_each_backend([] {
        constexpr std::size_t kMaxWidth = 300;
        constexpr std::size_t kLines = 5;
        constexpr std::size_t kPast = 40;
        std::mt19937 rng(5);
        const Bytes input = random_bytes(rng, kLines * kMaxWidth + kPast);
        GuardedBuffer in(input.size());
        GuardedBuffer out(input.size() / 3 * 4 * 2);
        for (std::size_t width = 1; width <= kMaxWidth; ++width) {
            for (std::size_t lines = 0; lines <= kLines; ++lines) {
                for (std::size_t past = 0; past <= kPast; ++past) {
                    const std::size_t n = lines * (width * 3 / 4) + past;
                    SCOPED_TRACE("width " + std::to_string(width) + ", length " + std::to_string(n));
                    check_encode_lines(backend(), input, n, width, in, out);
                    if (testing::Test::HasFailure()) return;
                }
            }
        }
    });
}

// The text with its terminating zero and `after` symbols more, whose last
// byte stands flush against a guard page: with none, the zero does; with
// some, a kernel finds readable bytes past the zero, which must not count.
Source terminated(Bytes text, std::size_t after = 0) {
    text.push_back(0);
    text.insert(text.end(), after, std::uint8_t{'A'});
    return Source(text);
}

// What a decode kernel must write for a text: the bytes, the last of them
// the incomplete one when bits are left over, and how many of them count.
struct Decoded {
    Bytes bytes;
    std::size_t count;
};

// Decoded by the reference model.
Decoded model_decode(const Bytes &text) {
    const reference::Output out =
        reference::decode_b64("", std::string_view(reinterpret_cast<const char *>(text.data()), text.size()));
    return {Bytes(out.written.begin(), out.written.end()), static_cast<std::size_t>(out.stored)};
}

// Runs the back-end's decode kernel on `text`, into a separate buffer and in
// place at a few distances, and checks that it wrote `expected` and no
// byte outside it.
void check_decode(const Backend &be, const Bytes &text, const Decoded &expected, std::size_t slack) {
    const std::size_t size = expected.bytes.size();
    // Symbols past the zero let a kernel take the paths of texts that end
    // before their pages do.
    for (std::size_t after : {0, 256}) {
        SCOPED_TRACE(std::to_string(after) + " symbols after the zero byte");
        Source src = terminated(text, after);
        Output out(size, slack);
        ASSERT_EQ(base64::kernels_for(be).decode_text(src.data(), out.data()), expected.count);
        EXPECT_EQ(out.written(size), expected.bytes);
        EXPECT_TRUE(out.untouched_from(size));
    }

    // In place: the output starts `lead` bytes before the text, in one buffer.
    for (std::size_t lead : {0, 1, 4, 13}) {
        SCOPED_TRACE("in place, output " + std::to_string(lead) + " bytes before the text");
        Bytes buf(lead, kCanary);
        buf.insert(buf.end(), text.begin(), text.end());
        buf.push_back(0);
        const Bytes before = buf;
        ASSERT_EQ(base64::kernels_for(be).decode_text(buf.data() + lead, buf.data()), expected.count);
        EXPECT_TRUE(std::equal(expected.bytes.begin(), expected.bytes.end(), buf.begin()));
        EXPECT_TRUE(std::equal(buf.begin() + size, buf.end(), before.begin() + size));
    }
}

TEST(Kernels, DecodeMatchesTheModel) {
    support::for_each_backend([] {
        std::mt19937 rng(2);
        for (std::size_t n : lengths(rng)) {
            SCOPED_TRACE("length " + std::to_string(n));
            const Bytes text = random_symbols(rng, n);
            const Decoded expected = model_decode(text);
            for (std::size_t slack = 0; slack < (n <= 100 ? 32u : 1u); ++slack)
                check_decode(backend(), text, expected, slack);
        }
    });
}

// Texts that run on past 4 MiB are stored past the caches from there on
// where the output is aligned: outputs aligned and not, and a byte that is
// no symbol among the bytes streamed.  The bit-serial model takes seconds
// for such a text, so the portable kernel gives the bytes instead.
TEST(Kernels, DecodeMatchesScalarPastTheCaches) {
    const auto scalar_decode = [](const Bytes &text) {
        const auto symbols = static_cast<std::size_t>(std::count_if(text.begin(), text.end(), base64::is_symbol));
        Bytes terminated_text = text;
        terminated_text.push_back(0);
        Bytes out(symbols / 4 * 3 + 3);
        const std::size_t count = base64::decode_text_scalar(terminated_text.data(), out.data());
        out.resize(count + (symbols % 4 != 0));
        return Decoded{out, count};
    };
    support::for_each_backend([&] {
        if (!is_simd(backend())) return;
        std::mt19937 rng(9);
        Bytes text = random_symbols(rng, (4u << 20) + 256);
        const Decoded expected = scalar_decode(text);
        for (std::size_t slack : {0, 8, 32}) check_decode(backend(), text, expected, slack);
        text[(4u << 20) + 100] = '\n';
        check_decode(backend(), text, scalar_decode(text), 0);
    });
}

// Every byte value at every position of the first runs.
TEST(Kernels, DecodeSkipsNonSymbolsAndStopsAtTheZeroByte) {
    support::for_each_backend([] {
        std::mt19937 rng(3);
        const Bytes clean = random_symbols(rng, 2 * 64 + 16);
        for (int byte = 0; byte < 256; ++byte) {
            for (std::size_t at = 0; at < 2 * 64; ++at) {
                SCOPED_TRACE("byte " + std::to_string(byte) + " at " + std::to_string(at));
                Bytes text = clean;
                text[at] = static_cast<std::uint8_t>(byte);
                if (byte == 0) text.resize(at);
                check_decode(backend(), text, model_decode(text), 0);
                if (testing::Test::HasFailure()) return;
            }
        }
    });
}

// Non-symbols at random places in long texts, alone or in runs.
TEST(Kernels, DecodeRandomTextsWithNonSymbols) {
    support::for_each_backend([] {
        std::mt19937 rng(4);
        for (std::size_t n : lengths(rng)) {
            SCOPED_TRACE("length " + std::to_string(n));
            Bytes text = random_symbols(rng, n);
            const std::size_t strays = 1 + rng() % 40;
            for (std::size_t k = 0; n > 0 && k < strays; ++k)
                text[rng() % n] = static_cast<std::uint8_t>("\n=\r \x80\xFF"[rng() % 6]);
            check_decode(backend(), text, model_decode(text), 0);
        }
    });
}

// Lines of whole groups, ended by LF or CR LF, and blank lines among them:
// every kernel reads them to the end.  Among the widths, lines that AVX2
// takes two at a time (40, 76, 100), and of those, lines whose last whole
// register's bytes are stored exactly (40, 100); an odd count of lines and
// an even one, so that the text ends with a pair or with a line of its own.
TEST(Kernels, DecodeReadsLinesOfWholeGroupsToTheEnd) {
    support::for_each_backend([] {
        std::mt19937 rng(7);
        for (std::size_t width : {4u, 16u, 28u, 40u, 64u, 76u, 100u}) {
            for (const auto &[end, lines] : {std::pair{"\n", 19}, {"\r\n", 20}, {"\n\n", 19}, {"\n", 20}}) {
                SCOPED_TRACE("lines of " + std::to_string(width) + " symbols");
                Bytes text;
                for (int line = 0; line < lines; ++line) {
                    const Bytes symbols = random_symbols(rng, width);
                    text.insert(text.end(), symbols.begin(), symbols.end());
                    text.insert(text.end(), end, end + std::strlen(end));
                }
                check_decode(backend(), text, model_decode(text), 0);
            }
        }
    });
}

// Lines of 76 symbols, with one byte of the first lines changed to each
// kind of byte in turn: the end, a line break too early, another byte that
// is no symbol, a symbol where the break stands.  The SIMD kernels learn the
// shape of the lines and must leave it wherever the text differs.
TEST(Kernels, DecodeLinesWithOneByteChanged) {
    support::for_each_backend([] {
        if (!is_simd(backend())) return;
        std::mt19937 rng(8);
        Bytes lines;
        for (int line = 0; line < 8; ++line) {
            const Bytes symbols = random_symbols(rng, 76);
            lines.insert(lines.end(), symbols.begin(), symbols.end());
            lines.push_back('\n');
        }
        for (const std::uint8_t byte : std::to_array<std::uint8_t>({0x00, 0x0A, 0x0D, 0x3D, 0x41, 0x80})) {
            for (std::size_t at = 0; at < 3 * 77; ++at) {
                SCOPED_TRACE("byte " + std::to_string(byte) + " at " + std::to_string(at));
                Bytes text = lines;
                text[at] = byte;
                if (byte == 0) text.resize(at);
                check_decode(backend(), text, model_decode(text), 0);
                if (testing::Test::HasFailure()) return;
            }
        }
    });
}

// A quoted-printable text of n bytes made of what the decoder tells apart:
// escapes in both cases, soft line breaks, malformed "="s and runs of them,
// CR LF, plain bytes.
Bytes qp_text(std::mt19937 &rng, std::size_t n) {
    static constexpr std::string_view kTokens[] = {"=C1", "=e0", "=3D", "=\n", "=",  "==", "=G", "=4",
                                                   "ab",  "x",   " ",   "\n",  "\xC1", "=\r\n", "=0F"};
    std::string s;
    while (s.size() < n) s += kTokens[rng() % std::size(kTokens)];
    s.resize(n);
    return Bytes(s.begin(), s.end());
}

// Runs the back-end's quoted-printable kernel on `text`, into a separate
// buffer and in place at a few distances, and checks it against the
// reference model's steps: it stops where a step begins, having written what
// the steps before give, with scratch in no more than qp::kScratch bytes
// after them, and it leaves less than two of its blocks.  The text ends at a
// guard page, so a read past it faults; in place, no byte past the scratch
// changes, the text not yet read included.
void check_qp_decode(const Backend &be, const Bytes &text, std::size_t slack) {
    const std::size_t n = text.size();
    Source src(text);
    Output out(n, slack);
    const qp::Progress done = qp::kernels_for(be).decode_blocks(src.data(), n, out.data());
    const std::string_view view(reinterpret_cast<const char *>(text.data()), n);
    Bytes expected;
    std::size_t j = 0;
    while (j < done.read) {
        const reference::QpStep step = reference::qp_step(view, j);
        if (step.writes) expected.push_back(static_cast<std::uint8_t>(step.byte));
        j += step.consumed;
    }
    ASSERT_EQ(j, done.read) << "stopped inside a step";
    ASSERT_EQ(done.written, expected.size());
    EXPECT_EQ(out.written(done.written), expected);
    const std::size_t scratch_end = std::min(done.written + qp::kScratch, n + slack);
    EXPECT_TRUE(out.untouched_from(scratch_end));
    if (is_simd(be)) {
        EXPECT_LT(n - done.read, 2 * kWidestBlock);
    } else {
        EXPECT_EQ(done.read, 0u);
    }

    for (std::size_t lead : {0, 1, 4, 13}) {
        SCOPED_TRACE("in place, output " + std::to_string(lead) + " bytes before the text");
        Bytes buf(lead, kCanary);
        buf.insert(buf.end(), text.begin(), text.end());
        const Bytes before = buf;
        const qp::Progress again = qp::kernels_for(be).decode_blocks(buf.data() + lead, n, buf.data());
        ASSERT_EQ(again.read, done.read);
        ASSERT_EQ(again.written, done.written);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buf.begin()));
        const std::size_t kept_from = std::min(done.written + qp::kScratch, buf.size());
        EXPECT_TRUE(std::equal(buf.begin() + kept_from, buf.end(), before.begin() + kept_from));
    }
}

TEST(Kernels, QuotedPrintableDecodeMatchesTheReference) {
    support::for_each_backend([] {
        std::mt19937 rng(8);
        for (std::size_t n : lengths(rng)) {
            SCOPED_TRACE("length " + std::to_string(n));
            const Bytes text = qp_text(rng, n);
            for (std::size_t slack = 0; slack < (n <= 100 ? 9u : 1u); ++slack) check_qp_decode(backend(), text, slack);
        }
    });
}

// Backgrounds of plain bytes and of escapes, with every byte value and every
// step the decoder knows placed at every position of the first blocks, so
// that each stands at every place in a block, at block edges included.
TEST(Kernels, QuotedPrintableDecodeOfEveryByteAndStepAtEveryPosition) {
    const std::string plain(kTextLength, 'q');
    std::string escapes;
    while (escapes.size() < kTextLength) escapes += "=c1";
    escapes.resize(kTextLength);
    std::vector<std::string> placed;
    for (int byte = 1; byte < 256; ++byte) placed.emplace_back(1, static_cast<char>(byte));
    for (const char *step : {"=C1", "=\n", "==", "===3D", "=\n=41", "=4=", "=\r\n", "=\n=\n", "=aG"}) placed.emplace_back(step);
    support::for_each_backend([&] {
        for (const std::string &background : {plain, escapes}) {
            for (const std::string &what : placed) {
                for (std::size_t at = 0; at < 64; ++at) {
                    SCOPED_TRACE(testing::PrintToString(what) + " at " + std::to_string(at) + " in " +
                                 testing::PrintToString(background.substr(0, 6)));
                    std::string text = background;
                    text.replace(at, what.size(), what);
                    check_qp_decode(backend(), Bytes(text.begin(), text.end()), 0);
                    if (testing::Test::HasFailure()) return;
                }
            }
        }
    });
}

// The map that the translator builds from a pair table that replaces each
// byte b of `members` by another, never zero, byte.
translate::PairMap map_of(const Bytes &members) {
    Bytes table;
    for (std::uint8_t b : members) table.insert(table.end(), {b, static_cast<std::uint8_t>(b % 255 + 1)});
    table.push_back(0);
    translate::PairMap map;
    translate::build(map, table.data(), translate::Direction::Forward, backend());
    return map;
}

// Runs the back-end's block translator on `data` and checks what it did:
// the blocks done are translated, nothing after them is touched, and a
// buffer that nothing matches is only read (it is made read-only).
void check_translate(const Backend &be, const translate::PairMap &map, const Bytes &data) {
    const bool matches = std::any_of(data.begin(), data.end(), [&](std::uint8_t b) { return map.matches(b); });
    GuardedBuffer buf(data.size());
    std::copy(data.begin(), data.end(), buf.data());
    if (!matches) buf.protect_read_only();
    const std::size_t done = translate::translate_blocks(map, buf.data(), data.size(), be);
    ASSERT_LE(done, data.size());
    Bytes expected = data;
    for (std::size_t i = 0; i < done; ++i)
        if (map.matches(expected[i])) expected[i] = map.becomes(expected[i]);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buf.data()));
    // The portable back-end leaves everything to the scalar loop; the
    // others leave less than one block.
    if (is_simd(be)) {
        EXPECT_LT(data.size() - done, kWidestBlock);
    } else {
        EXPECT_EQ(done, 0u);
    }
}

// Each byte value alone in the set, at every position of the first blocks,
// among bytes that are all not in the set.
TEST(Kernels, TranslateFindsEveryMember) {
    support::for_each_backend([] {
        std::mt19937 rng(5);
        // A zero byte ends a pair table, so no pair can match it.
        for (int member = 1; member < 256; ++member) {
            SCOPED_TRACE("member " + std::to_string(member));
            const auto m = static_cast<std::uint8_t>(member);
            const translate::PairMap map = map_of({m});
            Bytes data = random_bytes(rng, kTextLength);
            std::replace(data.begin(), data.end(), m, static_cast<std::uint8_t>(m ^ 1));
            check_translate(backend(), map, data);
            for (std::size_t at = 0; at < 64; ++at) {
                Bytes with = data;
                with[at] = m;
                check_translate(backend(), map, with);
            }
            if (testing::Test::HasFailure()) return;
        }
    });
}

TEST(Kernels, TranslateRandomSetsAndTexts) {
    support::for_each_backend([] {
        std::mt19937 rng(6);
        for (std::size_t n : lengths(rng)) {
            SCOPED_TRACE("length " + std::to_string(n));
            Bytes members = random_bytes(rng, 1 + rng() % 40);
            std::replace(members.begin(), members.end(), std::uint8_t{0}, std::uint8_t{1});
            const translate::PairMap map = map_of(members);
            // Members only, so that whole blocks match, with a byte of any
            // value now and then; dense in members; a single member at a
            // random place.
            Bytes data(n);
            for (std::uint8_t &b : data) b = rng() % 16 == 0 ? static_cast<std::uint8_t>(rng()) : members[rng() % members.size()];
            check_translate(backend(), map, data);
            data = random_bytes(rng, n);
            check_translate(backend(), map, data);
            std::replace_if(data.begin(), data.end(), [&](std::uint8_t b) { return map.matches(b); }, std::uint8_t{0});
            if (n > 0) data[rng() % n] = members[0];
            check_translate(backend(), map, data);
        }
    });
}

// Texts whose zero byte is the last one before a guard page, at every
// length up to 300 and so at every alignment; the zero bytes before each
// text (the rest of its page) must not count.
TEST(Kernels, TextLengthStopsAtTheFirstZeroByte) {
    support::for_each_backend([] {
        for (std::size_t n = 0; n <= 300; ++n) {
            GuardedBuffer text(n + 1);
            std::fill_n(text.data(), n, std::uint8_t{0x80});
            text.data()[n] = 0;
            EXPECT_EQ(text_length(text.data(), backend()), n);
            if (n > 0) {
                text.data()[n / 2] = 0;
                EXPECT_EQ(text_length(text.data(), backend()), n / 2);
            }
        }
    });
}

TEST(Backends, PortableFirstAndTheLastThatRunsChosen) {
    const auto all = all_backends();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front()->needs, 0u);
    const Backend *best = nullptr;
    for (const Backend *be : all)
        if (runs_here(*be)) best = be;
    EXPECT_EQ(&backend(), best);
}

#if defined(__x86_64__) || defined(__i386__)
// The compiler's runtime asks cpuid and XCR0 in its own way.
TEST(Backends, CpuFeaturesAgreeWithTheCompilersDetection) {
    if (all_backends().size() == 1) GTEST_SKIP() << "built without the x86 back-ends, which ask no CPU";
    EXPECT_EQ((cpu_features() & kSsse3) != 0, __builtin_cpu_supports("ssse3") != 0);
    EXPECT_EQ((cpu_features() & kAvx2) != 0, __builtin_cpu_supports("avx2") != 0);
}

// Whether the upper halves of the AVX registers are in use, as XGETBV with
// ECX = 1 tells (XINUSE, bit 2); nothing where the CPU does not tell.
std::optional<bool> upper_halves_in_use() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_count(0xD, 1, &a, &b, &c, &d) == 0 || (a & 4) == 0) return std::nullopt;
    std::uint32_t in_use = 0;
    std::uint32_t high = 0;
    asm volatile("xgetbv" : "=a"(in_use), "=d"(high) : "c"(1));
    return (in_use & 4) != 0;
}

// SSE code without VEX that runs after a kernel waits at its first step
// while the upper halves are in use, so every export leaves them clear:
// texts long enough for every loop, in lines and not, through each export.
TEST(Kernels, ExportsReturnWithTheUpperHalvesClear) {
#ifndef __OPTIMIZE__
    GTEST_SKIP() << "only an optimising build clears the upper halves where a function ends";
#endif
    if (!upper_halves_in_use().has_value()) GTEST_SKIP() << "the CPU does not tell which state is in use";
    support::for_each_backend([] {
        std::mt19937 rng(10);
        const Bytes input = random_bytes(rng, 4096);
        std::vector<char> text(2 * input.size() + 64);
        std::vector<char> out(input.size() + 64);
        const auto *source = reinterpret_cast<const char *>(input.data());
        for (std::size_t n : {5u, 64u, 4096u}) {
            for (std::int32_t width : {0, 64, 75, 76}) {
                SCOPED_TRACE("length " + std::to_string(n) + ", lines of " + std::to_string(width));
                char *to = text.data();
                std::int32_t length = 0;
                fnEncoderB64(nullptr, source, static_cast<std::int32_t>(n), &to, &length, width);
                EXPECT_EQ(upper_halves_in_use(), false) << "after fnEncoderB64";
                text[static_cast<std::size_t>(length)] = 0;
                char *decoded = out.data();
                fnDecoderB64("", text.data(), &decoded, &length);
                EXPECT_EQ(upper_halves_in_use(), false) << "after fnDecoderB64";
            }
        }
        Bytes qp = qp_text(rng, 4096);
        qp.push_back(0);
        char *decoded = out.data();
        std::int32_t length = 0;
        fnDecoderQP("", reinterpret_cast<const char *>(qp.data()), &decoded, &length);
        EXPECT_EQ(upper_halves_in_use(), false) << "after fnDecoderQP";
        std::copy(input.begin(), input.end(), out.begin());
        char *buffer = out.data();
        fnTalvineXLT("AaBbCc\xC1\xE1", &buffer, static_cast<std::int32_t>(input.size()), 1);
        EXPECT_EQ(upper_halves_in_use(), false) << "after fnTalvineXLT";
    });
}
#endif

}  // namespace
}  // namespace talvine
