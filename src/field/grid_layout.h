#pragma once

namespace orvalix {

struct CoilDesign;
struct FieldGrid;

// The answers laid onto the grid: the grid scale, every length in cells, the
// winding's figures and the measuring half-circle.  Made once per run by
// lay_onto_grid; painting, measuring and the passes read it and never write it.
// Every member keeps the width the calculation relies on: printed results depend
// on the rounding to these widths.
struct GridLayout {
    double AcF = 0; // grid cells per user unit, snapped to a whole-cell secondary radius

    // Lengths in cells.  Heights, distances and diameters are whole cells (halves
    // up); the secondary's diameter and the terminals' sizes are not rounded.
    float Ceil = 0;   // ceiling height, whole cells
    float Wall = 0;   // distance from the axis to the wall, whole cells
    float PriH = 0;   // height of the primary's inner turn, whole cells
    float PriD0 = 0;  // inner diameter of the primary, whole cells
    float PriD = 0;   // outer diameter of the primary, whole cells
    float PriH1 = 0;  // height of the primary's outer turn, whole cells
    float StriH = 0;  // strike rail height, whole cells
    float StriD = 0;  // strike rail diameter, whole cells
    float SecB = 0;   // height of the secondary's first winding, whole cells
    float SecD = 0;   // secondary diameter, cells (twice a whole-cell radius)
    float SecL = 0;   // secondary winding length, whole cells
    float TermH = 0;  // centre height of the first terminal, whole cells
    float TermR = 0;  // cord (or sphere) radius of the first terminal, cells
    float TermD = 0;  // centre-to-centre diameter of the first toroid, cells
    float TermH2 = 0; // centre height of the second terminal, whole cells
    float TermR2 = 0; // cord (or sphere) radius of the second terminal, cells
    float TermD2 = 0; // centre-to-centre diameter of the second toroid, cells

    // The winding's figures (0 for a terminated coil, except Lfac).
    float SecWD = 0; // bare wire diameter, inches
    float sr = 0;    // wire diameter (inches) times turns per cell of winding length
    float Sles = 0;  // effective inductance of the bare winding, millihenries
    float Lfac = 0;  // factor applied to the entered inductance in the frequency, 1 terminated

    // The measuring half-circle.
    float Htot = 0;   // reach of the higher-reaching terminal, cells
    float g0 = 0;     // radius of the half-circle, whole cells
    float y_zero = 0; // height of its centre on the axis, cells
};

// Cells per user unit for which a room Wall wide and Ceil high spans Acc x Acc
// cells: the grid scale before snapping.
double initial_grid_scale(const CoilDesign& answers);

// The initial grid scale shrunk just enough that the secondary's radius is a whole
// number of cells (not finite when the secondary's diameter is 0).
double snapped_grid_scale(const CoilDesign& answers);

// Sets the winding's figures of a layout whose lengths are in cells: Lfac is 1 for
// a terminated coil; for a bare coil the ratio of the effective inductance Sles of
// an empirical fit to the winding's proportions and wire to the entered one (with
// SecWD and sr).  The fit mixes lengths in cells with the wire in inches, so a bare
// coil's Lfac depends on the array size.
void compute_inductance_factor(const CoilDesign& answers, GridLayout& layout);

// Places the measuring half-circle of a layout whose lengths are in cells: Htot, g0
// and y_zero.
void place_measuring_circle(GridLayout& layout);

// Height of the half-circle's centre on the axis: PriH + g0 + 0.5 cells.
float measuring_circle_centre(const GridLayout& layout);

// The confirmed answers laid onto the grid: the snapped scale, the lengths in
// cells, the winding's figures and the measuring half-circle, in that order.
GridLayout lay_onto_grid(const CoilDesign& answers);

// Creates the all-zero grid of the layout's room (Wall x Ceil cells and the margin).
FieldGrid allocate_grid(const GridLayout& layout);

} // namespace orvalix
