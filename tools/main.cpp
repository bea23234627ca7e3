// talvine: Base64 and quoted-printable coding and pair-table translation of
// files or standard input, written to standard output byte for byte.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

#include "io.h"
#include "streams.h"
#include "talvine.h"
#include "talvine_version.h"

namespace {

using namespace talvine::tool;

std::string version_text() {
    return "talvine " + std::to_string(TALVINE_VERSION_MAJOR) + "." + std::to_string(TALVINE_VERSION_MINOR) + "." +
           std::to_string(TALVINE_VERSION_PATCH) + "." + std::to_string(TALVINE_VERSION_TWEAK) +
           " (library version " + std::to_string(fnGetDLLVer()) + ")";
}

int fail(const std::string &what, std::string why) {
    std::replace(why.begin(), why.end(), '\n', ' ');
    std::fprintf(stderr, "talvine: %s: %s\n", what.c_str(), why.c_str());
    return 1;
}

struct Settings {
    std::string input;
    std::string table_path;
    std::int32_t columns = 76;
    bool reverse = false;
    std::size_t chunk = kDefaultChunk;
};

void add_input(CLI::App &command, Settings &s) {
    command.add_option("FILE", s.input, "Input file; standard input when absent or \"-\"");
}

CLI::Option *add_table(CLI::App &command, Settings &s, const char *what) {
    return command.add_option("--table", s.table_path, what);
}

}  // namespace

int main(int argc, char **argv) {
    CLI::App app{"Base64 and quoted-printable coding and pair-table translation of 8-bit text.\n"
                 "Reads FILE (or standard input) and writes the result to standard output."};
    app.set_version_flag("--version", version_text());
    // At most one subcommand; that there is one is checked after parsing, so
    // that an unknown word is reported as such rather than as a missing
    // subcommand.
    app.require_subcommand(0, 1);
    Settings s;
    // Tests use tiny chunks to put every chunk edge within reach.
    app.add_option("--chunk-size", s.chunk, "Input bytes read at a time; the output does not depend on it")
        ->check(CLI::Range(std::size_t{1}, kMaxChunk))
        ->capture_default_str()
        ->group("Tuning");

    CLI::App *encode = app.add_subcommand("encode", "Encode as Base64 without padding");
    encode->add_option("-w,--wrap", s.columns, "Symbols per line, each line ended by LF; 0 for one line")
        ->check(CLI::Range(0, kMaxColumns))
        ->capture_default_str();
    add_input(*encode, s);

    CLI::App *decode = app.add_subcommand("decode", "Decode Base64 (every byte that is not a symbol is ignored)");
    CLI::Option *decode_table =
        add_table(*decode, s, "Translate the decoded bytes forward through the pair table in this file");
    add_input(*decode, s);

    CLI::App *qp_decode = app.add_subcommand("qp-decode", "Decode quoted-printable");
    CLI::Option *qp_table =
        add_table(*qp_decode, s, "Translate the decoded bytes forward through the pair table in this file");
    add_input(*qp_decode, s);

    CLI::App *translate = app.add_subcommand("translate", "Translate bytes through a pair table");
    CLI::Option *translate_table =
        add_table(*translate, s, "The pair table: first and second byte of each pair, used byte for byte")
            ->required();
    translate->add_flag("--reverse", s.reverse, "Replace second bytes by first bytes");
    add_input(*translate, s);

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success &help_or_version) {
        return app.exit(help_or_version);
    } catch (const CLI::ParseError &e) {
        return fail("bad arguments", e.what());
    }
    if (app.get_subcommands().empty())
        return fail("bad arguments", "a subcommand is required: encode, decode, qp-decode or translate");

    try {
        // Everything that can fail before the first byte of output does so
        // here: the table is read and checked, the input opened.
        const bool has_table = decode_table->count() + qp_table->count() + translate_table->count() != 0;
        const std::string table = has_table ? read_table(s.table_path) : std::string{};
        Input in(s.input);
        Output out;
        if (*encode) talvine::tool::encode(in, out, s.chunk, s.columns);
        if (*decode) decode_base64(in, out, s.chunk, table);
        if (*qp_decode) decode_qp(in, out, s.chunk, table);
        if (*translate) talvine::tool::translate(in, out, s.chunk, table, s.reverse);
        out.finish();
    } catch (const Failure &f) {
        return fail(f.what, f.why);
    } catch (const std::bad_alloc &) {
        return fail("memory", "not enough for the buffers");
    }
    return 0;
}
