// The command line, parsed with CLI11 into the job to run.
#pragma once

#include <string>
#include <vector>

#include "streams.h"

namespace talvine::tool {

struct Command {
    enum class Kind { Encode, Decode, QpDecode, QpEncode, Translate, Table, Charsets };
    Kind kind = Kind::Encode;
    std::vector<std::string> inputs;  // none for standard input
    bool has_output = false;          // -o given
    std::string output;               // its file
    bool has_table = false;           // --table given
    std::string table;                // its file
    bool has_charsets = false;        // --from and --to given, or the table subcommand
    std::string from, to;             // their charsets
    bool reverse = false;
    bool keep_unmapped = false;
    Settings settings;                // all but the recode, which comes from the above
};

// Parses the command line into `command` and returns true, or prints the
// help or the version that it asks for and returns false.  A bad command
// line is a Failure.
bool parse_command_line(int argc, char **argv, Command &command);

}  // namespace talvine::tool
