/*
 * Connects the tool's byte streams to file descriptors and turns failed system calls into Failure
 * exceptions. FileSource joins its inputs into one stream and notes where each began, so that a
 * stream offset can be traced back to a file. FileSink writes beside its target and renames on
 * commit. The temporary path is also held in one process-wide array for the signal handler, so
 * only one such sink can be protected at a time.
 */
#include "io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace talvine::tool {
namespace {

// The start of a file that reading has not come to yet; place() skips such files.
constexpr std::uint64_t kNotReached = std::numeric_limits<std::uint64_t>::max();

Failure system_failure(const std::string &what, int error = errno) { return {what, std::strerror(error)}; }

bool is_stdin(const std::string &path) { return path == "-"; }

// Writes all of data to fd, or throws naming `what`.
void write_all(int fd, const char *data, std::size_t n, const std::string &what) {
    while (n != 0) {
        const ssize_t done = ::write(fd, data, n);
        if (done < 0) {
            if (errno == EINTR) continue;
            throw system_failure(what);
        }
        // A write may take only part: if 4 of 10 bytes go out, the next round offers the remaining
        // 6.
        data += done;
        n -= static_cast<std::size_t>(done);
    }
}

// The temporary file of a FileSink, removed by a signal that ends the tool
// before it is renamed.  Only async-signal-safe calls may touch it there.
char temporary_path[PATH_MAX + 32];

// An empty path means there is nothing to remove. The default action is restored before raising
// again, so the process still ends by that signal and its parent sees so.
extern "C" void remove_temporary_and_die(int signal) {
    if (temporary_path[0] != '\0') ::unlink(temporary_path);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void watch_temporary(const std::string &path) {
    static const bool installed = [] {
        for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE}) std::signal(signal, remove_temporary_and_die);
        return true;
    }();
    (void)installed;
    // Fits with its terminating zero, because the FileSink constructor refuses names of PATH_MAX
    // bytes or more.
    std::memcpy(temporary_path, path.c_str(), path.size() + 1);
}

void forget_temporary() { temporary_path[0] = '\0'; }

}  // namespace

FileSource::FileSource(const std::vector<std::string> &paths) {
    const std::vector<std::string> stdin_only{"-"};
    for (const std::string &path : paths.empty() ? stdin_only : paths) {
        File file{is_stdin(path) ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC),
                  is_stdin(path) ? "standard input" : path, kNotReached};
        if (file.fd < 0) throw system_failure(path);
        files_.push_back(file);
        struct stat st {};
        // A directory opens for reading without complaint and would fail only at the first read,
        // so it is refused here.
        if (::fstat(file.fd, &st) == 0 && S_ISDIR(st.st_mode)) throw system_failure(file.name, EISDIR);
    }
    // read() sets a start only on moving to the next file, so the first one gets its own here.
    files_.front().start = 0;
}

FileSource::~FileSource() {
    for (const File &file : files_)
        if (file.fd != STDIN_FILENO) ::close(file.fd);
}

// Keeps reading across short reads and file ends until n bytes are there; Chunks::fill takes a
// shorter count as the end of input.
std::size_t FileSource::read(char *dst, std::size_t n) {
    std::size_t got = 0;
    while (got < n && current_ < files_.size()) {
        const ssize_t done = ::read(files_[current_].fd, dst + got, n - got);
        if (done < 0) {
            if (errno == EINTR) continue;
            throw system_failure(files_[current_].name);
        }
        if (done == 0) {
            // After a first file of 10 bytes offset_ is 10, which becomes the second file's start.
            if (++current_ < files_.size()) files_[current_].start = offset_;
            continue;
        }
        got += static_cast<std::size_t>(done);
        offset_ += static_cast<std::uint64_t>(done);
    }
    return got;
}

std::string FileSource::place(std::uint64_t offset) const {
    // The last file reached that starts at or before the offset.
    const File *file = &files_.front();
    // With starts 0 and 10, offset 12 is byte 2 of the second file. The search goes on after a
    // match, so of files sharing a start (the earlier ones empty) the last wins.
    for (const File &f : files_)
        if (f.start != kNotReached && f.start <= offset) file = &f;
    return file->name + ", offset " + std::to_string(offset - file->start);
}

void FileSource::check_not_output(int out) const {
    struct stat out_stat {};
    if (::fstat(out, &out_stat) != 0 || !S_ISREG(out_stat.st_mode)) return;
    for (const File &file : files_) {
        struct stat in_stat {};
        if (::fstat(file.fd, &in_stat) != 0) continue;
        // An empty input adds nothing, so `talvine encode f > f` (the shell
        // has emptied f) is as harmless as it is with cat.
        const bool same = in_stat.st_dev == out_stat.st_dev && in_stat.st_ino == out_stat.st_ino;
        // Compares the size with the current read position: only bytes still to be read could feed
        // the output.
        if (same && in_stat.st_size > ::lseek(file.fd, 0, SEEK_CUR))
            throw Failure{file.name, "input file is output file"};
    }
}

void StdoutSink::write(const char *data, std::size_t n) { write_all(STDOUT_FILENO, data, n, "standard output"); }

FileSink::FileSink(const std::string &path) : path_(path) {
    if (path.empty()) throw Failure{"--output", "the file name is empty"};
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) throw system_failure(path);
        return;
    }
    // A symbolic link keeps pointing where it did: the file it names is
    // replaced, not the link.
    std::string target = path;
    if (exists) {
        char *resolved = ::realpath(path.c_str(), nullptr);
        if (resolved == nullptr) throw system_failure(path);
        target = resolved;
        std::free(resolved);
    }
    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // "out/a.txt" gives "out/.a.txt.XXXXXX"; mkstemp then puts the real name in place of the X's.
    // Staying in the target's directory keeps the rename within one file system.
    std::string temporary = dir + "." + base + ".XXXXXX";
    if (temporary.size() >= PATH_MAX) throw system_failure(path, ENAMETOOLONG);
    fd_ = ::mkstemp(temporary.data());
    if (fd_ < 0) throw system_failure(path);
    temporary_ = temporary;
    path_ = target;
    watch_temporary(temporary_);
    // The mode that the file has, or that a new one would get.
    mode_t mode = st.st_mode & 07777;
    if (!exists) {
        // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives
        // mode 0644, where mkstemp alone would leave 0600.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd_, mode) != 0) throw system_failure(path);
}

// After a successful commit both fields are cleared and nothing is left to do here.
FileSink::~FileSink() {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        forget_temporary();
    }
}

void FileSink::write(const char *data, std::size_t n) { write_all(fd_, data, n, path_); }

void FileSink::commit() {
    const int fd = fd_;
    // Cleared before the close, so that the destructor does not close the descriptor again if this
    // throws.
    fd_ = -1;
    // A write error of a network file system may only show at close.
    if (::close(fd) != 0) throw system_failure(path_);
    if (temporary_.empty()) return;
    // On failure temporary_ is still set, so the destructor removes the file.
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) throw system_failure(path_);
    temporary_.clear();
    forget_temporary();
}

std::string read_table(const std::string &path) {
    if (path.empty()) throw Failure{"--table", "the file name is empty"};
    FileSource in({path});
    std::string table;
    char block[1 << 16];
    for (std::size_t got; (got = in.read(block, sizeof block)) != 0;) {
        if (std::memchr(block, '\0', got) != nullptr) throw Failure{path, "a table cannot contain a zero byte"};
        // Checked before appending, so the table never outgrows the limit; exactly kMaxTableBytes
        // is still accepted.
        if (table.size() + got > kMaxTableBytes)
            throw Failure{path, "longer than " + std::to_string(kMaxTableBytes) + " bytes, which no table needs"};
        table.append(block, got);
    }
    return table;
}

}  // namespace talvine::tool
