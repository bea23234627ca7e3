// The one export call that each row makes, shared by both benchmarks so
// that they time the same work.
#pragma once

#include <cstddef>

#include "inputs.h"
#include "talvine.h"

namespace talvine::bench {

// The library's exports, as linked or as found in a loaded Talvine.dll.
struct Exports {
    decltype(&fnTalvineXLT) translate;
    decltype(&fnEncoderB64) encode;
    decltype(&fnDecoderB64) decode_base64;
    decltype(&fnDecoderQP) decode_qp;
};

// Runs row `op` once over `in` into `out`, which the translation rows
// translate in place and which must then hold a copy of in.text; returns the
// count of bytes written.  Repeated translation does the same work each
// time: the CP1251 to KOI8-R pairs turn the 64 Cyrillic letters into each
// other and leave every other byte of the inputs alone.
std::size_t call(const Exports &library, Op op, const Input &in, char *out);

}  // namespace talvine::bench
