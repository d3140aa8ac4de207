#include "programs/command_line.h"

namespace orvalix {

CommandFailure usage_error(const std::string& program, const std::string& what) {
    return CommandFailure{2, program + ": " + what + " (see --help)"};
}

std::string exit_status_text(const std::string& done, const std::string& could_not) {
    const std::string text =
        "Exit status: 0 when the program did what it was asked (" + done +
        "); 1 when it could not (" + could_not +
        "); 2 for a usage error (an unknown option or a stray argument, an option without its "
        "value or given twice, a missing option, options that exclude each other).";
    constexpr std::size_t kWidth = 79;
    std::string wrapped;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t blank = text.find(' ', at);
        const std::string word =
            text.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
        at = blank == std::string::npos ? text.size() : blank + 1;
        if (!line.empty() && line.size() + 1 + word.size() > kWidth) {
            wrapped += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return wrapped + line + "\n";
}

std::optional<CommandFailure> parse_long_options(const std::string& program,
                                                 const std::vector<std::string>& arguments,
                                                 const std::set<std::string>& known,
                                                 LongOptions& options, const OptionKinds& kinds) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            options.help = true;
            continue;
        }
        if (argument.rfind("--", 0) != 0) {
            return usage_error(program, "unexpected argument '" + argument + "'");
        }
        std::string name = argument.substr(2);
        if (kinds.flags.count(name) > 0) {
            options.flags.insert(name);
            continue;
        }
        std::optional<std::string> value;
        if (const std::size_t equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.erase(equals);
        }
        const bool repeatable = kinds.repeatable.count(name) > 0;
        if (known.count(name) == 0 && !repeatable) {
            return usage_error(program, "unknown option '--" + name + "'");
        }
        if (!value) {
            if (i + 1 >= arguments.size()) {
                return usage_error(program, "--" + name + " needs a value");
            }
            value = arguments[++i];
        }
        if (repeatable) {
            options.repeated[name].push_back(*value);
        } else if (!options.values.emplace(name, *value).second) {
            return usage_error(program, "--" + name + " is given twice");
        }
    }
    return std::nullopt;
}

} // namespace orvalix
