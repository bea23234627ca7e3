// Files, standard input and output for the tool, and the one kind of failure
// that ends it: "talvine: <what>: <why>".
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace talvine::tool {

struct Failure {
    std::string what;
    std::string why;
};

// A byte stream read from a file, or from standard input when the path is
// empty or "-".  Opened on construction, so that a missing file is reported
// before anything is written.
class Input {
public:
    explicit Input(const std::string &path);
    ~Input();
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;

    // Reads up to n bytes into dst; fewer only at the end of the input.
    std::size_t read(char *dst, std::size_t n);

private:
    std::FILE *file_;
    std::string name_;
};

// Standard output, with every write checked.
class Output {
public:
    void write(const char *data, std::size_t n);
    void put(char byte) { write(&byte, 1); }
    void finish();
};

// A recode table: the file's bytes exactly as they stand (a trailing LF is
// part of the table).  The library takes tables as zero-terminated text, so a
// zero byte in the file is refused.
std::string read_table(const std::string &path);

}  // namespace talvine::tool
