#pragma once

#include "programs/command_line.h"

#include <optional>
#include <string>
#include <vector>

// The command line of orvalix-primary.

namespace orvalix {

inline constexpr const char* kPrimaryProgram = "orvalix-primary";

// The usage text printed by --help.
std::string primary_usage_text();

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

// Parses and checks the arguments (without the program's name).
std::optional<CommandFailure> parse_primary_options(const std::vector<std::string>& arguments,
                                                    PrimaryRequest& request);

} // namespace orvalix
