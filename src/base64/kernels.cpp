/*
 * Tabulates the three kernels of each back-end, from which kernels_for selects.
 */
#include "base64/kernels.h"

#ifdef TALVINE_X86
#include "base64/x86/kernels.h"
#endif

namespace talvine::base64 {

// Only the header's earlier extern declaration gives this constexpr table external linkage.
constexpr Kernels kKernels[kBackendCount] = {
    {encode_text_scalar, encode_lines_scalar, decode_text_scalar},
#ifdef TALVINE_X86
    {ssse3::encode_text, ssse3::encode_lines, ssse3::decode_text},
    {avx2::encode_text, avx2::encode_lines, avx2::decode_text},
#endif
};

}  // namespace talvine::base64
