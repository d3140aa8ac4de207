#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The command line of the programs beside orvalix: long options with values (the
// quantities they hold are read by base/quantities.h).

namespace orvalix {

// What ends a command early: its exit status (1 a refused value, 2 a usage error)
// and the one line that says why.
struct CommandFailure {
    int status;
    std::string message;
};

struct LongOptions {
    bool help = false;                         // --help or -h
    std::map<std::string, std::string> values; // option name (without "--") to value
    std::set<std::string> flags;               // the options given that take no value
    std::map<std::string, std::vector<std::string>> repeated; // every value, in order
};

// The options a program reads besides those with one value each.
struct OptionKinds {
    std::set<std::string> flags;      // "--name" alone, no value
    std::set<std::string> repeatable; // "--name value", as often as given
};

// `program: what (see --help)`, exit status 2.
CommandFailure usage_error(const std::string& program, const std::string& what);

// The one rule of the exit statuses, for each program's --help: 0 when it did what
// it was asked (`done` says what that is), 1 when it could not (`could_not` lists
// how), 2 for a usage error.  Lines of at most 79 characters.
std::string exit_status_text(const std::string& done, const std::string& could_not);

// Reads "--name value" and "--name=value" for the names in `known` and in
// `kinds.repeatable`, "--name" for the names in `kinds.flags`, and --help.  A stray
// argument, an unknown option, a missing value or a one-value option given twice
// is a usage error.
std::optional<CommandFailure> parse_long_options(const std::string& program,
                                                 const std::vector<std::string>& arguments,
                                                 const std::set<std::string>& known,
                                                 LongOptions& options,
                                                 const OptionKinds& kinds = {});

} // namespace orvalix
