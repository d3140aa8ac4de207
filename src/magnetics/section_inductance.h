#pragma once

#include <vector>

namespace orvalix {

// The inductance matrix (H) of a current-sheet winding cut into `sections` sections
// of equal length and turns, base first, row by row (sections x sections).  Each
// entry follows from Nagaoka's coefficient alone by inclusion and exclusion of the
// sheets' lengths: with G(x) the inductance of a sheet x long at the winding's
// turns per length, the sheets [z1, z2] and [z3, z4] (z2 <= z3) have the mutual
// inductance (G(z4 - z1) - G(z3 - z1) - G(z4 - z2) + G(z3 - z2)) / 2, so the sum
// of the matrix is the whole winding's current-sheet inductance.  Lengths in metres.
std::vector<double> section_inductance_matrix(double diameter, double length, double turns,
                                              int sections);

} // namespace orvalix
