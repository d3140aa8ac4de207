#pragma once

#include "base/coil_design.h"

#include <nlohmann/json.hpp>

namespace orvalix::studio {

// The page's answer on the winding's own resonance of a design the dialogue has
// accepted (lengths in the user's unit): its status and body.
struct ResonanceAnswer {
    int status = 200;
    nlohmann::json body;
};

// The modes f1, f3, f5 of the design's winding, with the voltage and current along
// it for each: {"unit", "array_size", "sections", "winding_cells", "positions",
// "modes": [{"name", "frequency_hz", "frequency_khz", "voltage", "current"}],
// "series_inductance_mh", "series_capacitance_pf", "warnings"}.  A winding without
// a diameter, length or turns answers 400; a design the calculation refuses, or one
// too large for the memory, 422; each with "error".
ResonanceAnswer resonance_figures(const CoilDesign& design);

} // namespace orvalix::studio
