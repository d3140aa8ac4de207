#pragma once

#include "programs/command_line.h"

#include <optional>
#include <string>
#include <vector>

// The command line of orvalix-primary.

namespace orvalix {

inline constexpr const char* kPrimaryProgram = "orvalix-primary";

// The usage text printed by --help.
extern const char* const kPrimaryUsage;

// What the command line asks for, every value checked.
struct PrimaryRequest {
    bool help = false;
    std::optional<std::string> input;  // --input FILE, else input.txt
    double turns = 0;                  // the primary's turns
    std::optional<double> conductor;   // conductor diameter, the design's unit
    std::optional<double> gauge;       // or its wire gauge (AWG)
    double tank_capacitance = 0;       // farads
    std::string tank_capacitance_text; // as given
    std::optional<double> frequency;   // the secondary's frequency, Hz
};

// A number followed by one of the units in `units` (name, size of the unit),
// with or without a blank between: "20nF", "204.05 kHz".
std::optional<double> quantity_with_unit(const std::string& text,
                                         const std::vector<std::pair<std::string, double>>& units);

// Parses and checks the arguments (without the program's name).
std::optional<CommandFailure> parse_primary_options(const std::vector<std::string>& arguments,
                                                    PrimaryRequest& request);

} // namespace orvalix
