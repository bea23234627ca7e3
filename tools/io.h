// Where the tool's bytes come from and go to, and the one kind of failure
// that ends it: "talvine: <what>: <why>".  Streams read a Source and write a
// Sink, so that the fuzzer can run them over memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace talvine::tool {

struct Failure {
    std::string what;
    std::string why;
};

// The digits of a byte shown in hexadecimal, in messages and escapes.
inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// A byte stream.
class Source {
public:
    virtual ~Source() = default;
    // Reads up to n bytes into dst; fewer only at the end of the input.
    virtual std::size_t read(char *dst, std::size_t n) = 0;
    // Names the byte at `offset` of the stream (counted from 0) for an
    // error: "letter.txt, offset 17".
    virtual std::string place(std::uint64_t offset) const = 0;
};

class Sink {
public:
    virtual ~Sink() = default;
    virtual void write(const char *data, std::size_t n) = 0;
};

// Files read one after the other as one stream; an empty list, or "-" in
// it, stands for standard input.  Every file is opened on construction, so
// that a missing one is reported before anything is written.
class FileSource final : public Source {
public:
    explicit FileSource(const std::vector<std::string> &paths);
    ~FileSource() override;
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;

    std::size_t read(char *dst, std::size_t n) override;
    std::string place(std::uint64_t offset) const override;

    // Refuses, as cat does, to read a regular file that is also where the
    // output goes (the descriptor `out`): its output would grow it forever.
    void check_not_output(int out) const;

private:
    struct File {
        int fd;
        std::string name;
        std::uint64_t start;  // the stream offset of its first byte, once reached
    };
    std::vector<File> files_;
    std::size_t current_ = 0;
    std::uint64_t offset_ = 0;
};

// Standard output, every write checked.
class StdoutSink final : public Sink {
public:
    void write(const char *data, std::size_t n) override;
};

// Output to a named file that appears only complete: the bytes go to a
// temporary file in the same directory, which commit() renames over the
// target.  Without commit (an error, a signal) the temporary file is
// removed and the target is left as it was.  A target that exists and is
// no regular file (a device, a pipe) is written directly.
class FileSink final : public Sink {
public:
    explicit FileSink(const std::string &path);
    ~FileSink() override;
    FileSink(const FileSink &) = delete;
    FileSink &operator=(const FileSink &) = delete;

    void write(const char *data, std::size_t n) override;
    void commit();
    int fd() const { return fd_; }

private:
    std::string path_;
    std::string temporary_;  // empty when writing the target directly
    int fd_ = -1;
};

// The longest table file that is read: the table's effect is at most 255
// pairs (one per byte value that can be replaced), so any longer file is
// almost surely not a table, and reading stops here rather than at the end
// of an endless file.
inline constexpr std::size_t kMaxTableBytes = std::size_t{1} << 20;

// A recode table: the file's bytes exactly as they stand (a trailing LF is
// part of the table).  The library takes tables as zero-terminated text, so
// a zero byte is refused as soon as it is read.
std::string read_table(const std::string &path);

}  // namespace talvine::tool
