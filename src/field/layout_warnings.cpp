#include "field/layout_warnings.h"

#include "base/coil_design.h"
#include "field/cell_sink.h"
#include "field/electrode_painting.h"
#include "field/grid_layout.h"
#include "field/measuring_circle.h"
#include "field/secondary_winding.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>

namespace orvalix {

namespace {

using Cell = std::pair<std::int64_t, std::int64_t>;

struct PaintedCell {
    Cell cell;
    float potential;
};

template <typename Walk> std::vector<PaintedCell> cells_of(Walk walk) {
    std::vector<PaintedCell> cells;
    walk([&cells](std::int64_t x, std::int64_t y, float potential) {
        cells.push_back({{x, y}, potential});
        return true;
    });
    return cells;
}

bool holds(const std::vector<PaintedCell>& cells, Cell cell) {
    for (const PaintedCell& painted : cells) {
        if (painted.cell == cell) {
            return true;
        }
    }
    return false;
}

// The measuring half-circle as painting marks it: its marked cells, its radius
// (g0 - 0.5) and its centre on the axis.
struct Circle {
    std::set<Cell> marks;
    double radius;
    double centre;

    // A conductor cell the marks cross, or one beyond them.  A cell at 0 V is
    // grounded: it carries no charge of the coil's.
    bool reached_by(const PaintedCell& painted) const {
        const auto [x, y] = painted.cell;
        return painted.potential != 0 &&
               (marks.count(painted.cell) > 0 ||
                std::hypot(static_cast<double>(x), static_cast<double>(y) - centre) >= radius);
    }
};

bool reaches(const Circle& circle, const std::vector<PaintedCell>& cells, bool upper_half_only) {
    for (const PaintedCell& painted : cells) {
        const bool counted =
            !upper_half_only || static_cast<double>(painted.cell.second) >= circle.centre;
        if (counted && circle.reached_by(painted)) {
            return true;
        }
    }
    return false;
}

constexpr const char* kCircleAdvice =
    ": the capacitance is not the coil's (a higher ceiling gives a larger circle).";

std::string terminal_name(int terminal) {
    return "Terminal-" + std::to_string(terminal);
}

// A body whose outline lands on one cell, the cell of its centre.
void check_body(const CoilDesign& a, const GridLayout& g, int terminal,
                std::vector<std::string>& warnings) {
    std::set<Cell> outline;
    for_each_terminal_outline_cell(g, terminal, a.TermV,
                                   [&outline](std::int64_t x, std::int64_t y, float) {
                                       outline.insert({x, y});
                                       return true;
                                   });
    if (outline.size() > 1) {
        return;
    }
    const bool first = terminal == 1;
    const float entered_cord = first ? a.TermR : a.TermR2;
    const float ring = first ? g.TermD : g.TermD2;
    const std::string name = terminal_name(terminal);
    const std::string finer = "; use a larger array size.";
    if (cell_index(ring / 2.0) == 0) {
        warnings.push_back(name +
                           (entered_cord == 0 ? " has no size" : " is smaller than a grid cell") +
                           ": it is painted as the one cell at its centre and adds nothing to "
                           "the coil" +
                           (entered_cord == 0 ? "." : finer));
    } else {
        warnings.push_back(
            name +
            (entered_cord == 0 ? "'s cord diameter is 0" : "'s cord is thinner than a grid cell") +
            ": the toroid is painted as a flat disc one cell thick" +
            (entered_cord == 0 ? "." : finer));
    }
}

} // namespace

std::string rail_under_terminal_warning(const std::string& terminal_name) {
    return "The strike rail lies on " + terminal_name +
           ", which is painted over it: the rail is dropped from the grid.";
}

std::vector<std::string> layout_warnings(const CoilDesign& a) {
    std::vector<std::string> warnings;
    const GridLayout g = lay_onto_grid(a);
    const bool bare = is_bare(a);
    // A second terminal of no size still paints its lead when it stands above the
    // first one's centre.
    const bool second_terminal = !bare && (a.TermR2 > 0 || a.TermD2 > 0);
    const bool second_cells =
        second_terminal || (!bare && cell_index(g.TermH2) != cell_index(g.TermH));

    const std::vector<PaintedCell> winding =
        cells_of([&](const CellSink& s) { for_each_winding_cell(a, g, s); });
    const std::vector<PaintedCell> first =
        cells_of([&](const CellSink& s) { for_each_terminal_cell(a, g, 1, s); });
    const std::vector<PaintedCell> second =
        cells_of([&](const CellSink& s) { for_each_terminal_cell(a, g, 2, s); });
    Circle circle{{}, g.g0 - 0.5, g.y_zero};
    for_each_measuring_mark(g, [&circle](std::int64_t x, std::int64_t y, float) {
        circle.marks.insert({x, y});
        return true;
    });

    // The winding's top, and a bare coil's top cells, stand in the circle's upper half;
    // a winding wider than the circle crosses it below its centre, where its upper
    // half (the cells run from the base up) carries most of its charge.
    const std::vector<PaintedCell> winding_top(
        winding.begin() + static_cast<std::ptrdiff_t>(winding.size() / 2), winding.end());
    const bool winding_reaches =
        reaches(circle, winding, true) || reaches(circle, winding_top, false);
    if (bare) {
        if (winding_reaches || reaches(circle, first, true) || reaches(circle, second, true)) {
            warnings.push_back(std::string("The secondary winding reaches the measuring circle") +
                               kCircleAdvice);
        }
    } else {
        if (reaches(circle, first, false)) {
            warnings.push_back(terminal_name(1) + " reaches the measuring circle" + kCircleAdvice);
        }
        if (second_cells && reaches(circle, second, false)) {
            warnings.push_back(terminal_name(2) + " reaches the measuring circle" + kCircleAdvice);
        }
        if (winding_reaches) {
            warnings.push_back(std::string("The secondary winding reaches the measuring circle") +
                               kCircleAdvice);
        }
        check_body(a, g, 1, warnings);
        if (second_terminal) {
            check_body(a, g, 2, warnings);
        }
    }

    if (a.StriH == 0 && a.StriD == 0) {
        return warnings;
    }
    const Cell rail{cell_index(g.StriD / 2.0), cell_index(g.StriH)};
    const auto wall = static_cast<std::int64_t>(g.Wall);
    const auto ceiling = static_cast<std::int64_t>(g.Ceil);
    const std::string dropped = ": the rail is dropped from the grid.";
    if (rail.second <= 0) {
        warnings.push_back("The strike rail lies on the floor, which is grounded already" +
                           dropped);
    } else if (rail.first >= wall || rail.second >= ceiling) {
        warnings.push_back(std::string("The strike rail lies ") +
                           (rail.first >= wall ? "in the wall" : "in the ceiling") +
                           ", which is grounded already" + dropped);
    } else if (holds(winding, rail) || (bare && (holds(first, rail) || holds(second, rail)))) {
        warnings.push_back("The strike rail lies on the secondary winding, which is painted "
                           "over it" +
                           dropped);
    } else if (holds(first, rail)) {
        warnings.push_back(rail_under_terminal_warning(terminal_name(1)));
    } else if (second_cells && holds(second, rail)) {
        warnings.push_back(rail_under_terminal_warning(terminal_name(2)));
    } else if (circle.marks.count(rail) > 0) {
        warnings.push_back("The strike rail lies on the measuring circle, whose mark frees its "
                           "cell" +
                           dropped);
    }
    return warnings;
}

} // namespace orvalix
