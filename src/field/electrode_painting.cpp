#include "field/electrode_painting.h"

#include "base/coil_design.h"
#include "base/field_grid.h"
#include "exact/exact_trig.h"
#include "field/grid_layout.h"
#include "field/measuring_circle.h"

namespace orvalix {

namespace {

struct TerminalShape {
    float lead_from; // lowest cell of the lead on the axis
    float height;    // centre height
    float radius;    // cord (or sphere) radius
    float ring;      // centre-to-centre diameter, 0 for a sphere
};

TerminalShape terminal_shape(const GridLayout& d, int terminal) {
    if (terminal == 1) {
        return {d.SecB + d.SecL, d.TermH, d.TermR, d.TermD};
    }
    return {d.TermH, d.TermH2, d.TermR2, d.TermD2};
}

// Every cell visited in increasing order from `from` while <= `to`; stops at the
// first cell the sink refuses.
bool emit_axis_run(const CellSink& sink, double from, double to, float potential) {
    for (double z = from; z <= to; z += 1) {
        if (!emit_cell(sink, 0, z, potential)) {
            return false;
        }
    }
    return true;
}

} // namespace

void for_each_primary_cell(const GridLayout& d, const CellSink& sink) {
    // 100 samples along the segment from the inner to the outer turn; z = 100 is
    // the outer turn, and there is no sample at the inner turn itself.
    const double inner_radius = d.PriD0 / 2.0;
    const double radial_step = (d.PriD / 2.0 - inner_radius) / 100;
    const double height_step = (static_cast<double>(d.PriH1) - d.PriH) / 100;
    for (float z = 1; z <= 100; z += 1) {
        const double x = inner_radius + radial_step * z;
        const double y = d.PriH + height_step * z;
        if (!emit_cell(sink, x, y, 0.0f)) {
            return;
        }
    }
}

void for_each_strike_rail_cell(const GridLayout& d, const CellSink& sink) {
    emit_cell(sink, d.StriD / 2.0, d.StriH, 0.0f);
}

bool for_each_terminal_outline_cell(const GridLayout& g, int terminal, float potential,
                                    const CellSink& sink) {
    const TerminalShape t = terminal_shape(g, terminal);
    const double half_ring = t.ring / 2.0;
    // 41 angles from -pi/2 in float steps of 0.0785.  The half facing the axis is
    // drawn only while it stays within one cell past the axis.
    const bool inner_half = t.radius <= half_ring + 1;
    for (float angle = -pi / 2; angle <= pi / 2; angle = static_cast<float>(angle + 0.0785)) {
        const float c = cos_float(angle);
        const float s = sin_float(angle);
        const float y = static_cast<float>(static_cast<double>(s) * t.radius + t.height);
        const float x = static_cast<float>(half_ring + static_cast<double>(c) * t.radius);
        if (!emit_cell(sink, x, y, potential)) {
            return false;
        }
        if (inner_half) {
            const float x_inner = static_cast<float>(half_ring - static_cast<double>(c) * t.radius);
            if (!emit_cell(sink, x_inner, y, potential)) {
                return false;
            }
        }
    }
    // Top and bottom close the outline where the angle steps stop short of pi/2.
    return emit_cell(sink, half_ring, static_cast<double>(t.height) + t.radius, potential) &&
           emit_cell(sink, half_ring, static_cast<double>(t.height) - t.radius, potential);
}

void for_each_terminal_cell(const CoilDesign& a, const GridLayout& g, int terminal,
                            const CellSink& sink) {
    const TerminalShape t = terminal_shape(g, terminal);
    const float v = a.TermV;
    const double half_ring = t.ring / 2.0;

    // Lead on the axis up to the centre, then the disc out to the cord's centre.
    if (!emit_axis_run(sink, t.lead_from, t.height, v)) {
        return;
    }
    for (double z = 0; z <= half_ring; z += 1) {
        if (!emit_cell(sink, z, t.height, v)) {
            return;
        }
    }
    for_each_terminal_outline_cell(g, terminal, v, sink);
}

void paint_primary_and_strike_rail(const GridLayout& d, FieldGrid& grid) {
    const CellSink paint = conductor_painter(grid);
    for_each_primary_cell(d, paint);
    for_each_strike_rail_cell(d, paint);
}

void paint_terminals_and_marks(const CoilDesign& a, const GridLayout& g, FieldGrid& grid) {
    const CellSink paint = conductor_painter(grid);
    for_each_terminal_cell(a, g, 1, paint);
    for_each_terminal_cell(a, g, 2, paint);
    for_each_measuring_mark(g, [&grid](std::int64_t x, std::int64_t y, float) {
        if (grid.contains(x, y)) {
            grid.kind(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)) = kMeasuringMark;
        }
        return true;
    });
}

} // namespace orvalix
