#pragma once

#include "field/cell_sink.h"

namespace orvalix {

struct CoilDesign;
struct FieldGrid;
struct GridLayout;

// Cells of each conductor of the layout.  The
// potential handed to the sink is the conductor's: 0 for the primary and the strike
// rail, TermV for the terminals and their leads.
void for_each_primary_cell(const GridLayout& layout, const CellSink& sink);
void for_each_strike_rail_cell(const GridLayout& layout, const CellSink& sink);
// terminal is 1 or 2: its lead on the axis, disc, outline, top and bottom cells.
void for_each_terminal_cell(const CoilDesign& answers, const GridLayout& layout, int terminal,
                            const CellSink& sink);
// The body alone: the outline of the sphere or of the toroid's cord with its top
// and bottom cells, each handed `potential`; false when the sink stopped the walk.
bool for_each_terminal_outline_cell(const GridLayout& layout, int terminal, float potential,
                                    const CellSink& sink);

// Painting, in the binding order: primary and strike rail first ...
void paint_primary_and_strike_rail(const GridLayout& layout, FieldGrid& grid);
// ... then (after the winding) the two terminals and the marks of the measuring
// half-circle.
void paint_terminals_and_marks(const CoilDesign& answers, const GridLayout& layout,
                               FieldGrid& grid);

} // namespace orvalix
