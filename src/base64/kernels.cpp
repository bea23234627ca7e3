#include "base64/kernels.h"

#ifdef TALVINE_X86
#include "base64/x86/kernels.h"
#endif

namespace talvine::base64 {

constexpr Kernels kKernels[kBackendCount] = {
    {encode_groups_scalar, encode_lines_scalar, decode_text_scalar},
#ifdef TALVINE_X86
    {ssse3::encode_groups, ssse3::encode_lines, ssse3::decode_text},
    {avx2::encode_groups, avx2::encode_lines, avx2::decode_text},
#endif
};

}  // namespace talvine::base64
