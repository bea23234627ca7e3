// Fuzzes the tool's streams.  Each job runs over the data in chunks of a
// size that the input picks (1 byte up) and must give, byte for byte and
// with the same error, what one chunk over the whole data gives, and what
// one library call or a plain model of the job gives.  The memory that a
// run allocates stays within a bound set by the chunk size, not by the
// length of the data.  When the input asks, the same job also runs as the
// tool runs it, over the data cut into one to three files read one after
// the other and written with -o: the file holds the output when the job
// succeeds, and is left as it was, with no temporary file beside it, when
// it fails; an error names the file and the offset in it.  The
// charsets come from the list that `talvine charsets` prints, and a table
// that `talvine table` prints translates as the charsets do.
//
// Input layout: byte 0 picks the job, its options and the number of files,
// bytes 1 and 2 the chunk size (and where the files are cut), byte 3 a line
// length or a pair of charsets, byte 4 the length of a recode table that
// follows (or, with byte 3 from 128 up, the second charset); the rest is
// the data.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "charsets.h"
#include "chunks.h"
#include "io.h"
#include "streams.h"
#include "talvine.h"

// Every allocation of a run is counted: a header before each block keeps
// its size and whether it was counted, so blocks made before the run may be
// freed during it.
namespace {

struct Header {
    std::size_t size;
    bool counted;
    alignas(std::max_align_t) unsigned char rest[1];
};
constexpr std::size_t kHeader = offsetof(Header, rest);

bool measuring = false;
std::int64_t live = 0;
std::int64_t peak = 0;

void *allocate(std::size_t n) noexcept {
    auto *h = static_cast<Header *>(std::malloc(kHeader + n));
    if (h == nullptr) return nullptr;
    h->size = n;
    h->counted = measuring;
    if (measuring) peak = std::max(peak, live += static_cast<std::int64_t>(n));
    return h->rest;
}

void release(void *p) noexcept {
    if (p == nullptr) return;
    auto *h = reinterpret_cast<Header *>(static_cast<unsigned char *>(p) - kHeader);
    if (h->counted) live -= static_cast<std::int64_t>(h->size);
    std::free(h);
}

void *allocate_or_throw(std::size_t n) {
    void *p = allocate(n);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace

void *operator new(std::size_t n) { return allocate_or_throw(n); }
void *operator new[](std::size_t n) { return allocate_or_throw(n); }
void *operator new(std::size_t n, const std::nothrow_t &) noexcept { return allocate(n); }
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept { return allocate(n); }
void operator delete(void *p) noexcept { release(p); }
void operator delete[](void *p) noexcept { release(p); }
void operator delete(void *p, std::size_t) noexcept { release(p); }
void operator delete[](void *p, std::size_t) noexcept { release(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { release(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { release(p); }

namespace {

using namespace talvine::tool;

class MemorySource final : public Source {
public:
    explicit MemorySource(std::string_view data) : data_(data) {}
    std::size_t read(char *dst, std::size_t n) override {
        n = std::min(n, data_.size() - at_);
        std::copy_n(data_.data() + at_, n, dst);
        at_ += n;
        return n;
    }
    std::string place(std::uint64_t offset) const override { return "input, offset " + std::to_string(offset); }

private:
    std::string_view data_;
    std::size_t at_ = 0;
};

class MemorySink final : public Sink {
public:
    explicit MemorySink(std::string &out) : out_(out) {}
    void write(const char *data, std::size_t n) override { out_.append(data, n); }

private:
    std::string &out_;
};

enum class Job { Encode, Decode, QpDecode, QpEncode, Translate };

struct Case {
    Job job;
    Settings settings;
    std::string table;  // the pair table as given, when there is one
    bool reverse = false;
    bool charsets = false;
    const CharsetTable *charset = nullptr;  // with charsets
};

struct Outcome {
    std::string out;
    std::string error;
    std::int64_t peak = 0;
};

// Runs the job over `in` into `out`; the error, if any, goes to `error`.
void run_job(const Case &c, std::size_t chunk, Source &in, Sink &out, std::string &error) {
    Settings s = c.settings;
    s.chunk = chunk;
    try {
        switch (c.job) {
            case Job::Encode: encode_base64(in, out, s); break;
            case Job::Decode: decode_base64(in, out, s); break;
            case Job::QpDecode: decode_qp(in, out, s); break;
            case Job::QpEncode: encode_qp(in, out, s); break;
            case Job::Translate: translate(in, out, s); break;
        }
    } catch (const Failure &f) {
        error = f.what + ": " + f.why;
    }
}

Outcome run(const Case &c, std::size_t chunk, std::string_view data) {
    Outcome o;
    // The output never needs more than this, so the sink makes no
    // allocation of its own during the run.
    o.out.reserve(4 * data.size() + 4096);
    MemorySource in(data);
    MemorySink out(o.out);
    live = peak = 0;
    measuring = true;
    run_job(c, chunk, in, out, o.error);
    measuring = false;
    o.peak = peak;
    return o;
}

#define require(ok) check((ok), #ok)

void check(bool ok, const char *what) {
    if (ok) return;
    std::fprintf(stderr, "stream_fuzzer: failed: %s\n", what);
    std::abort();
}

// The charset pairs that the tests compare with iconv, both ways, and one
// that leaves many bytes without a counterpart.
constexpr std::array<std::array<const char *, 2>, 6> kCharsets{{{"CP1251", "KOI8-R"},
                                                                 {"CP866", "CP1251"},
                                                                 {"ISO-8859-5", "KOI8-R"},
                                                                 {"CP850", "ISO-8859-1"},
                                                                 {"CP1252", "ISO-8859-15"},
                                                                 {"KOI8-R", "ISO-8859-1"}}};

// The charsets that `talvine charsets` lists, by their names.  Each one's
// table to its last alias is its table to itself (which changes the bytes
// that share a character with another byte, as iconv does).
const std::vector<std::string> &listed_charsets() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> found;
        for (const std::vector<std::string> &entry : single_byte_charsets()) {
            const CharsetTable same = charset_table(entry.front(), entry.front());
            const CharsetTable alias = charset_table(entry.front(), entry.back());
            require(alias.pairs == same.pairs && alias.fate == same.fate);
            found.push_back(entry.front());
        }
        require(found.size() > 100);
        return found;
    }();
    return names;
}

// A pair of those above when `knob` is below 128, otherwise two of the
// listed charsets that `knob` and `second` pick; each table is made once.
const CharsetTable &charset_table_for(unsigned knob, unsigned second) {
    static std::map<unsigned, CharsetTable> tables;
    const unsigned key = knob < 128 ? knob % (2 * kCharsets.size()) : 256 + ((knob - 128) << 8 | second);
    if (const auto found = tables.find(key); found != tables.end()) return found->second;
    std::string from, to;
    if (knob < 128) {
        const auto &pair = kCharsets[key % kCharsets.size()];
        const bool back = key / kCharsets.size() != 0;
        from = pair[back ? 1 : 0];
        to = pair[back ? 0 : 1];
    } else {
        const std::vector<std::string> &names = listed_charsets();
        from = names[(key - 256) % names.size()];
        to = names[(key - 256) / names.size() % names.size()];
    }
    return tables.emplace(key, charset_table(from, to)).first->second;
}

// ---- one library call, or a plain model, over the whole data ----

std::string library_encode(std::string_view data, std::int32_t columns) {
    std::string text(3 * data.size() + 8, '\0');  // 8n/6 symbols, and an LF after each at most
    char *p = text.data();
    std::int32_t length = 0;
    if (!data.empty()) fnEncoderB64(nullptr, data.data(), static_cast<std::int32_t>(data.size()), &p, &length, columns);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// What base64 -w COLUMNS writes: padded text, an LF after every COLUMNS
// characters and at the end of a last line that is not full.
std::string padded_model(std::string_view data, std::int32_t columns) {
    const std::string flat = library_encode(data, 0) + std::string((3 - data.size() % 3) % 3, '=');
    if (columns == 0) return flat;
    std::string text;
    for (std::size_t i = 0; i < flat.size(); ++i) {
        text += flat[i];
        if ((i + 1) % static_cast<std::size_t>(columns) == 0) text += '\n';
    }
    if (!text.empty() && text.back() != '\n') text += '\n';
    return text;
}

std::string library_decode(std::string_view data, const std::string &table) {
    std::string text(data);
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    std::string out(text.size() + 1, '\0');
    char *p = out.data();
    std::int32_t count = 0;
    fnDecoderB64(table.c_str(), text.c_str(), &p, &count);
    out.resize(static_cast<std::size_t>(count));
    return out;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Quoted-printable with zero bytes as ordinary bytes, a byte at a time.
std::string qp_model(std::string_view t) {
    std::string out;
    for (std::size_t i = 0; i < t.size();) {
        if (t[i] != '=') {
            out += t[i++];
        } else if (i + 1 == t.size()) {
            ++i;
        } else if (t[i + 1] == '\n') {
            i += 2;
        } else if (i + 2 < t.size() && is_hex(t[i + 1]) && is_hex(t[i + 2])) {
            out += static_cast<char>(std::stoi(std::string(t.substr(i + 1, 2)), nullptr, 16));
            i += 3;
        } else {
            out += t[i++];
        }
    }
    return out;
}

// Mail as stored: "=", up to kMaxPadding blanks and a line end (or the end
// of the text) is a soft break.
std::string soft_break_model(std::string_view t) {
    std::string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        out += t[i];
        if (t[i] != '=') continue;
        std::size_t j = i + 1;
        while (j < t.size() && is_blank(t[j])) ++j;
        if (j - i - 1 > kMaxPadding) continue;
        const std::size_t line_end = t.substr(j, 1) == "\n" ? 1 : t.substr(j, 2) == "\r\n" ? 2 : 0;
        if (line_end == 0 && j != t.size()) continue;
        if (line_end != 0) out += '\n';
        i = j + line_end - 1;
    }
    return out;
}

std::string library_translate(std::string_view data, const std::string &table, bool reverse) {
    std::string out(data);
    char *p = out.data();
    if (!out.empty()) fnTalvineXLT(table.c_str(), &p, static_cast<std::int32_t>(out.size()), reverse ? 0 : 1);
    return out;
}

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
    return s;
}

// Checks what only the job itself knows; `whole` ran as one chunk.  With
// charsets the expected bytes end where the first byte that stops the job
// stands.
void check_against_models(const Case &c, std::string_view data, const Outcome &whole) {
    const Settings &s = c.settings;
    const auto recoded = [&](std::string bytes) {
        bytes.resize(s.recode.run(bytes.data(), bytes.size()));
        return bytes;
    };
    switch (c.job) {
        case Job::Encode:
            require(whole.out == (s.pad ? padded_model(data, s.columns) : library_encode(data, s.columns)));
            break;
        case Job::Decode:
            if (s.strict) {
                // What strict mode writes before an error is decoded from a
                // prefix of the text.
                const std::string all = c.charsets ? recoded(library_decode(data, "")) : library_decode(data, c.table);
                require(whole.error.empty() ? whole.out == all : all.compare(0, whole.out.size(), whole.out) == 0);
            } else {
                require(whole.out == (c.charsets ? recoded(library_decode(data, "")) : library_decode(data, c.table)));
            }
            break;
        case Job::QpDecode: {
            const std::string text = s.crlf ? soft_break_model(data) : std::string(data);
            if (c.charsets) {
                require(whole.out == recoded(qp_model(text)));
                break;
            }
            require(whole.out == library_translate(qp_model(text), c.table, false));
            if (text.find('\0') != std::string::npos) break;
            std::string out(text.size() + 1, '\0');
            char *p = out.data();
            std::int32_t count = 0;
            fnDecoderQP(c.table.c_str(), text.c_str(), &p, &count);
            require(whole.out == out.substr(0, static_cast<std::size_t>(count)));
            break;
        }
        case Job::QpEncode: {
            // Lines of at most 76 bytes that the library decodes back.
            const std::string text = s.crlf ? replace_all(whole.out, "\r\n", "\n") : whole.out;
            std::size_t line = 0;
            for (char b : text) {
                line = b == '\n' ? 0 : line + 1;
                require(line <= 76);
            }
            require(text.find('\0') == std::string::npos);
            std::string decoded(text.size() + 1, '\0');
            char *p = decoded.data();
            std::int32_t count = 0;
            fnDecoderQP("", text.c_str(), &p, &count);
            decoded.resize(static_cast<std::size_t>(count));
            const std::string expected = c.charsets ? recoded(std::string(data)) : std::string(data);
            require(decoded == (s.crlf ? replace_all(expected, "\r\n", "\n") : expected));
            break;
        }
        case Job::Translate:
            require(whole.out == (c.charsets ? recoded(std::string(data)) : library_translate(data, c.table, c.reverse)));
            // What `talvine table` prints, used as a table file, carries
            // every byte as the charsets do when no byte stops the job.
            if (c.charsets && whole.error.empty()) require(whole.out == library_translate(data, c.charset->pairs, false));
            break;
    }
}

// ---- the job as the tool runs it: files in, -o out ----

std::vector<std::string> entries(const std::string &dir) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto &entry : std::filesystem::directory_iterator(dir, ignored)) names.push_back(entry.path().string());
    return names;
}

// A directory of its own for each run, in memory where the system has
// /dev/shm; removed with its files when the run is done.
class Scratch {
public:
    Scratch() {
        path_ = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/stream_fuzzer.XXXXXX";
        require(::mkdtemp(path_.data()) != nullptr);
    }
    ~Scratch() {
        for (const std::string &name : entries(path_)) ::unlink(name.c_str());
        ::rmdir(path_.c_str());
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

void write_file(const std::string &path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    require(fd >= 0);
    require(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

std::string read_file(const std::string &path) {
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    require(fd >= 0);
    char block[4096];
    for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;) bytes.append(block, static_cast<std::size_t>(got));
    ::close(fd);
    return bytes;
}

// The data cut into `files` files at places that `cuts` picks, read one
// after the other, the output written with -o over a file that holds other
// bytes.  `whole` is the same job over memory in one chunk.  The chunks are
// those of the streamed run, but never fewer than a sixteenth of the data:
// each is a read of a file.
void check_as_the_tool_runs(const Case &c, std::size_t chunk, std::string_view data, unsigned files, unsigned cuts,
                            const Outcome &whole) {
    const Scratch scratch;
    const std::string &dir = scratch.path();
    std::vector<std::size_t> at{0, data.size()};
    for (std::uint64_t k = 1; k < files; ++k) at.push_back((cuts * 2654435761u * k) % (data.size() + 1));
    std::sort(at.begin(), at.end());
    std::vector<std::string> paths;
    for (unsigned k = 0; k < files; ++k) {
        paths.push_back(dir + "/in" + std::to_string(k));
        write_file(paths.back(), data.substr(at[k], at[k + 1] - at[k]));
    }
    const std::string target = dir + "/out";
    const std::string before = "what the file held before";
    write_file(target, before);

    std::string error;
    {
        FileSource in(paths);
        FileSink out(target);
        in.check_not_output(out.fd());
        run_job(c, std::max(chunk, data.size() / 16), in, out, error);
        if (error.empty()) out.commit();
    }
    require(read_file(target) == (error.empty() ? whole.out : before));
    require(entries(dir).size() == files + 1);  // no temporary file is left

    // The same error; where the memory source names "input, offset X", a
    // file that holds the byte X, and the offset in it.
    const std::string prefix = "input, offset ";
    if (whole.error.rfind(prefix, 0) != 0) {
        require(error == whole.error);
    } else {
        const std::size_t colon = whole.error.find(':');
        const std::uint64_t offset = std::stoull(whole.error.substr(prefix.size(), colon - prefix.size()));
        bool named = false;
        for (unsigned k = 0; k < files; ++k)
            named = named || (at[k] <= offset && offset <= at[k + 1] &&
                              error == paths[k] + ", offset " + std::to_string(offset - at[k]) + whole.error.substr(colon));
        require(named);
    }

    // A non-empty input that is also the output is refused, as cat does.
    const auto first = std::find_if(paths.begin(), paths.end(), [&](const std::string &p) { return !read_file(p).empty(); });
    if (first == paths.end()) return;
    const int append = ::open(first->c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    require(append >= 0);
    bool refused = false;
    try {
        FileSource(paths).check_not_output(append);
    } catch (const Failure &f) {
        refused = f.what == *first && f.why == "input file is output file";
    }
    ::close(append);
    require(refused);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *raw, std::size_t size) {
    if (size < 5) return 0;
    const std::string_view input(reinterpret_cast<const char *>(raw), size);
    Case c;
    const unsigned pick = raw[0];
    c.job = static_cast<Job>(pick % 5);
    const bool option = (pick / 5) % 2 != 0;  // --pad, --strict, --crlf or --reverse
    c.charsets = (pick / 10) % 3 == 0 && c.job != Job::Encode;
    const bool keep = (pick / 30) % 2 != 0;
    const unsigned files = std::min(pick / 60, 3u);  // as the tool runs it, over that many files
    const unsigned knob = raw[3];
    const std::size_t table_len = std::min<std::size_t>(raw[4], size - 5);
    const std::string_view table_bytes = input.substr(5, table_len);
    const std::string_view data = input.substr(5 + table_len);
    // Chunks of 1 to 64 bytes most of the time, up to 64 KiB otherwise.
    const unsigned picked_chunk = raw[1] | raw[2] << 8;
    const std::size_t chunk = 1 + (picked_chunk & 0x8000 ? picked_chunk & 63 : picked_chunk);

    Settings &s = c.settings;
    s.pad = c.job == Job::Encode && option;
    s.strict = c.job == Job::Decode && option;
    s.crlf = (c.job == Job::QpDecode || c.job == Job::QpEncode) && option;
    c.reverse = c.job == Job::Translate && option;
    if (c.job == Job::Encode) {
        constexpr std::int32_t kWide[] = {1000, 4096, 65536, kMaxColumns};
        s.columns = knob < 200 ? static_cast<std::int32_t>(knob) : kWide[knob % 4];
    }
    if (c.charsets) {
        c.charset = &charset_table_for(knob, raw[4]);
        s.recode = Recode(*c.charset, keep);
    } else if (c.job != Job::Encode && c.job != Job::QpEncode) {
        // A table is read up to its first zero byte, as a file with one is refused.
        c.table = std::string(table_bytes.substr(0, table_bytes.find('\0')));
        s.recode = Recode(c.table, c.reverse);
    }

    const Outcome whole = run(c, data.size() + 1, data);
    const Outcome streamed = run(c, chunk, data);
    require(streamed.out == whole.out && streamed.error == whole.error);
    check_against_models(c, data, whole);
    if (files != 0) check_as_the_tool_runs(c, chunk, data, files, picked_chunk, whole);

    // Memory: a few buffers of a chunk each (at most 4 bytes out per byte
    // in), none larger than twice what arrived or 64 KiB, whatever the data.
    const std::size_t read = c.job == Job::Encode ? encode_chunk(chunk, s.columns) : chunk;
    const std::size_t buffer = std::min(read, std::max<std::size_t>(std::size_t{64} << 10, 2 * data.size()));
    require(streamed.peak <= static_cast<std::int64_t>(8 * (buffer + Chunks::kMaxKept) + 4096));
    return 0;
}
