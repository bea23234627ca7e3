// talvine: Base64 and quoted-printable coding, and byte translation between
// single-byte charsets, of files or standard input.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>
#include <string>

#include "charsets.h"
#include "io.h"
#include "options.h"
#include "streams.h"

namespace {

using namespace talvine::tool;

// Text as part of one line: a control byte (say an LF in a file name) is
// shown as \n, \r, \t or \xHH rather than breaking the line.
std::string one_line(const std::string &text) {
    std::string line;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b != 0x7F) {
            line += c;
        } else if (c == '\n' || c == '\r' || c == '\t') {
            line += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
        } else {
            line += std::string("\\x") + kHexDigits[b >> 4] + kHexDigits[b & 15];
        }
    }
    return line;
}

int fail(const std::string &what, std::string why) {
    // The parser's own messages may break their lines.
    std::replace(why.begin(), why.end(), '\n', ' ');
    std::fprintf(stderr, "talvine: %s: %s\n", one_line(what).c_str(), one_line(why).c_str());
    return 1;
}

void list_charsets(Sink &out) {
    for (const std::vector<std::string> &names : single_byte_charsets()) {
        std::string line;
        for (const std::string &name : names) line += (line.empty() ? "" : " ") + name;
        line += '\n';
        out.write(line.data(), line.size());
    }
}

void run(Command &c) {
    // Everything that can fail before the first byte of output does so
    // here: the table is read and checked, the inputs opened, the output
    // file made.
    Settings &s = c.settings;
    if (c.has_table) s.recode = Recode(read_table(c.table), c.reverse);
    std::optional<CharsetTable> charsets;
    if (c.has_charsets) charsets = charset_table(c.from, c.to);
    if (charsets && c.kind != Command::Kind::Table) s.recode = Recode(*charsets, c.keep_unmapped);
    const bool reads = c.kind != Command::Kind::Table && c.kind != Command::Kind::Charsets;
    std::optional<FileSource> in;
    if (reads) in.emplace(c.inputs);
    StdoutSink stdout_sink;
    std::optional<FileSink> file;
    if (c.has_output) file.emplace(c.output);
    if (in) in->check_not_output(file ? file->fd() : STDOUT_FILENO);
    Sink &out = file ? static_cast<Sink &>(*file) : stdout_sink;

    switch (c.kind) {
        case Command::Kind::Encode: encode_base64(*in, out, s); break;
        case Command::Kind::Decode: decode_base64(*in, out, s); break;
        case Command::Kind::QpDecode: decode_qp(*in, out, s); break;
        case Command::Kind::QpEncode: encode_qp(*in, out, s); break;
        case Command::Kind::Translate: translate(*in, out, s); break;
        case Command::Kind::Table: out.write(charsets->pairs.data(), charsets->pairs.size()); break;
        case Command::Kind::Charsets: list_charsets(out); break;
    }
    if (file) file->commit();
}

}  // namespace

int main(int argc, char **argv) {
    try {
        Command command;
        if (!parse_command_line(argc, argv, command)) return 0;
        run(command);
    } catch (const Failure &f) {
        return fail(f.what, f.why);
    } catch (const std::bad_alloc &) {
        return fail("memory", "not enough for the buffers");
    }
    return 0;
}
