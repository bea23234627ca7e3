/*
 * Maps each row to one export and brings the results to a single byte count: the coders report it
 * through a pointer, translation as its return value.
 */
#include "calls.h"

namespace talvine::bench {

std::size_t call(const Exports &library, Op op, const Input &in, char *out) {
    const auto n = static_cast<std::int32_t>(in.size());
    std::int32_t length = 0;
    switch (op) {
        case Op::Encode:
        case Op::EncodeLines:
            library.encode(nullptr, in.data(), n, &out, &length, op == Op::Encode ? 0 : kLineLength);
            break;
        case Op::Decode:
        case Op::DecodeLines:
            // No length goes in, so the text's end must show in the data itself: Input keeps a
            // zero after it.
            library.decode_base64("", in.data(), &out, &length);
            break;
        case Op::QpProse:
        case Op::QpCyrillic:
            library.decode_qp("", in.data(), &out, &length);
            break;
        case Op::TranslateDense:
        case Op::TranslateSparse:
            length = library.translate(in.table.c_str(), &out, n, 1);
            break;
    }
    return static_cast<std::size_t>(length);
}

}  // namespace talvine::bench
