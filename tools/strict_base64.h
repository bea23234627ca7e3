// Base64 as other tools write it, for decode --strict: symbols, line ends
// (LF or CR LF), and "=" padding that completes the last group; nothing
// else, and nothing after the padding but line ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "io.h"

namespace talvine::tool {

class StrictBase64 {
public:
    explicit StrictBase64(const Source &in) : in_(in) {}

    // Checks the next n bytes of the text; returns how many come before the
    // first bad one (n when none is bad).
    std::size_t check(const char *p, std::size_t n);

    // Throws the failure for the bad byte that check found.
    [[noreturn]] void fail() const;

    // Checks the end of the text: a group that padding began is complete,
    // no group holds a single symbol, and a CR has its LF.
    void finish() const;

private:
    [[noreturn]] void fail(std::uint64_t offset, const std::string &why) const;

    const Source &in_;
    std::uint64_t offset_ = 0;  // of the next byte
    unsigned symbols_ = 0;      // modulo 4
    unsigned pads_ = 0;
    unsigned needed_ = 0;       // the pads that complete the group
    bool after_cr_ = false;
    std::uint64_t bad_ = 0;
    std::string why_;
};

}  // namespace talvine::tool
