/*
 * Turns the command line into a Command by way of CLI11, and adds the checks that need the whole
 * line. parse_command_line binds a Parser to the caller's Command, adjusts the arguments and
 * parses them; CLI11 stores the values straight into that Command, and the chosen subcommand's
 * callback sets its kind. Only after that can the has_ flags be worked out, since they depend on
 * which options were counted and on the kind. Help and version requests end in a false return, a
 * bad line in a Failure.
 */
#include "options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>

#include "talvine.h"
#include "talvine_version.h"

namespace talvine::tool {
namespace {

std::string version_text() {
    return "talvine " + std::to_string(TALVINE_VERSION_MAJOR) + "." + std::to_string(TALVINE_VERSION_MINOR) + "." +
           std::to_string(TALVINE_VERSION_PATCH) + "." + std::to_string(TALVINE_VERSION_TWEAK) +
           " (library version " + std::to_string(fnGetDLLVer()) + ")";
}

// --help-all, from which the man page is made, gives each subcommand a
// section of its own, laid out as help2man reads one: its --help, indented,
// without the group headings (which help2man would merge across sections).
class Help : public CLI::Formatter {
public:
    // --help-all lists the subcommands as --help does, then gives each its
    // section.
    std::string make_subcommands(const CLI::App *app, CLI::AppFormatMode mode) const override {
        // Only --help-all comes with mode All; a plain --help keeps CLI11's own list.
        if (mode != CLI::AppFormatMode::All) return CLI::Formatter::make_subcommands(app, mode);
        std::string text = CLI::Formatter::make_subcommands(app, CLI::AppFormatMode::Normal);
        // The empty filter asks for all subcommands, where a call without an argument would give
        // only those parsed. Mode Sub makes CLI11 answer through make_expanded below.
        for (const CLI::App *sub : app->get_subcommands({})) text += sub->help(sub->get_name(), CLI::AppFormatMode::Sub);
        return text;
    }

    // Takes the ordinary help text and edits it line by line. The mode has to be Normal: with Sub,
    // make_help would call this method again without end.
    std::string make_expanded(const CLI::App *sub) const override {
        std::istringstream help(make_help(sub, "talvine " + sub->get_name(), CLI::AppFormatMode::Normal));
        std::string section = "\nSubcommand " + sub->get_name() + ":\n";
        for (std::string line; std::getline(help, line);) {
            // rfind with position 0 is a "starts with" test. The help flags are inherited by each
            // subcommand and would otherwise be repeated in each section.
            if (line == "Positionals:" || line == "Options:" || line.rfind("  -h,--help", 0) == 0 ||
                line.rfind("  --help-all", 0) == 0)
                continue;
            if (line.rfind("Usage:", 0) == 0) section += "\n";
            // Empty lines get no indentation, so no line consists of blanks alone.
            section += line.empty() ? "\n" : "  " + line + "\n";
        }
        return section;
    }
};

// Decimal numbers only (CLI11 itself reads "010" as octal and "0x10" as
// hexadecimal), from lo to hi.
CLI::Validator decimal(std::uint64_t lo, std::uint64_t hi) {
    // CLI11 takes an empty result as success and any other text as the error message. The
    // validator also rewrites its argument, so it has to be attached with transform(); check()
    // would drop the rewritten text.
    return CLI::Validator(
        [lo, hi](std::string &text) -> std::string {
            // Digits alone pass, so a sign, a blank or a suffix such as "4K" is refused here.
            if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
                return "\"" + text + "\" is not a number";
            std::uint64_t value = 0;
            bool huge = false;
            for (char digit : text) {
                // Tested before the multiplication, which could wrap round to a small number that
                // looks in range. The bound is 1844674407370955160: times 10 plus 9 still fits in
                // 64 bits. Once set, huge stays set through the remaining digits.
                huge = huge || value > (std::numeric_limits<std::uint64_t>::max() - 9) / 10;
                value = value * 10 + static_cast<std::uint64_t>(digit - '0');
            }
            if (huge || value < lo || value > hi)
                return text + " is not in the range " + std::to_string(lo) + " to " + std::to_string(hi);
            // "010" becomes "10" and "000" becomes "0".
            text = std::to_string(value);  // without the leading zeros that CLI11 would take for octal
            return {};
        },
        "", "decimal");
}

// "-d" stands for decode where the subcommand goes, as in base64 -d.
std::vector<std::string> arguments(int argc, char **argv) {
    // Only --chunk-size may come before the word that is looked at: "--chunk-size 512 -d f"
    // becomes "--chunk-size 512 decode f".
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--chunk-size") {
            // Steps over the value, which is a word of its own in this form; the form with "="
            // below is a single word.
            ++i;
            continue;
        }
        if (args[i].rfind("--chunk-size=", 0) == 0) continue;
        if (args[i] == "-d") args[i] = "decode";
        // The first other word settles it, so a "-d" further on is left for CLI11 to judge.
        break;
    }
    std::reverse(args.begin(), args.end());  // CLI11 takes them last first
    return args;
}

// Holds the CLI11 application and the reference through which it writes. The options point into
// the Command and the callbacks hold this object's address, so both must stay in place until
// parsing is over.
struct Parser {
    Command &c;
    CLI::App app{"Base64 and quoted-printable coding, and byte translation between single-byte charsets, of files\n"
                 "or standard input (several files are read one after the other), written to standard output\n"
                 "byte for byte or with -o to a file that appears only complete.",
                 "talvine"};
    // The --table option of the subcommand being built, and null between subcommands;
    // add_charsets(sub, what) reads it to decide whether to set up exclusions.
    CLI::Option *table = nullptr;

    explicit Parser(Command &command) : c(command) {
        // A subcommand copies the formatter, the option defaults and the help flags from the
        // application when it is created, so these settings must come before the add_ calls at the
        // end.
        app.formatter(std::make_shared<Help>());
        // A flag takes no value, as with coreutils: "--pad=no" is refused
        // rather than read as an override.
        app.option_defaults()->disable_flag_override();
        app.get_formatter()->column_width(24);
        app.set_help_all_flag("--help-all", "Print the help of every subcommand and exit");
        app.set_version_flag("--version", version_text());
        // At most one subcommand; that there is one is checked after
        // parsing, so that an unknown word is reported as such rather than
        // as a missing subcommand.
        app.require_subcommand(0, 1);
        // Tests use tiny chunks to put every chunk edge within reach.
        app.add_option("--chunk-size", c.settings.chunk, "Input bytes read at a time (default 4194304); the output does not depend on it")
            ->type_name("BYTES")
            ->transform(decimal(1, kMaxChunk))
            ->group("Tuning");
        app.footer("Each subcommand has --help with examples.  Every error is one line on standard error, and the\n"
                   "exit status 1; a missing file or a bad option or table is found before anything is written.");
        add_encode();
        add_decode();
        add_qp_decode();
        add_qp_encode();
        add_translate();
        add_table();
        add_charsets();
    }

    // Creates a subcommand with its examples as footer, replacing the footer it inherits. The
    // callback runs only if the subcommand was chosen, and as at most one can be, kind is set at
    // most once.
    CLI::App *subcommand(const char *name, Command::Kind kind, const char *what, const char *examples) {
        CLI::App *sub = app.add_subcommand(name, what);
        sub->footer(std::string("Examples:\n") + examples);
        sub->final_callback([this, kind] { c.kind = kind; });
        return sub;
    }

    // Positional words collect in c.inputs in the order given. With none the list stays empty,
    // which FileSource reads as standard input.
    void add_files(CLI::App *sub) {
        sub->add_option("FILE", c.inputs, "Input files, read one after the other; standard input when none or \"-\"")
            ->type_name("");
        sub->add_option("-o,--output", c.output, "Write to FILE, in full or not at all, instead of standard output")
            ->type_name("FILE");
    }

    void add_charsets(CLI::App *sub, const char *what) {
        CLI::Option *from = sub->add_option("--from", c.from, what)->type_name("CHARSET");
        CLI::Option *to = sub->add_option("--to", c.to, "... to this single-byte charset")->type_name("CHARSET");
        // Each needs the other, so parse_command_line can look at --from alone and know that both
        // are there. --keep-unmapped needs --from, and through it --to.
        from->needs(to);
        to->needs(from);
        sub->add_flag("--keep-unmapped", c.keep_unmapped,
                      "Pass a byte whose character the target lacks as it is, instead of stopping there")
            ->needs(from);
        // A table and a charset pair would both define the byte translation, so a subcommand that
        // offers both accepts only one of them.
        if (table != nullptr) {
            table->excludes(from);
            table->excludes(to);
        }
    }

    // The order matters: table is set before add_charsets so that the exclusions are made, and
    // reset after it so that the next subcommand does not tie its charsets to this one's option.
    void add_decoder_recode(CLI::App *sub) {
        table = sub->add_option("--table", c.table, "Translate the decoded bytes through the pair table in TABLE")
                    ->type_name("TABLE");
        add_charsets(sub, "Carry the decoded bytes from this single-byte charset ...");
        table = nullptr;
    }

    void add_encode() {
        CLI::App *sub = subcommand("encode", Command::Kind::Encode,
                                   "Encode as Base64, with no \"=\" padding and no final LF unless --pad",
                                   "  talvine encode photo.jpg > photo.b64     lines of 76 symbols, each ended by LF\n"
                                   "  talvine encode --pad key.bin             what base64 writes, for any decoder\n"
                                   "  talvine encode --pad -w 0 key.bin        the same on one line, as base64 -w 0");
        // The range starts at 0 here, unlike that of --chunk-size, because 0 has a meaning of its
        // own: no wrapping.
        sub->add_option("-w,--wrap", c.settings.columns,
                        "An LF after every COLS symbols (default 76); 0 writes one line")
            ->type_name("COLS")
            ->transform(decimal(0, kMaxColumns));
        sub->add_flag("--pad", c.settings.pad,
                      "Add \"=\" padding and end the last line with LF, exactly as base64 -w COLS does");
        add_files(sub);
    }

    // Also reached by "-d", which arguments() has already turned into this name.
    void add_decode() {
        CLI::App *sub = subcommand("decode", Command::Kind::Decode,
                                   "Decode Base64 (-d does the same); every byte that is not one of the 64 symbols is "
                                   "ignored, padding and line ends included",
                                   "  talvine -d photo.b64 > photo.jpg\n"
                                   "  talvine decode --strict key.b64 > key.bin    refuse text that is not plain Base64\n"
                                   "  talvine decode --from CP1251 --to KOI8-R body.b64");
        sub->add_flag("--strict", c.settings.strict,
                      "Stop at the first byte that is neither a symbol, a line end (LF or CR LF) nor the final "
                      "padding, naming its offset");
        // Adds --table and the charset options together, as for qp-decode.
        add_decoder_recode(sub);
        add_files(sub);
    }

    void add_qp_decode() {
        CLI::App *sub = subcommand("qp-decode", Command::Kind::QpDecode,
                                   "Decode quoted-printable; a zero byte passes through as it stands",
                                   "  talvine qp-decode body.txt\n"
                                   "  talvine qp-decode --crlf part.txt           a mail part as stored on disk\n"
                                   "  talvine qp-decode --from CP1251 --to KOI8-R body.txt");
        sub->add_flag("--crlf", c.settings.crlf,
                      "Mail as stored on disk: \"=\" followed by blanks (up to 998) and CR LF or LF is a soft break");
        add_decoder_recode(sub);
        add_files(sub);
    }

    void add_qp_encode() {
        CLI::App *sub = subcommand("qp-encode", Command::Kind::QpEncode,
                                   "Encode as quoted-printable (RFC 2045): lines of at most 76 bytes, soft breaks where "
                                   "a line goes on, LF kept as the line end",
                                   "  talvine qp-encode letter.txt > letter.qp\n"
                                   "  talvine qp-encode --crlf --from CP850 --to ISO-8859-1 letter.txt");
        // Writes the same settings.crlf as the flag of qp-decode. Since one run has one
        // subcommand, the two meanings never meet.
        sub->add_flag("--crlf", c.settings.crlf, "End lines with CR LF, as mail does; a CR LF of the text ends a line too");
        // table is null here: this subcommand has no --table, so nothing is excluded.
        add_charsets(sub, "Carry the text from this single-byte charset ...");
        add_files(sub);
    }

    void add_translate() {
        CLI::App *sub = subcommand("translate", Command::Kind::Translate,
                                   "Translate bytes through a pair table, or from one single-byte charset to another",
                                   "  talvine translate --from CP866 --to CP1251 old.txt > new.txt\n"
                                   "  talvine translate --table pairs.tbl --reverse text.txt");
        table = sub->add_option("--table", c.table,
                                "The pair table: first and second byte of each pair, used byte for byte")
                    ->type_name("TABLE");
        // As --reverse needs --table, and --table excludes the charset options, --reverse cannot
        // be combined with --from and --to.
        sub->add_flag("--reverse", c.reverse, "Replace second bytes by first bytes")->needs(table);
        add_charsets(sub, "Carry the text from this single-byte charset ...");
        table = nullptr;
        add_files(sub);
    }

    void add_table() {
        CLI::App *sub = subcommand("table", Command::Kind::Table,
                                   "Print the pair table that carries text from charset FROM to charset TO: a pair for "
                                   "each byte whose character both hold and whose bytes differ",
                                   "  talvine table CP850 ISO-8859-1 > cp850-to-latin1.tbl");
        // Positional words are handed out in the order of these calls, so the first is FROM. They
        // fill the same fields as --from and --to elsewhere.
        sub->add_option("FROM", c.from, "The charset of the text")->required()->type_name("");
        sub->add_option("TO", c.to, "The charset to carry it to")->required()->type_name("");
        // Declared here rather than through add_files, which would also accept input files, and
        // this subcommand reads none.
        sub->add_option("-o,--output", c.output, "Write to FILE, in full or not at all, instead of standard output")
            ->type_name("FILE");
    }

    // Takes no options of its own, not even -o, so the list goes to standard output.
    void add_charsets() {
        subcommand("charsets", Command::Kind::Charsets,
                   "List the single-byte charsets that iconv knows, one a line: the name, then its aliases",
                   "  talvine charsets | grep -i cyr");
    }
};

}  // namespace

bool parse_command_line(int argc, char **argv, Command &command) {
    Parser parser(command);
    std::vector<std::string> args = arguments(argc, argv);
    try {
        parser.app.parse(args);
    } catch (const CLI::Success &help_or_version) {
        // CLI11 reports --help and --version by throwing Success, which derives from ParseError,
        // so this handler must stand before the general one. exit() prints the text, and the false
        // return makes main stop with status 0.
        parser.app.exit(help_or_version);
        return false;
    } catch (const CLI::ParseError &e) {
        throw Failure{"bad arguments", e.what()};
    }
    const std::vector<CLI::App *> chosen = parser.app.get_subcommands();
    // An unknown word has already failed in parse(), so this is a line that names no subcommand,
    // such as one with nothing but --chunk-size.
    if (chosen.empty())
        throw Failure{"bad arguments", "a subcommand is required: encode, decode, qp-decode, qp-encode, translate, "
                                       "table or charsets"};
    // True if the chosen subcommand has the option and it was given. The lookup that does not
    // throw is needed because not each subcommand has each of these options.
    const auto given = [&](const char *name) {
        const CLI::Option *option = chosen.front()->get_option_no_throw(name);
        return option != nullptr && option->count() != 0;
    };
    // Recorded from the count, not from the string: an empty file name still counts as given, and
    // read_table or FileSink then refuses it.
    command.has_table = given("--table");
    command.has_output = given("--output");
    // The table subcommand takes its charsets as required positional words, so its kind alone is
    // enough. kind can be trusted only after parse() has run the callback.
    command.has_charsets = given("--from") || command.kind == Command::Kind::Table;
    // The decoders do useful work without a translation, but translate has nothing else to do.
    if (command.kind == Command::Kind::Translate && !command.has_table && !command.has_charsets)
        throw Failure{"bad arguments", "translate needs --table, or --from and --to"};
    return true;
}

}  // namespace talvine::tool
