// Table-driven block kernels: 3 bytes to 4 symbols, 4 symbols to 3 bytes.
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

#include "base64/alphabet.h"
#include "base64/kernels.h"

// The decoder reads whole groups up to the end of the text's page, past its
// zero byte, which the address sanitizer would report although no such read
// can fault, and the thread sanitizer too when another thread writes those
// bytes (their values are never used).
#define TALVINE_READS_TO_PAGE_END __attribute__((no_sanitize("address", "thread")))

namespace talvine::base64 {
namespace {

// The 12-bit value of each pair of bytes, indexed by the pair as it stands
// in memory, or -1 when either byte is no symbol.  Loaded sign-extended,
// a bad pair sets bit 31 of the group it joins, so one test of the OR of
// four groups rejects a turn with any such byte.  Pairs rather than single
// bytes halve the lookups, which bound the decoder.  Of the 128 KiB, a
// valid text reads only the pairs of two symbols, which lie in 12 KiB.
constexpr std::uint32_t kBadGroup = 0x80000000u;

constexpr std::array<std::int16_t, 65536> kPairValues = [] {
    constexpr int kFirstShift = std::endian::native == std::endian::little ? 0 : 8;
    std::array<std::int16_t, 65536> t{};
    t.fill(-1);
    for (int first = 0; first < 64; ++first)
        for (int second = 0; second < 64; ++second)
            t[static_cast<std::uint8_t>(kAlphabet[first]) << kFirstShift |
              static_cast<std::uint8_t>(kAlphabet[second]) << (8 - kFirstShift)] =
                static_cast<std::int16_t>(first << 6 | second);
    return t;
}();

}  // namespace

// The two symbols of each 12-bit value in memory order, the first at the
// lower address, so that an entry is stored as it is.
constexpr std::array<std::uint16_t, 4096> kPairs = [] {
    constexpr int kFirstShift = std::endian::native == std::endian::little ? 0 : 8;
    std::array<std::uint16_t, 4096> t{};
    for (int v = 0; v < 4096; ++v)
        t[v] = static_cast<std::uint16_t>(static_cast<std::uint8_t>(kAlphabet[v >> 6]) << kFirstShift |
                                          static_cast<std::uint8_t>(kAlphabet[v & 63]) << (8 - kFirstShift));
    return t;
}();

namespace {

// The group's 24 bits stand at the top of w; its four symbols go to dst as
// two pairs, so a group costs two lookups and two stores.
inline void put_group(std::uint32_t w, std::uint8_t *dst) {
    const std::uint16_t first = kPairs[w >> 20];
    const std::uint16_t second = kPairs[(w >> 8) & 0xFFF];
    std::memcpy(dst, &first, 2);
    std::memcpy(dst + 2, &second, 2);
}

// A 4-byte big-endian load: the group's 3 bytes and the byte after it, which
// the next group uses.
inline std::uint32_t load_group(const std::uint8_t *src) {
    std::uint32_t w;
    std::memcpy(&w, src, 4);
    return std::endian::native == std::endian::little ? __builtin_bswap32(w) : w;
}

}  // namespace

namespace {

// The whole groups of src[0, n), and when kText the two or three symbols of
// the one or two bytes after them; returns the bytes of the whole groups.
template <bool kText>
inline std::size_t encode_scalar(const std::uint8_t *src, std::size_t n, std::uint8_t *dst) {
    std::size_t done = 0;
    // Four groups a turn from four independent loads, which keeps the
    // lookups of different groups in flight together.  The turn's loads come
    // before any of its stores (64-bit code then makes them one store of 16
    // bytes).  Stored pair by pair after each group's load, a load that
    // followed the stores of the group before at the same place in another
    // page waited on them: with input and output at the same place in their
    // pages, as large allocations are, 64-byte calls took 1.15 times as long
    // as elsewhere.  Loaded first, no load waits wherever the buffers lie:
    // at the same place 64-byte calls are 1.08 times as fast and 1 KiB 1.08,
    // and elsewhere 1 KiB 1.04 and 64 bytes 0.95, for the registers that the
    // turn holds.  The last load reads bytes 9 to 12 of the turn, so a turn
    // starts only while 13 bytes remain, at `last` at the latest.  Run on
    // pointers, the loop spares the lines kernel, which it is inlined into,
    // a counter: lines of 76 1.04-1.06 times as fast.
    if (n >= 13) {
        const std::uint8_t *s = src;
        const std::uint8_t *const last = src + n - 13;
        do {
            const std::uint32_t w[4] = {load_group(s), load_group(s + 3), load_group(s + 6), load_group(s + 9)};
            for (std::size_t g = 0; g < 4; ++g) put_group(w[g], dst + 4 * g);
            s += 12;
            dst += 16;
        } while (s <= last);
        done = static_cast<std::size_t>(s - src);
    }
    // The last group is read bytewise: the byte after it may not be the
    // caller's.
    for (; n - done >= 4; done += 3, dst += 4) put_group(load_group(src + done), dst);
    if (n - done >= 3) {
        const std::uint8_t *s = src + done;
        put_group(std::uint32_t{s[0]} << 24 | std::uint32_t{s[1]} << 16 | std::uint32_t{s[2]} << 8, dst);
        done += 3;
    } else if (kText && n != done) {
        last_symbols(src + done, n - done, dst);
    }
    return done;
}

}  // namespace

void encode_text_scalar(const std::uint8_t *src, std::size_t n, std::uint8_t *dst) { encode_scalar<true>(src, n, dst); }

// Lines of whole groups, each through the group loops and its LF
// after it, then the whole groups left; the driver's loop over lines,
// which finds each line's parts of groups, cost a call of 64 bytes with
// one LF a third of its time.  Flattened, so that every line's groups are
// encoded in place rather than through a call: 64-byte calls 1.03-1.06
// times as fast.
__attribute__((flatten)) std::size_t encode_lines_scalar(const std::uint8_t *src, std::size_t n, std::uint8_t *dst,
                                                         std::size_t width) {
    if (width % 4 != 0) return 0;
    const std::size_t bytes = width / 4 * 3;
    const std::size_t whole = n - n % 3;
    std::size_t done = 0;
    // An LF only before the symbols of more groups.
    for (; whole - done > bytes; done += bytes) {
        dst += encode_scalar<false>(src + done, bytes, dst) / 3 * 4;
        *dst++ = '\n';
    }
    encode_scalar<false>(src + done, whole - done, dst);
    return whole;
}

namespace {

// The value of the pair of bytes at s, sign-extended to a Word.
template <typename Word = std::uint32_t>
TALVINE_READS_TO_PAGE_END inline Word pair_bits(const std::uint8_t *s) {
    std::uint16_t pair;
    std::memcpy(&pair, s, 2);
    return static_cast<Word>(static_cast<std::make_signed_t<Word>>(kPairValues[pair]));
}

// A group's 24 bits from two lookups, the Word's top bit set (kBadGroup in
// 32 bits) when any of its bytes is no symbol.
template <typename Word = std::uint32_t>
TALVINE_READS_TO_PAGE_END inline Word group_bits(const std::uint8_t *s) {
    return pair_bits<Word>(s) << 12 | pair_bits<Word>(s + 2);
}

template <typename Word>
inline void store_big_endian(Word w, std::uint8_t *out) {
    static_assert(sizeof(Word) == 4 || sizeof(Word) == 8);
    if constexpr (std::endian::native == std::endian::little) {
        if constexpr (sizeof(Word) == 8)
            w = __builtin_bswap64(w);
        else
            w = __builtin_bswap32(w);
    }
    std::memcpy(out, &w, sizeof w);
}

// The group's 3 bytes and a spare one, which the next store overwrites.
inline void put_bytes(std::uint32_t bits, std::uint8_t *out) { store_big_endian(bits << 8, out); }

// Whether a zero byte stands among the n bytes from s on, up to the end of
// a page.
TALVINE_READS_TO_PAGE_END bool has_zero(const std::uint8_t *s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (s[i] == 0) return true;
    return false;
}

// Sixteen bytes a turn, read only where they lie in one page, or where no
// zero byte stands before the end of the page (the text then goes on into
// the next one).  Past the zero byte within its page the bytes are read but
// never used: the zero fails its group, which ends the kernel.  The four
// groups of a turn are tested together, with one branch; a turn that fails
// keeps its groups up to the first bad one.  A byte that is no symbol where
// a group begins (an LF between lines) is stepped over; one inside a group
// stops the kernel, and decode_rest takes over.  Always inline: the text
// kernel below is this and its end, and the group kernel this alone.
TALVINE_READS_TO_PAGE_END inline __attribute__((always_inline)) DecodeProgress decode_groups(const std::uint8_t *text,
                                                                                             std::uint8_t *dst) {
    constexpr std::uintptr_t kPage = 4096;
    constexpr std::size_t kTurn = 16;
    const std::uint8_t *s = text;
    std::uint8_t *out = dst;
    // The zero byte is looked for before every turn, on the byte that the
    // turn reads first: a turn there would read four groups past the text
    // only to find it, which cost a call of 64 bytes a sixth of its time.
    if (*s == 0) return {0, 0};
    for (;;) {
        // The turns that lie wholly in this page run without a page test.
        const std::size_t room = kPage - (reinterpret_cast<std::uintptr_t>(s) & (kPage - 1));
        std::size_t turns = room / kTurn;
        if (turns == 0 && !has_zero(s, room)) turns = 1;
        std::uint32_t w0, w1, w2;  // the first three groups, for the turn's end
        if (turns != 0) {
            do {
                // Two stores of exactly the turn's 12 bytes: what follows
                // them may lie past the output.
                if constexpr (sizeof(std::uintptr_t) == 8) {
                    // Each half of the turn joined in one word of 64 bits,
                    // whose sign a bad pair sets, so that one test and
                    // two overlapping stores take the turn: 64-byte calls
                    // 1.07 times as fast, 1 KiB 1.10, lines of 76 1.02-1.05.
                    // In 32-bit code each word takes two registers, and
                    // the turn took 1.8 times as long.
                    const std::uint64_t g0 = group_bits<std::uint64_t>(s);
                    const std::uint64_t g1 = group_bits<std::uint64_t>(s + 4);
                    const std::uint64_t g2 = group_bits<std::uint64_t>(s + 8);
                    const std::uint64_t g3 = group_bits<std::uint64_t>(s + 12);
                    const std::uint64_t first = g0 << 24 | g1;
                    const std::uint64_t second = g2 << 24 | g3;
                    w0 = static_cast<std::uint32_t>(g0);
                    w1 = static_cast<std::uint32_t>(g1);
                    w2 = static_cast<std::uint32_t>(g2);
                    if (static_cast<std::int64_t>(first | second) < 0) break;
                    store_big_endian(first << 16, out);  // bytes 0 to 5, and 2 that the next store writes again
                    store_big_endian(first << 48 | second, out + 4);
                } else {
                    w0 = group_bits(s);
                    w1 = group_bits(s + 4);
                    w2 = group_bits(s + 8);
                    const std::uint32_t w3 = group_bits(s + 12);
                    if ((w0 | w1 | w2 | w3) & kBadGroup) break;
                    store_big_endian(std::uint64_t{w0} << 40 | std::uint64_t{w1} << 16 | w2 >> 8, out);
                    store_big_endian(w2 << 24 | w3, out + 8);
                }
                s += kTurn;
                out += 12;
                if (*s == 0) return {static_cast<std::size_t>(s - text), static_cast<std::size_t>(out - dst)};
            } while (--turns != 0);
            if (turns == 0) continue;  // the page's last turn
        } else {
            // The text ends in this page: only the groups that end in it are
            // read, and one that crosses its end counts as bad.
            w0 = room >= 4 ? group_bits(s) : kBadGroup;
            w1 = room >= 8 ? group_bits(s + 4) : kBadGroup;
            w2 = room >= 12 ? group_bits(s + 8) : kBadGroup;
        }
        if ((w0 & kBadGroup) == 0) {
            // The groups before the first bad one.  The last of them stores
            // exactly its 3 bytes: what follows them may lie past the output.
            std::uint32_t last = w0;
            if ((w1 & kBadGroup) == 0) {
                put_bytes(w0, out);
                s += 4;
                out += 3;
                last = w1;
                if ((w2 & kBadGroup) == 0) {
                    put_bytes(w1, out);
                    s += 4;
                    out += 3;
                    last = w2;
                }
            }
            out[0] = static_cast<std::uint8_t>(last >> 16);
            out[1] = static_cast<std::uint8_t>(last >> 8);
            out[2] = static_cast<std::uint8_t>(last);
            s += 4;
            out += 3;
            // At a page's end the group here may only cross into the next
            // page; after a turn it is the turn's bad one, which is taken
            // below rather than by a turn more that fails on it: lines of
            // 76 make one turn fewer a line.
            if (turns == 0) {
                if (*s == 0) break;
                continue;
            }
        }
        if (s[0] == 0 || is_symbol(s[0])) break;  // the end, or a byte inside a group
        ++s;
    }
    return {static_cast<std::size_t>(s - text), static_cast<std::size_t>(out - dst)};
}

}  // namespace

TALVINE_READS_TO_PAGE_END DecodeProgress decode_groups_scalar(const std::uint8_t *text, std::uint8_t *dst) {
    return decode_groups(text, dst);
}

TALVINE_READS_TO_PAGE_END std::size_t decode_text_scalar(const std::uint8_t *text, std::uint8_t *dst) {
    const DecodeProgress p = decode_groups(text, dst);
    if (text[p.read] == 0) return p.written;
    return decode_rest(text, dst, p);
}

}  // namespace talvine::base64
