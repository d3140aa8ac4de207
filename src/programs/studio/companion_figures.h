#pragma once

#include "base/coil_design.h"
#include "programs/studio/design_answers.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace orvalix::studio {

// What the primary's tap is for the design's primary wound with `turns` turns of a
// conductor `conductor` (the design's unit) across, tuned by `tank` farads to
// `frequency` hertz: {"tap_turns", "k", "lines"} as orvalix-primary reports them
// (tap_turns and k null when no tap tunes).
struct PrimaryQuestion {
    CoilDesign design; // confirmed, lengths in the user's unit
    double turns = 0;
    double conductor = 0;
    double tank = 0;
    double frequency = 0;
    std::string frequency_source;
    bool frequency_from_run = false; // from a run with the entered inductance
};

nlohmann::json primary_figures(const PrimaryQuestion& question);

} // namespace orvalix::studio
