#include "programs/primary/primary_options.h"

#include <cmath>
#include <cstdlib>

namespace orvalix {

const char* const kPrimaryUsage =
    "Usage: orvalix-primary --turns N (--conductor D | --awg G) --tank-capacitance C\n"
    "                       [--input FILE] [--frequency F]\n"
    "\n"
    "Works out the primary that matches the secondary: the primary's inductance, turn\n"
    "by turn from the inner end, the tap at which the tank capacitor tunes it to the\n"
    "secondary's frequency, the mutual inductance with the secondary there and the\n"
    "coupling coefficient k, and the capacitance that would tune the whole primary.\n"
    "\n"
    "The coil is the design in input.txt in the working directory, read as orvalix\n"
    "reads it: the primary runs as a spiral from its inner turn (inner diameter and\n"
    "height, questions 6 and 7) to its outer turn (questions 8 and 9), a flat spiral,\n"
    "a cone or a helix.  The secondary's frequency is the last pass line of\n"
    "output.txt beside the design, written by an orvalix run of the same design.\n"
    "\n"
    "  --turns N             the primary's turns (fractions allowed), at least 1\n"
    "  --conductor D         the conductor's diameter, in the design's unit\n"
    "  --awg G               or the conductor's wire gauge (AWG)\n"
    "  --tank-capacitance C  the tank capacitor, with its unit: 20nF, 0.02uF, 20000pF\n"
    "  --input FILE          read the design from FILE instead of input.txt\n"
    "  --frequency F         the secondary's frequency, with its unit: 204.05kHz,\n"
    "                        0.2MHz, 204050Hz (instead of output.txt)\n"
    "  --help                print this text\n"
    "\n"
    "Exit status: 0 after the figures, 1 for a bad or missing value, 2 for a usage\n"
    "error.\n";

namespace {

const std::vector<std::pair<std::string, double>> kCapacitanceUnits = {{"pF", 1e-12},
                                                                       {"nF", 1e-9},
                                                                       {"uF", 1e-6},
                                                                       {"\xC2\xB5"
                                                                        "F",
                                                                        1e-6},
                                                                       {"F", 1}};
const std::vector<std::pair<std::string, double>> kFrequencyUnits = {
    {"Hz", 1}, {"kHz", 1e3}, {"MHz", 1e6}};

CommandFailure bad_value(const std::string& name, const std::string& problem) {
    return CommandFailure{1, std::string(kPrimaryProgram) + ": " + name + ": " + problem};
}

CommandFailure missing(const std::string& what) {
    return CommandFailure{1, std::string(kPrimaryProgram) + ": missing " + what + " (see --help)"};
}

} // namespace

std::optional<double> quantity_with_unit(const std::string& text,
                                         const std::vector<std::pair<std::string, double>>& units) {
    for (const auto& [name, size] : units) {
        if (text.size() <= name.size() ||
            text.compare(text.size() - name.size(), name.size(), name) != 0) {
            continue;
        }
        std::string number = text.substr(0, text.size() - name.size());
        while (!number.empty() && number.back() == ' ') {
            number.pop_back();
        }
        // "F" alone also ends "nF": the number must then hold the whole rest.
        char* end = nullptr;
        const double value = std::strtod(number.c_str(), &end);
        if (number.empty() || *end != '\0' || !std::isfinite(value)) {
            continue;
        }
        return value * size;
    }
    return std::nullopt;
}

std::optional<CommandFailure> parse_primary_options(const std::vector<std::string>& arguments,
                                                    PrimaryRequest& request) {
    LongOptions options;
    if (std::optional<CommandFailure> failure = parse_long_options(
            kPrimaryProgram, arguments,
            {"turns", "conductor", "awg", "tank-capacitance", "input", "frequency"}, options)) {
        return failure;
    }
    request.help = options.help;
    if (options.help) {
        return std::nullopt;
    }
    const auto value_of = [&options](const char* name) -> const std::string* {
        const auto found = options.values.find(name);
        return found == options.values.end() ? nullptr : &found->second;
    };
    if (value_of("conductor") && value_of("awg")) {
        return usage_error(kPrimaryProgram, "--conductor and --awg exclude each other");
    }
    if (const std::string* input = value_of("input")) {
        request.input = *input;
    }

    const std::string* turns = value_of("turns");
    if (!turns) {
        return missing("--turns, the primary's turns");
    }
    const std::optional<double> turn_count = option_number(*turns);
    if (!turn_count) {
        return bad_value("--turns", "'" + *turns + "' is not a number");
    }
    if (!(*turn_count >= 1)) {
        return bad_value("--turns", "the primary needs at least 1 turn, not " + *turns);
    }
    request.turns = *turn_count;

    if (const std::string* conductor = value_of("conductor")) {
        const std::optional<double> diameter = option_number(*conductor);
        if (!diameter) {
            return bad_value("--conductor", "'" + *conductor + "' is not a number");
        }
        if (!(*diameter > 0)) {
            return bad_value("--conductor", "must be greater than zero, not " + *conductor);
        }
        request.conductor = *diameter;
    } else if (const std::string* awg = value_of("awg")) {
        const std::optional<double> gauge = option_gauge(*awg);
        if (!gauge) {
            return bad_value("--awg", "'" + *awg + "' is not a wire gauge");
        }
        if (!(*gauge >= -3 && *gauge <= 56)) {
            return bad_value("--awg", "must be between 0000 (-3) and 56, not " + *awg);
        }
        request.gauge = *gauge;
    } else {
        return missing("--conductor (the conductor's diameter in the design's unit) or --awg");
    }

    const std::string* tank = value_of("tank-capacitance");
    if (!tank) {
        return missing("--tank-capacitance, the tank capacitor with its unit (e.g. 20nF)");
    }
    const std::optional<double> capacitance = quantity_with_unit(*tank, kCapacitanceUnits);
    if (!capacitance) {
        return bad_value("--tank-capacitance",
                         "'" + *tank + "' is not a capacitance: a number and pF, nF, uF or F");
    }
    if (!(*capacitance > 0)) {
        return bad_value("--tank-capacitance", "must be greater than zero, not " + *tank);
    }
    request.tank_capacitance = *capacitance;
    request.tank_capacitance_text = *tank;

    if (const std::string* frequency = value_of("frequency")) {
        const std::optional<double> hertz = quantity_with_unit(*frequency, kFrequencyUnits);
        if (!hertz) {
            return bad_value("--frequency",
                             "'" + *frequency +
                                 "' is not a frequency: a number and Hz, kHz or MHz");
        }
        if (!(*hertz > 0)) {
            return bad_value("--frequency", "must be greater than zero, not " + *frequency);
        }
        request.frequency = *hertz;
    }
    return std::nullopt;
}

} // namespace orvalix
