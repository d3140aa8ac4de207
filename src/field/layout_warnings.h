#pragma once

#include <string>
#include <vector>

namespace orvalix {

struct CoilDesign;

// Where the grid cannot hold the design as its answers give it, read from the cells
// painting and measuring walk (the design laid onto the grid by lay_onto_grid), for
// a design that find_design_problems lets through.  Each is the text of a warning,
// in this order:
// - a terminal, or the winding, reaching the measuring circle: a cell of it that
//   the circle's marks cross (it is then relaxed as a free cell) or that lies
//   beyond them.  Of the winding, only its cells in the circle's upper half and
//   those of its own upper half count: its base stands near the circle's bottom,
//   which the method places at the primary's height, and the circle may leave out
//   its lowest cells, which carry little charge.  Gauss's law over a circle that
//   cuts through a conductor does not give that conductor's charge;
// - a terminal whose sphere or cord lands on the one cell of its centre: a sphere
//   that adds nothing to the top of its lead, a toroid painted as a flat disc;
// - a strike rail dropped from the grid: its cell lies on the grounded floor, wall
//   or ceiling, is painted over by the winding or a terminal, or is freed by the
//   measuring circle's marks.
// A bare coil's top cells are its winding's.  A second terminal of no size (a
// design with one) is looked at only for the lead it paints above the first one's
// centre; a rail whose answers are both 0 is none.
std::vector<std::string> layout_warnings(const CoilDesign& design);

// The sentence of a strike rail that `terminal_name` ("Terminal-1") paints over.
std::string rail_under_terminal_warning(const std::string& terminal_name);

} // namespace orvalix
