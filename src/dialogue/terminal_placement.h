#pragma once

#include <string>
#include <vector>

namespace orvalix {

struct CoilDesign;

// Where a terminated coil's terminals cannot stand as built: a terminal whose
// body (the sphere, or the toroid's cord) reaches into the primary, the strike
// rail or the winding, or whose centre lies below the top of the winding.  Read
// on the answers in the user's unit, in the cross-section through the axis; a
// second terminal of no size (a design with one) is not looked at.  Each is the
// text of a warning: "Terminal-1 overlaps the primary."; none for a bare coil.
std::vector<std::string> terminal_placement_warnings(const CoilDesign& design);

} // namespace orvalix
