#include "field/grid_layout.h"

#include "base/coil_design.h"
#include "base/field_grid.h"
#include "exact/exact_pow.h"

#include <cmath>

namespace orvalix {

double initial_grid_scale(const CoilDesign& a) {
    const double cells_per_area = static_cast<double>(a.Acc) * a.Acc / a.Ceil / a.Wall;
    return std::sqrt(static_cast<float>(cells_per_area));
}

double snapped_grid_scale(const CoilDesign& a) {
    const double AcF = initial_grid_scale(a);
    const double radius_cells = static_cast<double>(a.SecD) * AcF / 2;
    return std::floor(radius_cells) * AcF / radius_cells;
}

namespace {

// Every length of the answers in cells at the grid scale AcF: heights, distances
// and diameters to whole cells (halves up), the secondary's diameter and the
// terminals' sizes without rounding.
GridLayout lengths_in_cells(const CoilDesign& a, double AcF) {
    const auto whole_cells = [AcF](float length) {
        return static_cast<float>(std::floor(AcF * length + 0.5));
    };
    const auto scaled = [AcF](float length) { return static_cast<float>(AcF * length); };
    GridLayout g;
    g.AcF = AcF;
    g.Ceil = whole_cells(a.Ceil);
    g.Wall = whole_cells(a.Wall);
    g.PriH = whole_cells(a.PriH);
    g.PriD0 = whole_cells(a.PriD0);
    g.PriD = whole_cells(a.PriD);
    g.PriH1 = whole_cells(a.PriH1);
    g.StriH = whole_cells(a.StriH);
    g.StriD = whole_cells(a.StriD);
    g.SecB = whole_cells(a.SecB);
    g.SecD = scaled(a.SecD);
    g.SecL = whole_cells(a.SecL);
    g.TermH = whole_cells(a.TermH);
    g.TermR = scaled(a.TermR);
    g.TermD = scaled(a.TermD);
    g.TermH2 = whole_cells(a.TermH2);
    g.TermR2 = scaled(a.TermR2);
    g.TermD2 = scaled(a.TermD2);
    return g;
}

} // namespace

void compute_inductance_factor(const CoilDesign& a, GridLayout& g) {
    if (!is_bare(a)) {
        g.Lfac = 1;
        return;
    }
    // An empirical fit of the effective inductance of a bare winding to its
    // proportions and wire size.  It takes SecL, SecD and SecB in grid cells but the
    // wire diameter SecWD in inches, so sr, F4 and F5 (and with them Lfac) change
    // with the array size for one and the same coil.  Printed results depend on it
    // as it stands.
    // AWG law: gauge 1 is 0.007348 m thick, each further gauge divides the diameter
    // by 1.122932; 39.37007874 turns metres into inches.  The companions' winding
    // figures use magnetics' awg_diameter_inches, the same law from gauge 36 with
    // C's pow; this form, with the exact power, is the one the printed frequency of
    // a bare coil depends on.
    g.SecWD = static_cast<float>(39.37007874 * (0.007348 / pow_double(1.122932, a.Sawg - 1.0)));
    g.sr = static_cast<float>(static_cast<double>(g.SecWD) / g.SecL * a.SecT);
    const double F1 =
        pow_double(0.11462766 * (static_cast<double>(g.SecL) / g.SecD) + 8.0724, -0.8016);
    const double F2 =
        pow_double(0.0351536 * (static_cast<double>(g.SecB) / g.SecL) + 0.0079, 0.2623);
    const double F3 = pow_double(18.9111 * a.Sawg + 338.89, 0.1493);
    const double F4 = pow_double(0.107442 * g.SecL + 0.346, 0.0232);
    const double F5 = pow_double(7.1 * g.sr + 115.768, 0.0241);
    const double entered_mH = 1000.0 * a.SecInd;
    g.Sles = static_cast<float>(entered_mH * (F1 * F2 * F3 * F4 * F5 + 0.658311));
    g.Lfac = static_cast<float>(g.Sles / entered_mH);
}

void place_measuring_circle(GridLayout& g) {
    g.Htot = static_cast<float>((g.TermD / 2.0 + g.TermR) + g.TermH);
    const double second_reach = (static_cast<double>(g.TermR2) + g.TermH2) + g.TermD2 / 2.0;
    if (second_reach > g.Htot) {
        g.Htot = static_cast<float>(second_reach);
    }
    g.g0 = static_cast<float>(std::floor(
        ((static_cast<double>(g.Htot) - g.SecB) + (static_cast<double>(g.Ceil) - g.SecB)) / 4.0 +
        0.5));
    g.y_zero = measuring_circle_centre(g);
}

float measuring_circle_centre(const GridLayout& g) {
    return static_cast<float>(g.PriH + static_cast<double>(g.g0) + 0.5);
}

GridLayout lay_onto_grid(const CoilDesign& answers) {
    GridLayout g = lengths_in_cells(answers, snapped_grid_scale(answers));
    compute_inductance_factor(answers, g);
    place_measuring_circle(g);
    return g;
}

FieldGrid allocate_grid(const GridLayout& g) {
    return make_grid(grid_xsize(g.Wall), grid_ysize(g.Ceil));
}

} // namespace orvalix
