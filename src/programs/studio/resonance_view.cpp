#include "programs/studio/resonance_view.h"

#include "reports/figure_text.h"
#include "study/resonance_study.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <new>
#include <string>

namespace orvalix::studio {

namespace {

using nlohmann::json;

std::string mode_name(std::size_t k) {
    std::string name(1, 'f');
    return name.append(std::to_string(2 * k + 1));
}

} // namespace

ResonanceAnswer resonance_figures(const CoilDesign& design) {
    if (!(design.SecD > 0 && design.SecL > 0 && design.SecT > 0) ||
        !std::isfinite(design.SecD * design.SecL * design.SecT)) {
        return {400, {{"error", "The winding needs a diameter, a length and turns above 0."}}};
    }
    ResonanceOptions options; // the design's array size, the converged sections, f1 to f5
    ResonanceOutcome outcome;
    try {
        outcome = calculate_resonance(design, options);
    } catch (const std::bad_alloc&) {
        return {422,
                {{"error", std::string("Not enough memory for the field at array size ")
                               .append(entered(design.Acc))
                               .append("; give a smaller array size.")}}};
    }
    if (!outcome.result) {
        std::string why;
        for (const std::string& problem : outcome.problems) {
            if (!why.empty()) {
                why += ' ';
            }
            why += problem;
        }
        return {422, {{"error", why.empty() ? "No resonance for this design." : why}}};
    }
    const ResonanceResult& r = *outcome.result;
    json modes = json::array();
    for (std::size_t k = 0; k < r.modes.size(); ++k) {
        const WindingMode& m = r.modes[k];
        modes.push_back({{"name", mode_name(k)},
                         {"frequency_hz", m.frequency},
                         {"frequency_khz", significant(m.frequency / 1000, 5)},
                         {"voltage", m.voltage},
                         {"current", m.current}});
    }
    json warnings = json::array();
    if (!r.sections_given && !r.sections_converged) {
        warnings.push_back("The winding spans too few cells for the sections to converge: f1 may "
                           "move by more than 0.05 % at a larger array size.");
    }
    return {200,
            {{"unit", unit_name(design.MultD)},
             {"array_size", r.array_size},
             {"sections", r.sections},
             {"winding_cells", r.winding_cells},
             {"positions", r.positions},
             {"modes", modes},
             {"series_inductance_mh", significant(1000 * r.series_inductance, 5)},
             {"series_capacitance_pf", significant(1e12 * r.series_capacitance, 5)},
             {"warnings", warnings}}};
}

} // namespace orvalix::studio
