#pragma once

#include "programs/command_line.h"
#include "programs/primary/primary_options.h"
#include "study/primary_calculation.h"

#include <filesystem>
#include <optional>
#include <string>

// What orvalix-primary works from: the design, read through the dialogue as
// orvalix reads it, the conductor in the design's unit, and the secondary's
// frequency from an orvalix run of that design (or the command line).

namespace orvalix {

// Reads the design named by the request (relative to `directory`) and the
// secondary's frequency, and checks both.  The run log is output.txt beside the
// answers file; its design lines must be those the design gives.
std::optional<CommandFailure> read_primary_case(const PrimaryRequest& request,
                                                const std::filesystem::path& directory,
                                                PrimaryCase& result);

} // namespace orvalix
