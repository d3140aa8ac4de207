#include "solver/capacitance.h"

#include "base/coil_design.h"
#include "base/field_grid.h"
#include "exact/exact_trig.h"
#include "field/grid_layout.h"

#include <cmath>

namespace orvalix {

namespace {

// Vacuum permittivity, farads per metre.
constexpr double kVacuumPermittivity = 8.854187818e-12;
// Inches per metre: a cell of the layout is Mult / (AcF * kInchesPerMetre) metres.
constexpr double kInchesPerMetre = 39.3700787402;
// The half-circle's elevations: from the float nearest -1.5708 while the double
// 1.5708 is not below, in steps of 0.0001 rounded to a float each (so the first
// lies just below -pi/2, the last just above pi/2).  Each elevation stands for the
// zone of the unit sphere half a step either side of it.
constexpr float kFirstElevation = -1.5708f;
constexpr double kLastElevation = 1.5708;
constexpr double kElevationStep = 0.0001;
constexpr double kHalfStep = 5e-05;

// Potential at the sample point (xr, yr): each of the four surrounding nodes'
// potentials scaled by the ratio of the point's distance from the centre to the
// node's, averaged.
double sample_potential(const FieldGrid& grid, double xr, double yr, double centre) {
    const auto node = [&grid](double x, double y) {
        return static_cast<double>(
            grid.pot(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)));
    };
    const double Vr1 = node(xr, yr);
    const double Vr2 = node(xr + 1, yr);
    const double Vr3 = node(xr, yr + 1);
    const double Vr4 = node(xr + 1, yr + 1);
    const auto distance = [centre](double x, double y) {
        const double dy = y - centre;
        return std::sqrt(x * x + dy * dy);
    };
    const double Dr1 = distance(std::floor(xr), std::floor(yr));
    const double Dr2 = distance(std::floor(xr + 1), std::floor(yr));
    const double Dr3 = distance(std::floor(xr), std::floor(yr + 1));
    const double Dr4 = distance(std::floor(xr + 1), std::floor(yr + 1));
    const double Qtt = (((Vr1 / Dr1 + Vr2 / Dr2) + Vr3 / Dr3) + Vr4 / Dr4) / 4.0;
    return distance(xr, yr) * Qtt;
}

} // namespace

// Gauss's law over the sphere of radius g0 cells about (0, y_zero): the charge
// enclosed is eps0 times the field's flux through it.  Each zone of height CircFac
// of the unit sphere contributes the radial potential drop vs across one cell at
// that radius (the inner circle at g0 - 0.5 less the outer at g0 + 0.5), so
//   Et  = pi^2 / sqrt(3) * g0^2 * sum(CircFac * vs) * (cell in metres),
//   Qt  = eps0 * Et,  Cap = Qt / TermV,
// with the cell Mult / (AcF * 39.37...) metres.  The order of the operations is
// part of the result: every printed capacitance depends on it.
float measure_capacitance(const CoilDesign& a, const GridLayout& d, const FieldGrid& grid) {
    const double centre = d.y_zero;
    const double inner_radius = d.g0 - 0.5;
    const double outer_radius = d.g0 + 0.5;
    double Et = 0;
    for (float ts = kFirstElevation; kLastElevation >= ts;
         ts = static_cast<float>(ts + kElevationStep)) {
        const double angle = ts;
        const double CircFac = sin_double(angle + kHalfStep) - sin_double(angle - kHalfStep);
        const double c = cos_float(ts);
        const double s = sin_float(ts);
        const double vs1 =
            sample_potential(grid, c * inner_radius, s * inner_radius + centre, centre);
        const double vs2 =
            sample_potential(grid, c * outer_radius, s * outer_radius + centre, centre);
        const double vs = vs1 - vs2;
        Et = Et + CircFac * vs;
    }
    const double pi_d = pi;
    const double g0 = d.g0;
    Et = (((((pi_d * Et) * pi_d) / std::sqrt(3.0)) * g0) * g0 / d.AcF) / kInchesPerMetre;
    const double Qt = kVacuumPermittivity * Et * a.Mult;
    return static_cast<float>(Qt / a.TermV);
}

} // namespace orvalix
