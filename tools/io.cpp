#include "io.h"

#include <cerrno>
#include <cstring>

namespace talvine::tool {
namespace {

bool is_stdin(const std::string &path) { return path.empty() || path == "-"; }

Failure system_failure(const std::string &what) { return {what, std::strerror(errno)}; }

}  // namespace

Input::Input(const std::string &path)
    : file_(is_stdin(path) ? stdin : std::fopen(path.c_str(), "rb")),
      name_(is_stdin(path) ? "standard input" : path) {
    if (file_ == nullptr) throw system_failure(name_);
}

Input::~Input() {
    if (file_ != stdin) std::fclose(file_);
}

std::size_t Input::read(char *dst, std::size_t n) {
    const std::size_t got = std::fread(dst, 1, n, file_);
    if (got < n && std::ferror(file_)) throw system_failure(name_);
    return got;
}

void Output::write(const char *data, std::size_t n) {
    if (n != 0 && std::fwrite(data, 1, n, stdout) != n) throw system_failure("standard output");
}

void Output::finish() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) throw system_failure("standard output");
}

std::string read_table(const std::string &path) {
    if (path.empty()) throw Failure{"--table", "the file name is empty"};
    Input in(path);
    std::string table;
    char block[4096];
    for (std::size_t got; (got = in.read(block, sizeof block)) != 0;) table.append(block, got);
    if (table.find('\0') != std::string::npos) throw Failure{path, "a table cannot contain a zero byte"};
    return table;
}

}  // namespace talvine::tool
