#include "peers.h"

#include <cstdint>
#include <limits>

#include "bit_serial.h"

#ifdef TALVINE_BENCH_OPENSSL
#include <openssl/evp.h>
#endif
#ifdef TALVINE_BENCH_GLIB
#include <glib.h>
#endif
#ifdef TALVINE_BENCH_LIBB64
extern "C" {  // its headers declare C functions without saying so
#include <b64/cdecode.h>
#include <b64/cencode.h>
}
#endif
#ifdef TALVINE_BENCH_GMIME
#include <gmime/gmime-encodings.h>
#endif

namespace talvine::bench {
namespace {

constexpr std::size_t kAnySize = std::numeric_limits<std::size_t>::max();

const std::uint8_t *bytes(const char *p) { return reinterpret_cast<const std::uint8_t *>(p); }
std::uint8_t *bytes(char *p) { return reinterpret_cast<std::uint8_t *>(p); }

// A quoted-printable decoder as one would first write it: one byte per step,
// a table for the digit values.  It follows the library's rules: "=" LF and
// a final "=" write nothing, "=" and two hexadecimal digits give a byte, any
// other "=" stays.
std::size_t plain_qp_loop(const Input &in, char *out) {
    static const auto kDigit = [] {
        std::array<std::int8_t, 256> d{};
        d.fill(-1);
        for (int v = 0; v < 16; ++v) d["0123456789ABCDEF"[v]] = d["0123456789abcdef"[v]] = static_cast<std::int8_t>(v);
        return d;
    }();
    const std::uint8_t *text = bytes(in.data());
    const std::size_t n = in.size();
    std::size_t o = 0;
    for (std::size_t j = 0; j < n;) {
        if (text[j] != '=') {
            out[o++] = static_cast<char>(text[j++]);
        } else if (j + 1 == n || text[j + 1] == '\n') {
            j += 2;  // past the end when "=" was the last byte
        } else if (const int high = kDigit[text[j + 1]], low = j + 2 < n ? kDigit[text[j + 2]] : -1;
                   high >= 0 && low >= 0) {
            out[o++] = static_cast<char>(high << 4 | low);
            j += 3;
        } else {
            out[o++] = '=';
            ++j;
        }
    }
    return o;
}

// Translation as one would first write it, through a 256-entry map built
// before the call, storing only the bytes that a pair matches, as the
// library must.
std::size_t plain_translate_loop(const Input &in, char *out) {
    for (std::size_t i = 0; i < in.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(out[i]);
        if (in.map[byte] != byte) out[i] = static_cast<char>(in.map[byte]);
    }
    return in.size();
}

std::size_t bit_serial_encode_plain(const Input &in, char *out) {
    return bit_serial_encode(bytes(in.data()), in.size(), bytes(out), 0);
}

std::size_t bit_serial_encode_lines(const Input &in, char *out) {
    return bit_serial_encode(bytes(in.data()), in.size(), bytes(out), kLineLength);
}

std::size_t bit_serial_decode_text(const Input &in, char *out) {
    return bit_serial_decode(bytes(in.data()), in.size(), bytes(out));
}

#ifdef TALVINE_BENCH_OPENSSL
std::size_t openssl_encode(const Input &in, char *out) {
    return static_cast<std::size_t>(EVP_EncodeBlock(bytes(out), bytes(in.data()), static_cast<int>(in.size())));
}

std::size_t openssl_decode(const Input &in, char *out) {
    return static_cast<std::size_t>(EVP_DecodeBlock(bytes(out), bytes(in.data()), static_cast<int>(in.size())));
}

// OpenSSL's streaming decoder, which takes text in lines; EVP_DecodeBlock
// takes none.
std::size_t openssl_decode_lines(const Input &in, char *out) {
    EVP_ENCODE_CTX *ctx = EVP_ENCODE_CTX_new();
    EVP_DecodeInit(ctx);
    int body = 0;
    int tail = 0;
    EVP_DecodeUpdate(ctx, bytes(out), &body, bytes(in.data()), static_cast<int>(in.size()));
    EVP_DecodeFinal(ctx, bytes(out) + body, &tail);
    EVP_ENCODE_CTX_free(ctx);
    return static_cast<std::size_t>(body + tail);
}
#endif

#ifdef TALVINE_BENCH_GLIB
// GLib breaks its lines after 72 symbols.
template <bool kLines>
std::size_t glib_encode(const Input &in, char *out) {
    gint state = 0;
    gint save = 0;
    gsize len = g_base64_encode_step(bytes(in.data()), in.size(), kLines, out, &state, &save);
    len += g_base64_encode_close(kLines, out + len, &state, &save);
    return len;
}

std::size_t glib_decode(const Input &in, char *out) {
    gint state = 0;
    guint save = 0;
    return g_base64_decode_step(in.data(), in.size(), bytes(out), &state, &save);
}
#endif

#ifdef TALVINE_BENCH_LIBB64
// libb64 always breaks its lines, after 72 symbols, so it is a peer of the
// encoder with lines only.
std::size_t libb64_encode_lines(const Input &in, char *out) {
    base64_encodestate state;
    base64_init_encodestate(&state);
    const int len = base64_encode_block(in.data(), static_cast<int>(in.size()), out, &state);
    return static_cast<std::size_t>(len + base64_encode_blockend(out + len, &state));
}

// Steps over every byte that is not a symbol, like the library.
std::size_t libb64_decode(const Input &in, char *out) {
    base64_decodestate state;
    base64_init_decodestate(&state);
    return static_cast<std::size_t>(base64_decode_block(in.data(), static_cast<int>(in.size()), out, &state));
}
#endif

#ifdef TALVINE_BENCH_GMIME
std::size_t gmime_decode_qp(const Input &in, char *out) {
    int state = 0;
    guint32 save = 0;
    return g_mime_encoding_quoted_decode_step(bytes(in.data()), in.size(), bytes(out), &state, &save);
}
#endif

constexpr Peer kPeers[] = {
#ifdef TALVINE_BENCH_OPENSSL
    {"openssl", Op::Encode, openssl_encode, kAnySize},
    {"openssl", Op::Decode, openssl_decode, kAnySize},
    {"openssl", Op::DecodeLines, openssl_decode_lines, kAnySize},
#endif
#ifdef TALVINE_BENCH_GLIB
    {"glib", Op::Encode, glib_encode<false>, kAnySize},
    {"glib", Op::EncodeLines, glib_encode<true>, kAnySize},
    {"glib", Op::Decode, glib_decode, kAnySize},
    {"glib", Op::DecodeLines, glib_decode, kAnySize},
#endif
#ifdef TALVINE_BENCH_LIBB64
    {"libb64", Op::EncodeLines, libb64_encode_lines, kAnySize},
    {"libb64", Op::Decode, libb64_decode, kAnySize},
    {"libb64", Op::DecodeLines, libb64_decode, kAnySize},
#endif
#ifdef TALVINE_BENCH_GMIME
    {"gmime", Op::QpProse, gmime_decode_qp, kAnySize},
    {"gmime", Op::QpCyrillic, gmime_decode_qp, kAnySize},
#endif
    {"plain-loop", Op::QpProse, plain_qp_loop, kAnySize},
    {"plain-loop", Op::QpCyrillic, plain_qp_loop, kAnySize},
    {"plain-loop", Op::TranslateDense, plain_translate_loop, kAnySize},
    {"plain-loop", Op::TranslateSparse, plain_translate_loop, kAnySize},
    // A thousand times slower than the rest: small inputs only.
    {"bit-serial", Op::Encode, bit_serial_encode_plain, 1 << 10},
    {"bit-serial", Op::EncodeLines, bit_serial_encode_lines, 1 << 10},
    {"bit-serial", Op::Decode, bit_serial_decode_text, 1 << 10},
    {"bit-serial", Op::DecodeLines, bit_serial_decode_text, 1 << 10},
};

}  // namespace

std::span<const Peer> peers() { return kPeers; }

}  // namespace talvine::bench
