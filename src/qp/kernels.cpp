#include "qp/kernels.h"

#ifdef TALVINE_X86
#include "qp/x86/kernels.h"
#endif

namespace talvine::qp {
namespace {

// The portable back-end leaves everything to the scalar scan.
Progress no_blocks(const std::uint8_t *, std::size_t, std::uint8_t *) { return {0, 0}; }

// In the order of BackendId.
constexpr Kernels kTable[kBackendCount] = {
    {no_blocks},
#ifdef TALVINE_X86
    {ssse3::decode_blocks},
    {avx2::decode_blocks},
#endif
};

}  // namespace

const Kernels &kernels_for(const Backend &be) { return be.in(kTable); }

}  // namespace talvine::qp
