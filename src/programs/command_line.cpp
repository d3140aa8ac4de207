#include "programs/command_line.h"

#include <cmath>
#include <cstdlib>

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

std::optional<double> option_number(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> option_gauge(const std::string& text) {
    static const std::map<std::string, double> kAughts = {{"00", -1},  {"000", -2}, {"0000", -3},
                                                          {"2/0", -1}, {"3/0", -2}, {"4/0", -3}};
    if (const auto found = kAughts.find(text); found != kAughts.end()) {
        return found->second;
    }
    return option_number(text);
}

} // namespace orvalix
