#pragma once

#include "field/cell_sink.h"

namespace orvalix {

struct GridLayout;

// Cells of the measuring half-circle (radius g0 - 0.5 about (0, y_zero)); the
// potential argument is unused (0).
void for_each_measuring_mark(const GridLayout& layout, const CellSink& sink);

} // namespace orvalix
