#include "study/design_review.h"

#include "base/coil_design.h"
#include "dialogue/design_summary.h"
#include "dialogue/terminal_placement.h"
#include "field/layout_warnings.h"
#include "magnetics/coil_inductance.h"
#include "reports/figure_text.h"
#include "study/calculation.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvalix {

namespace {

void append(std::vector<std::string>& to, std::vector<std::string> from) {
    for (std::string& text : from) {
        to.push_back(std::move(text));
    }
}

// The layout's warnings, without a rail painted over by a terminal that the
// placement already says overlaps it.
std::vector<std::string> grid_warnings(const CoilDesign& d,
                                       const std::vector<std::string>& placement) {
    std::vector<std::string> warnings = layout_warnings(d);
    for (const char* name : {"Terminal-1", "Terminal-2"}) {
        const std::string overlap = std::string(name) + " overlaps the strike rail.";
        if (std::find(placement.begin(), placement.end(), overlap) != placement.end()) {
            std::erase(warnings, rail_under_terminal_warning(name));
        }
    }
    return warnings;
}

bool can_be_laid(const CoilDesign& d) {
    return find_calculation_problems(d, CalculationSettings{}).empty();
}

} // namespace

std::vector<std::string> winding_warnings(const CoilDesign& d) {
    std::vector<std::string> warnings;
    if (!(d.Sawg >= kThickestGauge && d.Sawg <= kThinnestGauge)) {
        warnings.push_back("The wire gauge " + entered(d.Sawg) +
                           " lies outside the wire table, from 0000 (-3) to 56.");
        return warnings;
    }
    const double wire = awg_diameter_inches(d.Sawg);
    const double length = d.SecL * d.Mult; // inches
    if (d.SecT >= 1 && length > 0 && std::isfinite(length) && !turns_fit(length, d.SecT, wire)) {
        warnings.push_back("The turns cannot fit on the winding length: " + entered(d.SecT) +
                           " turns of AWG " + gauge_name(d.Sawg) + " need at least " +
                           significant(d.SecT * wire / d.Mult, 4) + " " + unit_name(d.MultD) +
                           " of winding, the Secondary Length is " + entered(d.SecL) + " " +
                           unit_name(d.MultD) + ".");
    }
    return warnings;
}

DesignReview review_design(const CoilDesign& d) {
    DesignReview review;
    review.problems = find_calculation_problems(d, CalculationSettings{});
    review.warnings = design_warnings(d);
    append(review.warnings, winding_warnings(d));
    if (review.problems.empty()) {
        append(review.warnings, grid_warnings(d, terminal_placement_warnings(d)));
    }
    return review;
}

std::vector<std::string> variant_warnings(const CoilDesign& d) {
    std::vector<std::string> warnings = terminal_placement_warnings(d);
    append(warnings, winding_warnings(d));
    if (can_be_laid(d)) {
        append(warnings, grid_warnings(d, terminal_placement_warnings(d)));
    }
    return warnings;
}

} // namespace orvalix
