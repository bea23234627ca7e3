/*
 * Validates Base64 text piece by piece. Counters persist between check calls, so a group, its
 * padding or a CR LF may straddle two pieces. A short count from check leaves the offset and
 * reason for fail to throw; otherwise finish, after the last piece, judges what only the end can
 * settle.
 */
#include "strict_base64.h"

#include "base64/alphabet.h"

namespace talvine::tool {
namespace {

std::string shown(unsigned char b) {
    std::string s = std::string("byte 0x") + kHexDigits[b >> 4] + kHexDigits[b & 15];
    if (b > ' ' && b < 0x7F) s += std::string(" '") + static_cast<char>(b) + "'";
    return s;
}

}  // namespace

std::size_t StrictBase64::check(const char *p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i, ++offset_) {
        const auto c = static_cast<unsigned char>(p[i]);
        // A CR is judged one byte late, possibly in the next call, hence offset_ - 1.
        if (after_cr_ && c != '\n') {
            bad_ = offset_ - 1;
            why_ = "a CR is not followed by LF";
            return i;
        }
        if (base64::is_symbol(c)) {
            if (pads_ != 0) why_ = "a symbol after the padding";
            symbols_ = (symbols_ + 1) % 4;
        } else if (c == '\r' || c == '\n') {
            after_cr_ = c == '\r';
        } else if (c == '=') {
            // One or two symbols of a last group leave 2 or 3 pads to go.
            if (pads_ == 0 && symbols_ < 2) why_ = "\"=\" where no padding can stand";
            // Set at the first pad: after "QQ", needed_ is 2, so a third "=" fails.
            if (pads_ == 0) needed_ = 4 - symbols_;
            if (++pads_ > needed_) why_ = "more padding than the group needs";
        } else {
            why_ = shown(c) + " is neither a symbol, a line end nor padding";
        }
        if (!why_.empty()) {
            bad_ = offset_;
            return i;
        }
    }
    return n;
}

void StrictBase64::fail() const { fail(bad_, why_); }

void StrictBase64::fail(std::uint64_t offset, const std::string &why) const { throw Failure{in_.place(offset), why}; }

void StrictBase64::finish() const {
    if (after_cr_) fail(offset_ - 1, "a CR is not followed by LF");
    if (pads_ != 0 && pads_ < needed_) fail(offset_, "the padding ends early");
    // Two or three symbols without padding pass; one holds only 6 bits, less than a byte.
    if (pads_ == 0 && symbols_ == 1) fail(offset_, "the last group holds a single symbol");
}

}  // namespace talvine::tool
