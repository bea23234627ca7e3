#include "peers.h"

#include "bit_serial.h"

#ifdef TALVINE_BENCH_OPENSSL
#include <openssl/evp.h>
#endif
#ifdef TALVINE_BENCH_GLIB
#include <glib.h>
#endif

namespace talvine::bench {
namespace {

#ifdef TALVINE_BENCH_OPENSSL
std::size_t openssl_encode(const std::uint8_t *in, std::size_t n, std::uint8_t *out) {
    return static_cast<std::size_t>(EVP_EncodeBlock(out, in, static_cast<int>(n)));
}

std::size_t openssl_decode(const std::uint8_t *in, std::size_t n, std::uint8_t *out) {
    return static_cast<std::size_t>(EVP_DecodeBlock(out, in, static_cast<int>(n)));
}

// OpenSSL's decoder for text in lines; EVP_DecodeBlock takes none.
std::size_t openssl_decode_lines(const std::uint8_t *in, std::size_t n, std::uint8_t *out) {
    EVP_ENCODE_CTX *ctx = EVP_ENCODE_CTX_new();
    EVP_DecodeInit(ctx);
    int body = 0;
    int tail = 0;
    EVP_DecodeUpdate(ctx, out, &body, in, static_cast<int>(n));
    EVP_DecodeFinal(ctx, out + body, &tail);
    EVP_ENCODE_CTX_free(ctx);
    return static_cast<std::size_t>(body + tail);
}
#endif

#ifdef TALVINE_BENCH_GLIB
template <bool kLines>
std::size_t glib_encode(const std::uint8_t *in, std::size_t n, std::uint8_t *out) {
    gint state = 0;
    gint save = 0;
    gchar *text = reinterpret_cast<gchar *>(out);
    gsize len = g_base64_encode_step(in, n, kLines, text, &state, &save);
    len += g_base64_encode_close(kLines, text + len, &state, &save);
    return len;
}

std::size_t glib_decode(const std::uint8_t *in, std::size_t n, std::uint8_t *out) {
    gint state = 0;
    guint save = 0;
    return g_base64_decode_step(reinterpret_cast<const gchar *>(in), n, out, &state, &save);
}
#endif

std::size_t bit_serial_encode_plain(const std::uint8_t *in, std::size_t n, std::uint8_t *out) {
    return bit_serial_encode(in, n, out, 0);
}

std::size_t bit_serial_encode_lines(const std::uint8_t *in, std::size_t n, std::uint8_t *out) {
    return bit_serial_encode(in, n, out, 76);
}

constexpr Peer kPeers[] = {
#ifdef TALVINE_BENCH_OPENSSL
    {"openssl", Op::Encode, openssl_encode},
    {"openssl", Op::Decode, openssl_decode},
    {"openssl", Op::DecodeLines, openssl_decode_lines},
#endif
#ifdef TALVINE_BENCH_GLIB
    {"glib", Op::Encode, glib_encode<false>},
    {"glib", Op::EncodeLines, glib_encode<true>},
    {"glib", Op::Decode, glib_decode},
    {"glib", Op::DecodeLines, glib_decode},
#endif
    {"bit-serial", Op::Encode, bit_serial_encode_plain},
    {"bit-serial", Op::EncodeLines, bit_serial_encode_lines},
    {"bit-serial", Op::Decode, bit_serial_decode},
    {"bit-serial", Op::DecodeLines, bit_serial_decode},
};

}  // namespace

std::span<const Peer> peers() { return kPeers; }

}  // namespace talvine::bench
