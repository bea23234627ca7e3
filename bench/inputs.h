// The rows that both benchmarks measure and their inputs, made from a fixed
// seed, each with the output that the library must give for it.  Built for
// talvine_bench and, with mingw-w64 too, for talvine_dll_bench.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace talvine::bench {

enum class Op {
    Encode,           // random bytes to Base64 text
    EncodeLines,      // the same with an LF after every 76 symbols
    Decode,           // Base64 text in one line
    DecodeLines,      // Base64 text in lines of 76
    QpProse,          // mail-like quoted-printable prose
    QpCyrillic,       // quoted-printable CP1251 text, nearly every byte an escape
    TranslateDense,   // CP1251 words to KOI8-R, in place
    TranslateSparse,  // mostly ASCII with a few CP1251 words, in place
};

struct Row {
    Op op;
    const char *name;
};

inline constexpr Row kRows[] = {
    {Op::Encode, "encode"},          {Op::EncodeLines, "encode-w76"},  {Op::Decode, "decode"},
    {Op::DecodeLines, "decode-w76"}, {Op::QpProse, "qp-prose"},        {Op::QpCyrillic, "qp-cyrillic"},
    {Op::TranslateDense, "translate-dense"}, {Op::TranslateSparse, "translate-sparse"},
};

inline constexpr int kLineLength = 76;

// Whether the row writes Base64 text, whose padding and line breaks some
// peers do otherwise than the library.
inline constexpr bool writes_base64(Op op) { return op == Op::Encode || op == Op::EncodeLines; }

using ByteMap = std::array<std::uint8_t, 256>;

// The forward map of a recode table: the earliest pair of a byte wins.
ByteMap forward_map(std::string_view pairs);

// Bytes that start on a page boundary.  Where the allocator puts a buffer
// can change a rate much (glibc's memcpy runs 15 times slower on AMD Zen 3
// between buffers 16 bytes out of step, and the loads of a call slow down
// where its stores went to addresses alike in their low 12 bits), so every
// buffer of the benchmarks is placed alike, whatever the allocator: the
// Windows heap and glibc's malloc put a row's input and output apart by
// different distances within a page.
class Buffer {
public:
    Buffer() = default;
    // `capacity` bytes (at least bytes.size()) that begin with `bytes`, the
    // rest zero.
    Buffer(std::string_view bytes, std::size_t capacity);

    char *data() { return bytes_.get(); }
    const char *data() const { return bytes_.get(); }

private:
    static constexpr std::align_val_t kAlignment{4096};
    struct Free {
        void operator()(char *p) const { ::operator delete[](p, kAlignment); }
    };
    std::unique_ptr<char[], Free> bytes_;
};

struct Input {
    Buffer text;           // what the call reads, followed by a zero
    std::size_t length = 0;
    std::string expected;  // what the library writes for it
    std::string table;     // the recode table of the translation rows, else empty
    ByteMap map;           // that table's forward map, prebuilt for the plain loop

    const char *data() const { return text.data(); }
    std::size_t size() const { return length; }
    std::string_view view() const { return {data(), length}; }
};

// A buffer for a row's output (at most twice the input, and 64 bytes over)
// that holds a copy of the text, which the translation rows work on in place.
Buffer output_for(const Input &in);

// About `size` bytes of what `op` reads (exactly `size` for every row but
// decode-w76, whose lines of 77 bytes end where the size allows).  The
// translation rows use the recode table `pairs`, given as CP1251 to KOI8-R.
Input make_input(Op op, std::size_t size, std::string_view pairs);

}  // namespace talvine::bench
