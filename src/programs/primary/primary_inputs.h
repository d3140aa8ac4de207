#pragma once

#include "base/coil_design.h"
#include "programs/command_line.h"
#include "programs/primary/primary_options.h"

#include <filesystem>
#include <optional>
#include <string>

// What orvalix-primary works from: the design, read through the dialogue as
// orvalix reads it, the conductor in the design's unit, and the secondary's
// frequency from an orvalix run of that design (or the command line).

namespace orvalix {

struct PrimaryCase {
    CoilDesign design;           // as the dialogue stored it; lengths in the user's unit
    std::string source;          // the answers file as named, for the messages
    int rejected_answers = 0;    // answers the dialogue refused and read again
    double conductor = 0;        // the conductor's diameter, the design's unit
    double turns = 0;            // the primary's turns
    double tank_capacitance = 0; // farads
    std::string tank_capacitance_text;
    double frequency = 0;              // the secondary's frequency, Hz
    std::string frequency_source;      // "output.txt, pass 20000" or "--frequency"
    bool frequency_from_run = false;   // calculated by orvalix with the entered inductance
    std::optional<double> last_change; // the last pass's change (percent) when not converged
};

// Reads the design named by the request (relative to `directory`) and the
// secondary's frequency, and checks both.  The run log is output.txt beside the
// answers file; its design lines must be those the design gives.
std::optional<CommandFailure> read_primary_case(const PrimaryRequest& request,
                                                const std::filesystem::path& directory,
                                                PrimaryCase& result);

} // namespace orvalix
