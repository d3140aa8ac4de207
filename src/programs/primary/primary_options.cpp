#include "programs/primary/primary_options.h"

#include "base/quantities.h"
#include "study/primary_calculation.h"

#include <cmath>
#include <string>

namespace orvalix {

namespace {

constexpr const char* kUsageHead =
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
    "  --turns N             the primary's turns (fractions allowed), 1 to 1000\n"
    "  --conductor D         the conductor's diameter, in the design's unit\n"
    "  --awg G               or the conductor's wire gauge (AWG)\n"
    "  --tank-capacitance C  the tank capacitor, with its unit: 20nF, 0.02uF, 20000pF\n"
    "  --input FILE          read the design from FILE instead of input.txt\n"
    "  --frequency F         the secondary's frequency, with its unit: 204.05kHz,\n"
    "                        0.2MHz, 204050Hz (instead of output.txt)\n"
    "  --help                print this text\n"
    "\n";

CommandFailure bad_value(const std::string& name, const std::string& problem) {
    return CommandFailure{1, std::string(kPrimaryProgram) + ": " + name + ": " + problem};
}

CommandFailure missing(const std::string& what) {
    return usage_error(kPrimaryProgram, "missing " + what);
}

} // namespace

std::string primary_usage_text() {
    return std::string(kUsageHead) + kQuantityRule + "\n" +
           exit_status_text("the figures, also when no tap tunes the primary",
                            "a value refused or missing from the design, no frequency, a "
                            "primary that cannot be worked out, the figures not written");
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
    std::string why;
    const std::optional<double> turn_count = parse_plain_number(*turns, 1, kMostPrimaryTurns, &why);
    if (!turn_count) {
        return bad_value("--turns", why);
    }
    request.turns = static_cast<float>(*turn_count);

    if (const std::string* conductor = value_of("conductor")) {
        const std::optional<double> diameter =
            parse_plain_number(*conductor, 0, kLargestConductor, &why);
        if (!diameter) {
            return bad_value("--conductor", why);
        }
        if (!(*diameter > 0)) {
            return bad_value("--conductor", "must be greater than zero, not " + *conductor);
        }
        request.conductor = static_cast<float>(*diameter);
    } else if (const std::string* awg = value_of("awg")) {
        const std::optional<double> gauge = parse_wire_gauge(*awg, &why);
        if (!gauge) {
            return bad_value("--awg", why);
        }
        request.gauge = *gauge;
    } else {
        return missing("--conductor (the conductor's diameter in the design's unit) or --awg");
    }

    const std::string* tank = value_of("tank-capacitance");
    if (!tank) {
        return missing("--tank-capacitance, the tank capacitor with its unit (e.g. 20nF)");
    }
    const std::optional<double> capacitance = parse_capacitance_farads(*tank, &why);
    if (!capacitance) {
        return bad_value("--tank-capacitance", why);
    }
    request.tank_capacitance = *capacitance;
    request.tank_capacitance_text = *tank;

    if (const std::string* frequency = value_of("frequency")) {
        const std::optional<double> hertz = parse_frequency_hz(*frequency, &why);
        if (!hertz) {
            return bad_value("--frequency", why);
        }
        request.frequency = *hertz;
    }
    return std::nullopt;
}

} // namespace orvalix
