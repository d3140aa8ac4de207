#pragma once

namespace orvalix {

struct CoilDesign;
struct FieldGrid;
struct GridLayout;

// Capacitance in farads of the coil and its terminals, from the radial potential
// drop across the layout's measuring half-circle (Gauss's law); the answers give
// the unit (Mult) and the top voltage.
float measure_capacitance(const CoilDesign& answers, const GridLayout& layout,
                          const FieldGrid& grid);

} // namespace orvalix
