#include "field/secondary_winding.h"

#include "base/coil_design.h"
#include "base/field_grid.h"
#include "field/grid_layout.h"

namespace orvalix {

double winding_profile(bool bare, float nz) {
    const double n = nz;
    if (bare) {
        return n + 0.65 * n * n - 0.64 * n * n * n;
    }
    return 0.95 * n + 0.35 * n * n - 0.29 * n * n * n;
}

void for_each_winding_cell(const CoilDesign& a, const GridLayout& g, const CellSink& sink) {
    const bool bare = is_bare(a);
    const std::int64_t column = cell_index(g.SecD / 2.0);
    for (float z = g.SecB; z <= g.SecB + g.SecL; z += 1) {
        const float nz = static_cast<float>((static_cast<double>(z) - g.SecB) / g.SecL);
        const float potential = static_cast<float>(a.TermV * winding_profile(bare, nz));
        if (!sink(column, cell_index(z), potential)) {
            return;
        }
    }
}

void paint_secondary(const CoilDesign& a, const GridLayout& g, FieldGrid& grid) {
    for_each_winding_cell(a, g, conductor_painter(grid));
}

} // namespace orvalix
