// The five exports: each settles its counts, checks that what it reports
// fits 32 bits, and hands the work to its subsystem.
#include "base64/codec.h"
#include "platform/backend.h"
#include "exports/counts.h"
#include "exports/entry.h"
#include "qp/qp.h"
#include "talvine_version.h"
#include "translate/pair_map.h"

namespace {

using talvine::kMaxCount;

const std::uint8_t *bytes(const char *s) { return reinterpret_cast<const std::uint8_t *>(s); }
std::uint8_t *bytes(char *s) { return reinterpret_cast<std::uint8_t *>(s); }

// Both decoders end alike: store the count, then translate the counted
// bytes forward when there is a table and something to translate.
std::int32_t finish_decode(const char *szTable, std::uint8_t *out, std::size_t count, std::int32_t *pnOutLen,
                           const talvine::Backend &be) {
    *pnOutLen = static_cast<std::int32_t>(count);
    if (szTable[0] == 0 || count == 0) return 0;
    talvine::translate::forward(bytes(szTable), out, count, be);
    return static_cast<std::int32_t>(count);
}

std::int32_t overflow(std::int32_t *pnOutLen) {
    *pnOutLen = 0;
    return -1;
}

}  // namespace

TALVINE_ENTRY(std::int32_t) fnGetDLLVer(void) { return TALVINE_DLL_VERSION; }

TALVINE_ENTRY(std::int32_t)
fnTalvineXLT(const char *szTable, char **ppBuffer, std::int32_t nCount, std::int32_t nDirection) {
    if (nCount < 0) return nCount;
    const talvine::Backend &be = talvine::backend();
    std::uint8_t *buf = bytes(*ppBuffer);
    const std::size_t n = talvine::settle_count(*ppBuffer, nCount, be);
    if (n > kMaxCount) return -1;
    namespace tr = talvine::translate;
    tr::translate(bytes(szTable), nDirection == 1 ? tr::Direction::Forward : tr::Direction::Reverse, buf, n, be);
    return static_cast<std::int32_t>(n);
}

namespace {

// The encoder once the count is settled.
inline std::int32_t encode_settled(const char *szSource, std::size_t n, char **ppOutput, std::int32_t *pnOutLen,
                                   std::int32_t nLineLen, const talvine::Backend &be) {
    const std::uint64_t length = talvine::base64::encoded_length(n, nLineLen);
    if (length > kMaxCount) return overflow(pnOutLen);
    talvine::base64::encode(bytes(szSource), n, bytes(*ppOutput), nLineLen, be);
    *pnOutLen = static_cast<std::int32_t>(length);
    return *pnOutLen;
}

// The calls that call out before they encode: a text measured to its zero
// byte, and the first call of all, which chooses the back-end; with them
// the counts below zero, which encode nothing.  Out of line,
// their frame stays out of the common call's, which keeps its arguments in
// the registers they came in: 64-byte calls 1.05 times as fast in scalar
// code, 1.06 with AVX2.
__attribute__((noinline)) std::int32_t encode_measured(const char *szSource, std::int32_t nCount, char **ppOutput,
                                                       std::int32_t *pnOutLen, std::int32_t nLineLen) {
    const talvine::Backend &be = talvine::backend();
    return encode_settled(szSource, talvine::settle_count(szSource, nCount, be), ppOutput, pnOutLen, nLineLen, be);
}

}  // namespace

TALVINE_ENTRY(std::int32_t)
fnEncoderB64(const void *, const char *szSource, std::int32_t nCount, char **ppOutput, std::int32_t *pnOutLen,
             std::int32_t nLineLen) {
    const talvine::Backend *be = talvine::chosen_backend();
    if (be == nullptr || nCount <= 0) return encode_measured(szSource, nCount, ppOutput, pnOutLen, nLineLen);
    return encode_settled(szSource, static_cast<std::size_t>(nCount), ppOutput, pnOutLen, nLineLen, *be);
}

TALVINE_ENTRY(std::int32_t)
fnDecoderB64(const char *szTable, const char *szSource, char **ppOutput, std::int32_t *pnOutLen) {
    const talvine::Backend &be = talvine::backend();
    std::uint8_t *out = bytes(*ppOutput);
    // The text is measured as it is decoded.  Only a text of some 2.8 GiB
    // or more decodes to a count beyond 32 bits; its bytes are written all
    // the same, into the buffer that the host provides for them.
    const std::size_t count = talvine::base64::decode(bytes(szSource), out, be);
    if (count > kMaxCount) return overflow(pnOutLen);
    return finish_decode(szTable, out, count, pnOutLen, be);
}

TALVINE_ENTRY(std::int32_t)
fnDecoderQP(const char *szTable, const char *szSource, char **ppOutput, std::int32_t *pnOutLen) {
    const talvine::Backend &be = talvine::backend();
    const std::size_t len = talvine::text_length(bytes(szSource), be);
    if (len > kMaxCount && talvine::qp::decoded_length(bytes(szSource), len) > kMaxCount) return overflow(pnOutLen);
    std::uint8_t *out = bytes(*ppOutput);
    const std::size_t count = talvine::qp::decode(bytes(szSource), len, out, be);
    return finish_decode(szTable, out, count, pnOutLen, be);
}
