#pragma once

struct CoilDesign;
struct FieldGrid;

// Fixes the measuring half-circle of the converted design: Htot, the reach of the
// higher-reaching terminal, and g0, its radius in whole cells.
void place_measuring_circle(CoilDesign& design);

// Height of the half-circle's centre on the axis: PriH + g0 + 0.5 cells.
float measuring_circle_centre(const CoilDesign& design);

// Capacitance in farads of the coil and its terminals, from the radial potential
// drop across the measuring half-circle (Gauss's law).  Sets y_zero and Cap.
float measure_capacitance(CoilDesign& design, const FieldGrid& grid);
