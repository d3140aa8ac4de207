#pragma once

#include "programs/primary/primary_inputs.h"
#include "study/primary_calculation.h"

#include <iosfwd>

// The report of orvalix-primary.

namespace orvalix {

void print_primary_report(const PrimaryCase& c, const PrimaryFigures& f, std::ostream& out);

} // namespace orvalix
