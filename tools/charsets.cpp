#include "charsets.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "io.h"

namespace talvine::tool {
namespace {

// One iconv conversion descriptor, closed on destruction.
class Conversion {
public:
    Conversion(const std::string &to, const std::string &from) : cd_(::iconv_open(to.c_str(), from.c_str())) {}
    ~Conversion() {
        if (ok()) ::iconv_close(cd_);
    }
    Conversion(const Conversion &) = delete;
    Conversion &operator=(const Conversion &) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    enum class Result { Converted, Invalid, Incomplete };

    // Converts the byte b alone, from the initial state, and flushes what
    // the conversion holds back after it.  A conversion that iconv calls
    // irreversible counts as invalid: the tables are exact.
    Result convert(unsigned char b, std::string &out) {
        ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char in = static_cast<char>(b);
        char *in_p = &in;
        std::size_t in_left = 1;
        char buffer[64];
        char *out_p = buffer;
        std::size_t out_left = sizeof buffer;
        const std::size_t failed = static_cast<std::size_t>(-1);
        const std::size_t irreversible = ::iconv(cd_, &in_p, &in_left, &out_p, &out_left);
        if (irreversible == failed) return errno == EINVAL ? Result::Incomplete : Result::Invalid;
        if (irreversible != 0 || ::iconv(cd_, nullptr, nullptr, &out_p, &out_left) == failed) return Result::Invalid;
        out.assign(buffer, out_p);
        return Result::Converted;
    }

private:
    iconv_t cd_;
};

enum class Kind { Unknown, MultiByte, SingleByte };

struct Probe {
    Kind kind = Kind::Unknown;
    std::array<bool, 256> defined{};
};

// Decodes every byte of the charset alone.  A byte that starts a longer
// sequence, or one that gives no character (a shift of a stateful charset),
// shows a charset that is not single-byte.  Names carrying iconv's options
// ("//TRANSLIT") are not charset names: a table must be exact.
Probe probe(const std::string &name) {
    Probe p;
    if (name.empty() || name.find('/') != std::string::npos) return p;
    Conversion decode("UTF-32LE", name);
    if (!decode.ok()) return p;
    p.kind = Kind::SingleByte;
    std::string character;
    for (int b = 0; b < 256; ++b) {
        const Conversion::Result r = decode.convert(static_cast<unsigned char>(b), character);
        if (r == Conversion::Result::Incomplete || (r == Conversion::Result::Converted && character.empty())) {
            p.kind = Kind::MultiByte;
            break;
        }
        p.defined[b] = r == Conversion::Result::Converted;
    }
    return p;
}

Probe single_byte(const std::string &name) {
    Probe p = probe(name);
    if (p.kind == Kind::Unknown) throw Failure{name, "iconv knows no such charset"};
    if (p.kind == Kind::MultiByte) throw Failure{name, "not a single-byte charset"};
    return p;
}

// iconv's module lists: the directories of GCONV_PATH, then the system's.
std::vector<std::filesystem::path> module_lists() {
    std::vector<std::filesystem::path> dirs;
    if (const char *path = std::getenv("GCONV_PATH")) {
        std::istringstream parts(path);
        for (std::string dir; std::getline(parts, dir, ':');)
            if (!dir.empty()) dirs.emplace_back(dir);
    }
    dirs.emplace_back(TALVINE_GCONV_DIR);
    std::vector<std::filesystem::path> lists;
    std::error_code ignored;
    for (const auto &dir : dirs) {
        if (std::filesystem::is_regular_file(dir / "gconv-modules", ignored)) lists.push_back(dir / "gconv-modules");
        std::vector<std::filesystem::path> more;
        for (const auto &entry : std::filesystem::directory_iterator(dir / "gconv-modules.d", ignored))
            if (entry.path().extension() == ".conf") more.push_back(entry.path());
        std::sort(more.begin(), more.end());
        lists.insert(lists.end(), more.begin(), more.end());
    }
    return lists;
}

// "CP1251//" -> "CP1251".
std::string charset_name(std::string field) {
    while (!field.empty() && field.back() == '/') field.pop_back();
    return field;
}

}  // namespace

CharsetTable charset_table(const std::string &from, const std::string &to) {
    const Probe source = single_byte(from);
    single_byte(to);
    Conversion convert(to, from);
    if (!convert.ok()) throw Failure{from + " to " + to, std::strerror(errno)};
    CharsetTable table{from, to, {}, {}};
    std::string out;
    for (int b = 0; b < 256; ++b) {
        CharsetTable::Fate &fate = table.fate[b];
        if (!source.defined[b]) {
            fate = CharsetTable::UndefinedInSource;
        } else if (convert.convert(static_cast<unsigned char>(b), out) != Conversion::Result::Converted ||
                   out.size() != 1 || (out[0] == '\0') != (b == 0)) {
            // A zero byte can stand in no table, so a character that becomes
            // one (or comes from one) cannot be carried over.
            fate = CharsetTable::MissingInTarget;
        } else if (static_cast<unsigned char>(out[0]) == b) {
            fate = CharsetTable::Kept;
        } else {
            fate = CharsetTable::Replaced;
            table.pairs += static_cast<char>(b);
            table.pairs += out[0];
        }
    }
    return table;
}

std::vector<std::vector<std::string>> single_byte_charsets() {
    // Each name that a module converts, with the aliases that point at it.
    // glibc builds ASCII in, so no module list names it.
    std::map<std::string, std::set<std::string>> charsets{{"ANSI_X3.4-1968", {"ASCII", "US-ASCII"}}};
    std::map<std::string, std::set<std::string>> aliases;
    const auto lists = module_lists();
    if (lists.empty()) throw Failure{"charsets", "iconv's module list (gconv-modules) is not found"};
    for (const auto &list : lists) {
        std::ifstream in(list);
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line.substr(0, line.find('#')));
            std::string keyword, first, second;
            fields >> keyword >> first >> second;
            if (keyword == "alias") aliases[charset_name(second)].insert(charset_name(first));
            if (keyword != "module") continue;
            for (const std::string &field : {first, second})
                if (field != "INTERNAL") charsets[charset_name(field)];
        }
    }
    std::vector<std::vector<std::string>> found;
    for (auto &[name, names] : charsets) {
        if (probe(name).kind != Kind::SingleByte) continue;
        names.merge(aliases[name]);
        std::vector<std::string> entry{name};
        entry.insert(entry.end(), names.begin(), names.end());
        found.push_back(std::move(entry));
    }
    return found;
}

}  // namespace talvine::tool
