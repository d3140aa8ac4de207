#pragma once

#include "field/cell_sink.h"

namespace orvalix {

struct CoilDesign;
struct FieldGrid;
struct GridLayout;

// Potential profile of the winding at normalised height nz (0 at the base, 1 at the
// top), as a fraction of the top voltage: the terminated or the bare profile.
double winding_profile(bool bare, float nz);

// The cells of the winding column x = SecD/2, rows SecB to SecB + SecL, each with
// TermV times its profile value.
void for_each_winding_cell(const CoilDesign& answers, const GridLayout& layout,
                           const CellSink& sink);

// Paints the winding column as fixed cells.
void paint_secondary(const CoilDesign& answers, const GridLayout& layout, FieldGrid& grid);

} // namespace orvalix
