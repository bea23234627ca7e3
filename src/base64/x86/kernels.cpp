// encode_impl.h and decode_impl.h instantiated for SSSE3 and for AVX2.
#include "base64/x86/kernels.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base64/x86/lookups.h"
#include "platform/x86/vectors.h"

// The decoder reads whole runs past the text's zero byte, within its page;
// the address and thread sanitizers must leave those loads alone (another
// thread may be writing those bytes, whose values are never used), and they
// instrument a load by the attributes of the function that it is inlined into.
#define TALVINE_READS_AHEAD __attribute__((no_sanitize("address", "thread")))

namespace talvine::base64::ssse3 {
using V = x86::Ssse3;
// Texts too short for a block: the portable kernel's.
inline constexpr auto encode_text_below_block = encode_text_scalar;
#define TALVINE_TARGET TALVINE_TARGET_SSSE3
#include "base64/x86/encode_impl.h"
#include "base64/x86/decode_impl.h"
#undef TALVINE_TARGET
}  // namespace talvine::base64::ssse3

namespace talvine::base64::avx2 {
using V = x86::Avx2;
// Texts too short for a block of AVX2: SSSE3's, whose blocks are 12 bytes.
inline constexpr auto encode_text_below_block = ssse3::encode_text;
#define TALVINE_TARGET TALVINE_TARGET_AVX2
#include "base64/x86/encode_impl.h"
#include "base64/x86/decode_impl.h"
#undef TALVINE_TARGET
}  // namespace talvine::base64::avx2
