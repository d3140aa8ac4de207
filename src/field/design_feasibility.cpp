#include "field/design_feasibility.h"

#include "base/coil_design.h"
#include "base/field_grid.h"
#include "field/cell_sink.h"
#include "field/electrode_painting.h"
#include "field/grid_layout.h"
#include "field/measuring_circle.h"
#include "field/secondary_winding.h"

#include <cmath>
#include <limits>
#include <sstream>

namespace orvalix {

namespace {

// Largest room side in cells: keeps every loop counter and cell coordinate exact
// in a float.
constexpr double kMaxCellsPerSide = 16777216.0; // 2^24

// What a walk of cells showed: whether every cell lay inside a grid of xsize x
// ysize and every potential was a finite float.  The walk stops at the first cell
// that is not.
struct WalkCheck {
    bool inside = true;
    bool finite = true;
};

template <typename Walk> WalkCheck check_walk(std::int64_t xsize, std::int64_t ysize, Walk walk) {
    WalkCheck check;
    walk([&](std::int64_t x, std::int64_t y, float potential) {
        check.inside = x >= 0 && y >= 0 && x < xsize && y < ysize;
        check.finite = std::isfinite(potential);
        return check.inside && check.finite;
    });
    return check;
}

// The advice for a grid too coarse for the coil: a larger array size, where one is
// allowed.
std::string larger_size_hint(const CoilDesign& entered) {
    constexpr float kLargestArraySize = 100000;
    return entered.Acc < kLargestArraySize ? "; use a larger array size."
                                           : ", even at the largest array size.";
}

std::string mebibytes(std::uint64_t bytes) {
    std::ostringstream text;
    text << (bytes + (1u << 20) - 1) / (1u << 20) << " MiB";
    return text.str();
}

// The answers as the summary names them.  A number beyond the float range reads as
// infinite; the terminals of a bare coil are not asked, so only its winding's
// answers can make them infinite.
struct NamedAnswer {
    const char* name;
    float CoilDesign::*member;
    bool asked_of_bare_coil;
};

constexpr NamedAnswer kAnswers[] = {
    {"Ceiling Height", &CoilDesign::Ceil, true},
    {"Wall Distance", &CoilDesign::Wall, true},
    {"Primary Height (Inner Turn)", &CoilDesign::PriH, true},
    {"Primary Inner Diameter", &CoilDesign::PriD0, true},
    {"Primary Outer Diameter", &CoilDesign::PriD, true},
    {"Primary Height (Outer Turn)", &CoilDesign::PriH1, true},
    {"Strike Rail Height", &CoilDesign::StriH, true},
    {"Strike Rail Diameter", &CoilDesign::StriD, true},
    {"Secondary Base Height", &CoilDesign::SecB, true},
    {"Secondary Diameter", &CoilDesign::SecD, true},
    {"Secondary Length", &CoilDesign::SecL, true},
    {"Secondary Turns", &CoilDesign::SecT, true},
    {"Secondary Wire AWG Size", &CoilDesign::Sawg, true},
    {"Secondary Inductance (mH)", &CoilDesign::SecInd, true},
    {"Terminal-1 Height (center)", &CoilDesign::TermH, false},
    {"Terminal-1 Cord Diameter", &CoilDesign::TermR, false},
    {"Terminal-1 C-C Diameter (toroid only)", &CoilDesign::TermD, false},
    {"Terminal-2 Height (center)", &CoilDesign::TermH2, false},
    {"Terminal-2 Cord Diameter", &CoilDesign::TermR2, false},
    {"Terminal-2 C-C Diameter (toroid only)", &CoilDesign::TermD2, false},
    {"Top Voltage", &CoilDesign::TermV, true},
};

void name_infinite_answers(const CoilDesign& d, std::vector<DesignProblem>& problems) {
    for (const NamedAnswer& answer : kAnswers) {
        if (std::isinf(d.*answer.member) && (answer.asked_of_bare_coil || !is_bare(d))) {
            problems.push_back({DesignPart::Answer,
                                std::string("The ") + answer.name +
                                    " is too large: beyond the largest 32-bit float, it reads as "
                                    "infinite."});
        }
    }
}

} // namespace

std::vector<DesignProblem> find_design_problems(const CoilDesign& entered,
                                                std::uint64_t available_bytes,
                                                const MemoryNeed& need) {
    std::vector<DesignProblem> problems;
    // Nothing is worked out from an infinite value.
    name_infinite_answers(entered, problems);
    if (!problems.empty()) {
        return problems;
    }
    if (entered.SecD == 0) {
        problems.push_back({DesignPart::Winding,
                            "The secondary's diameter is 0; the grid is fitted to its radius."});
        return problems;
    }
    const double radius_cells = static_cast<double>(entered.SecD) * initial_grid_scale(entered) / 2;
    if (!std::isfinite(radius_cells)) {
        problems.push_back(
            {DesignPart::Room, "The room is too small to lay a grid of this array size over it."});
        return problems;
    }
    if (radius_cells < 1) {
        problems.push_back(
            {DesignPart::Winding, "The secondary's radius is less than one grid cell at this array "
                                  "size" +
                                      larger_size_hint(entered)});
        return problems;
    }

    const GridLayout d = lay_onto_grid(entered);
    if (!(d.Wall <= kMaxCellsPerSide && d.Ceil <= kMaxCellsPerSide)) {
        problems.push_back(
            {DesignPart::Room, "The room is too large for the grid at this array size."});
        return problems;
    }
    if (d.SecL < 1) {
        problems.push_back(
            {DesignPart::Winding,
             "The secondary winding is shorter than one grid cell" + larger_size_hint(entered)});
    }
    const std::int64_t xsize = grid_xsize(d.Wall);
    const std::int64_t ysize = grid_ysize(d.Ceil);
    const std::uint64_t needed =
        need ? need(static_cast<std::int32_t>(d.Wall), static_cast<std::int32_t>(d.Ceil))
             : grid_memory_bytes(xsize, ysize);
    if (needed > available_bytes) {
        problems.push_back({DesignPart::Memory, "The grid needs " + mebibytes(needed) +
                                                    " of memory, but only " +
                                                    mebibytes(available_bytes) +
                                                    " are available; use a smaller array "
                                                    "size."});
    }

    const auto check = [&](auto walk) { return check_walk(xsize, ysize, walk); };
    const auto inside = [&](auto walk) { return check(walk).inside; };
    const WalkCheck winding =
        d.SecL >= 1 ? check([&](const CellSink& s) { for_each_winding_cell(entered, d, s); })
                    : WalkCheck{};
    const WalkCheck first =
        check([&](const CellSink& s) { for_each_terminal_cell(entered, d, 1, s); });
    const WalkCheck second =
        check([&](const CellSink& s) { for_each_terminal_cell(entered, d, 2, s); });
    // Relaxed potentials are means of painted ones, so finite painted potentials
    // keep the grid, the field strengths and the capacitance finite.
    if (!winding.finite || !first.finite || !second.finite) {
        problems.push_back({DesignPart::TopVoltage,
                            "The top voltage is too large: the potentials on the winding and the "
                            "terminals (up to 1.01 times it) cannot be held in a 32-bit float."});
    }
    if (!inside([&](const CellSink& s) { for_each_primary_cell(d, s); })) {
        problems.push_back({DesignPart::Primary, "The primary lies outside the grid."});
    }
    if (!inside([&](const CellSink& s) { for_each_strike_rail_cell(d, s); })) {
        problems.push_back({DesignPart::StrikeRail, "The strike rail lies outside the grid."});
    }
    // A bare coil has no terminals: the cells painted for them are the top of its
    // winding.  Without a second terminal (no size, at the first one's centre) every
    // cell painted for it is the first terminal's centre.
    const bool bare = is_bare(entered);
    const bool no_second_terminal =
        d.TermR2 == 0 && d.TermD2 == 0 && cell_index(d.TermH2) == cell_index(d.TermH);
    if (!winding.inside || (bare && !(first.inside && second.inside))) {
        problems.push_back({DesignPart::Winding, "The secondary winding lies outside the grid."});
    }
    if (!bare && !first.inside) {
        // Only a centre above the grid takes the lead up the axis out with it.
        const bool centre_inside = cell_index(d.TermH) < ysize;
        problems.push_back({DesignPart::FirstTerminal,
                            centre_inside
                                ? "The first terminal lies outside the grid."
                                : "The first terminal and its lead lie outside the grid."});
    }
    if (!bare && !no_second_terminal && !second.inside) {
        problems.push_back(
            {DesignPart::SecondTerminal, "The second terminal lies outside the grid."});
    }
    // The measurement reads x up to g0 + 1 and y from PriH up to PriH + 2 g0 + 2.
    const bool circle_fits = d.g0 >= 0 && d.g0 <= d.Wall + 2.0 &&
                             d.PriH + 2.0 * d.g0 <= d.Ceil + 1.0 &&
                             inside([&](const CellSink& s) { for_each_measuring_mark(d, s); });
    if (!circle_fits) {
        problems.push_back({DesignPart::MeasuringCircle,
                            "The measuring circle around the coil does not fit into the grid; "
                            "lower the primary or the terminals, or raise the ceiling."});
    }
    return problems;
}

const char* design_part_name(DesignPart part) {
    switch (part) {
    case DesignPart::Answer:
        return "answer";
    case DesignPart::Room:
        return "room";
    case DesignPart::Memory:
        return "memory";
    case DesignPart::TopVoltage:
        return "top voltage";
    case DesignPart::Primary:
        return "primary";
    case DesignPart::StrikeRail:
        return "strike rail";
    case DesignPart::Winding:
        return "secondary winding";
    case DesignPart::FirstTerminal:
        return "terminal 1";
    case DesignPart::SecondTerminal:
        return "terminal 2";
    case DesignPart::MeasuringCircle:
        return "measuring circle";
    }
    return "design";
}

std::vector<std::string> problem_messages(const std::vector<DesignProblem>& problems) {
    std::vector<std::string> messages;
    messages.reserve(problems.size());
    for (const DesignProblem& problem : problems) {
        messages.push_back(problem.message);
    }
    return messages;
}

} // namespace orvalix
