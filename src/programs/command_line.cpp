#include "programs/command_line.h"

namespace orvalix {

CommandFailure usage_error(const std::string& program, const std::string& what) {
    return CommandFailure{2, program + ": " + what + " (see --help)"};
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
