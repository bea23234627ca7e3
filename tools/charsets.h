// Single-byte charsets by name, from the system's own charset data through
// iconv(3).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace talvine::tool {

// What becomes of each byte when text goes from one charset to another.
struct CharsetTable {
    enum Fate : std::uint8_t { Kept, Replaced, UndefinedInSource, MissingInTarget };
    std::string from;
    std::string to;
    // One pair for every byte whose character both charsets hold and whose
    // bytes differ: the byte in `from`, then the byte in `to`.
    std::string pairs;
    std::array<Fate, 256> fate{};
};

// Builds the table with iconv; a name that iconv does not know, or a
// charset that is not single-byte, is a Failure naming it.
CharsetTable charset_table(const std::string &from, const std::string &to);

// The single-byte charsets that iconv knows, sorted, each as its name
// followed by its aliases.
std::vector<std::vector<std::string>> single_byte_charsets();

}  // namespace talvine::tool
