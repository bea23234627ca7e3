// blocks_impl.h instantiated for SSSE3 and for AVX2, and short_impl.h for
// AVX2.
#include "translate/x86/blocks.h"

#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/x86/vectors.h"
#include "translate/pair_map.h"

namespace talvine::translate::ssse3 {
using V = x86::Ssse3;
#define TALVINE_TARGET TALVINE_TARGET_SSSE3
#include "translate/x86/blocks_impl.h"
#undef TALVINE_TARGET
}  // namespace talvine::translate::ssse3

namespace talvine::translate::avx2 {
using V = x86::Avx2;
#define TALVINE_TARGET TALVINE_TARGET_AVX2
#include "translate/x86/blocks_impl.h"
#include "translate/x86/short_impl.h"
#undef TALVINE_TARGET
}  // namespace talvine::translate::avx2
