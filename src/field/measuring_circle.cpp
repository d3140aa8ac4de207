#include "field/measuring_circle.h"

#include "exact/exact_trig.h"
#include "field/cell_sink.h"
#include "field/grid_layout.h"

#include <cmath>

namespace orvalix {

void for_each_measuring_mark(const GridLayout& d, const CellSink& sink) {
    const double radius = d.g0 - 0.5;
    const double centre = d.y_zero;
    for (float s = -1.57f; s <= 1.57; s = static_cast<float>(s + 0.001)) {
        const double xr = static_cast<double>(cos_float(s)) * radius;
        const double yr = static_cast<double>(sin_float(s)) * radius + centre;
        if (!emit_cell(sink, xr, yr, 0.0f)) {
            return;
        }
    }
}

} // namespace orvalix
