#pragma once

#include "base/coil_design.h"
#include "programs/studio/design_answers.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace orvalix::studio {

// A frequency with its unit ("204.05kHz", "0.2 MHz", "200000 Hz"; k or K, M only
// for mega), in hertz; nothing for a bare number, another unit or a value that is
// not from 1 Hz to 1 GHz.
std::optional<double> parse_frequency(const std::string& text);

// A capacitance with its unit ("20nF", "0.02 uF", "20000 pF"; the prefix in either
// case), in farads, from 1 pF to 1 F; nothing otherwise.
std::optional<double> parse_capacitance(const std::string& text);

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
};

nlohmann::json primary_figures(const PrimaryQuestion& question);

// The most turns a primary may have here: the time grows as their square.
inline constexpr double kMostPrimaryTurns = 200;

} // namespace orvalix::studio
