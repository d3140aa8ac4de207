#include "programs/inductance/inductance_options.h"

#include "base/quantities.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvalix::inductance {

namespace {

constexpr const char* kUsage =
    "Usage: orvalix-inductance [--input FILE]\n"
    "       orvalix-inductance --units U --diameter D --length L --turns N --awg G\n"
    "                          [--inductance MH]\n"
    "\n"
    "Works out the low-frequency inductance of the secondary from its winding: as a\n"
    "current sheet (Nagaoka's coefficient from the complete elliptic integrals), with\n"
    "Rosa's corrections for round wire (the figure to enter), and by Wheeler's\n"
    "long-coil formula; then the wire's diameter, length, pitch and DC resistance, and\n"
    "the line to put into input.txt for the inductance question (17).\n"
    "\n"
    "Without winding options it reads the design from input.txt in the working\n"
    "directory, as orvalix does, and compares the inductance entered there.\n"
    "\n"
    "  --input FILE     read the design from FILE instead of input.txt\n"
    "  --units U        1 = mm, 2 = cm, 3 = inches, 4 = feet, 5 = metres\n"
    "                   (or mm, cm, in, ft, m); the unit of the lengths below\n"
    "  --diameter D     secondary diameter, to the centre of the wire\n"
    "  --length L       winding length\n"
    "  --turns N        turns on the secondary\n"
    "  --awg G          wire gauge (AWG); 0, 00 (or 2/0), 000 (3/0), 0000 (4/0) to 56\n"
    "                   (an input.txt holds the gauge as a number: 0000 there is 0)\n"
    "  --inductance MH  an inductance to compare with, in millihenries\n"
    "  --help           print this text\n"
    "\n";

constexpr const char* kNumberRule =
    "Numbers are plain decimals (12.5, 1.2e3), blanks around them ignored; one too\n"
    "large to store is out of range.  A gauge of more noughts than 0000 is refused.\n";

const char* const kWindingOptions[] = {"units", "diameter", "length", "turns", "awg"};

const std::map<std::string, std::string> kOptionMeaning = {
    {"units", "the units"},           {"diameter", "the secondary diameter"},
    {"length", "the winding length"}, {"turns", "the turns"},
    {"awg", "the wire gauge"},        {"inductance", "the inductance"},
    {"input", "the answers file"}};

std::optional<std::int32_t> option_units(const std::string& text) {
    static const std::map<std::string, std::int32_t> kNames = {
        {"1", 1},    {"mm", 1},     {"2", 2},     {"cm", 2},     {"3", 3},     {"in", 3},
        {"inch", 3}, {"inches", 3}, {"4", 4},     {"ft", 4},     {"foot", 4},  {"feet", 4},
        {"5", 5},    {"m", 5},      {"metre", 5}, {"metres", 5}, {"meter", 5}, {"meters", 5}};
    const auto found = kNames.find(text);
    if (found == kNames.end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace

std::string usage_text() {
    return std::string(kUsage) + kNumberRule + "\n" +
           exit_status_text("the figures and the line for input.txt",
                            "a value refused or missing from the design, a winding whose turns "
                            "cannot fit, the figures not written");
}

Failure usage_error(const std::string& what) {
    return orvalix::usage_error(kProgram, what);
}

std::optional<Failure> parse_options(const std::vector<std::string>& arguments,
                                     ParsedOptions& options) {
    std::set<std::string> known;
    for (const auto& [name, meaning] : kOptionMeaning) {
        known.insert(name);
    }
    return parse_long_options(kProgram, arguments, known, options);
}

Failure bad_value(const std::string& name, const std::string& problem) {
    return Failure{1, std::string(kProgram) + ": " + name + ": " + problem};
}

bool names_winding(const ParsedOptions& options) {
    for (const char* option : kWindingOptions) {
        if (options.values.count(option) > 0) {
            return true;
        }
    }
    return false;
}

std::optional<Failure> winding_from_options(const ParsedOptions& options, WindingAnswers& w,
                                            ValueNames& names) {
    names = {"--units", "--diameter", "--length", "--turns", "--awg", "--inductance"};
    for (const char* option : kWindingOptions) {
        if (options.values.count(option) == 0) {
            return usage_error(std::string("missing --") + option + " (" +
                               kOptionMeaning.at(option) +
                               "); give all of --units, --diameter, --length, --turns and "
                               "--awg, or none of them to read input.txt");
        }
    }
    const std::string& units = options.values.at("units");
    if (const std::optional<std::int32_t> choice = option_units(units)) {
        w.unit_choice = *choice;
    } else {
        return bad_value("--units", "'" + units + "' is not a unit: 1 to 5, or mm, cm, in, ft, m");
    }
    struct NumberOption {
        const char* name;
        double WindingAnswers::*member;
    };
    static constexpr NumberOption kNumbers[] = {{"diameter", &WindingAnswers::diameter},
                                                {"length", &WindingAnswers::length},
                                                {"turns", &WindingAnswers::turns}};
    for (const NumberOption& option : kNumbers) {
        const std::string& text = options.values.at(option.name);
        std::string why;
        const std::optional<double> value = parse_stored_number(text, &why);
        if (!value) {
            return bad_value(std::string("--") + option.name, why);
        }
        w.*option.member = *value;
    }
    const std::string& gauge = options.values.at("awg");
    std::string why;
    if (const std::optional<double> value = parse_wire_gauge(gauge, &why)) {
        w.gauge = *value;
    } else {
        return bad_value("--awg", why);
    }
    if (const auto found = options.values.find("inductance"); found != options.values.end()) {
        const std::optional<double> value = parse_stored_number(found->second, &why);
        if (!value) {
            return bad_value("--inductance", why);
        }
        w.inductance_mH = *value;
    }
    w.source = "the options";
    return std::nullopt;
}

} // namespace orvalix::inductance
