#pragma once

#include "field/design_feasibility.h"

#include <string>
#include <vector>

namespace orvalix {

struct CoilDesign;

// The warnings of a design's winding read against the wire table: a gauge outside
// it (0000, -3, to 56), or turns of the gauge's bare wire that cannot lie side by
// side within the winding's length.  orvalix calculates such a design all the same.
std::vector<std::string> winding_warnings(const CoilDesign& design);

// What the confirmation shows of a design: the summary's warnings and the problems
// that keep it from being calculated.
struct DesignReview {
    std::vector<std::string> warnings;   // each a sentence, printed after " WARNING! - "
    std::vector<DesignProblem> problems; // each a part and a sentence, printed after " ERROR! - "
};

// The warnings in the order the summary prints them: those read from the answers
// (design_warnings), the winding's, then those of the design laid onto the grid
// (layout_warnings), the last only when the design can be laid onto it; and the
// problems of find_calculation_problems.
DesignReview review_design(const CoilDesign& design);

// The warnings a sweep's row carries for its variant: those of the summary that
// depend on where the parts stand and how the grid holds them (a terminal's
// placement, the winding's, the layout's), not those of the room's proportions.
std::vector<std::string> variant_warnings(const CoilDesign& design);

} // namespace orvalix
