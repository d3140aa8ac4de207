#pragma once

#include "programs/inductance/inductance_options.h"

#include <iosfwd>
#include <string>

// orvalix-inductance's figures.
namespace orvalix::inductance {

// The inductance of the winding by each method, the wire's figures and the line to
// put into input.txt for question 17.  When the turns cannot fit on the winding's
// length in one layer, the winding cannot be wound: the figures say so and give no
// line for input.txt, and the result is false.
bool print_report(const WindingAnswers& w, std::ostream& out);

} // namespace orvalix::inductance
