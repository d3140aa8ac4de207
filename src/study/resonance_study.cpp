#include "study/resonance_study.h"

#include "field/design_feasibility.h"
#include "field/grid_layout.h"
#include "magnetics/coil_inductance.h"
#include "magnetics/section_inductance.h"
#include "platform/memory_info.h"
#include "platform/usable_cpus.h"
#include "resonance/winding_field.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace orvalix {

namespace {

constexpr double kMetresPerInch = 0.0254;
constexpr double kVacuumPermittivity = 8.8541878128e-12;
// The default number of sections: the first of 4, 8, 16, ... at which f1 moves by
// less than this fraction when the sections are doubled.
constexpr double kSectionTolerance = 0.0005;
constexpr int kFewestSections = 4;
// The finest subdivision factorised first; finer ones only when it is not enough.
constexpr int kFirstFinestSections = 64;
// The grid's error f1 should stay within, as a fraction.
constexpr double kGridTolerance = 0.005;

struct SectionedWinding {
    double diameter; // metres
    double length;
    double turns;
    double wire_diameter;
};

Eigen::MatrixXd inductance_matrix(const SectionedWinding& w, int sections) {
    const std::vector<double> values =
        section_inductance_matrix(w.diameter, w.length, w.turns, sections);
    Eigen::MatrixXd l(sections, sections);
    for (int i = 0; i < sections; ++i) {
        for (int j = 0; j < sections; ++j) {
            l(i, j) = values[static_cast<std::size_t>(i) * sections + j];
        }
    }
    return l;
}

// The capacitance between neighbouring turns of bare round wire in air: two
// parallel cylinders of diameter d with their axes p apart, pi eps0 / arcosh(p / d)
// per length (Ramo, Whinnery and Van Duzer, "Fields and Waves in Communication
// Electronics", 3rd ed., 1994, table 4.3a), times the turn's length pi D: the
// turn-to-turn capacitance of a single-layer solenoid as Grandi, Kazimierczuk,
// Massarini and Reggiani take it ("Stray capacitances of single-layer solenoid
// air-core inductors", IEEE Trans. Industry Applications 35(5), 1999) without the
// insulation's coating.  Assumes only the neighbours couple and the turn's curve
// is negligible (D >> p).  0 when the wire does not fit in its pitch.
double turn_to_turn_capacitance(const SectionedWinding& w) {
    const double pitch = w.length / w.turns;
    if (!(pitch > w.wire_diameter)) {
        return 0;
    }
    return pi_double * kVacuumPermittivity * pi_double * w.diameter /
           std::acosh(pitch / w.wire_diameter);
}

std::optional<std::vector<WindingMode>>
modes_at(const NodeCapacitance& node_c, const SectionedWinding& w, double turn_c, int count) {
    const auto sections = static_cast<int>(node_c.matrix.rows()) - 1;
    NodeCapacitance c = node_c;
    if (turn_c > 0) {
        // The turns of a section are in series: turns / sections gaps.
        add_section_capacitance(c.matrix, turn_c * sections / w.turns);
    }
    return winding_modes(c, inductance_matrix(w, sections), count);
}

int finest_power_of_two(int limit) {
    int m = kFewestSections;
    while (m * 2 <= limit) {
        m *= 2;
    }
    return m;
}

// f1 at half the array size with (at most) the same sections; nothing when that
// grid cannot hold the design.
std::optional<double> coarse_f1(const CoilDesign& design, int sections, const SectionedWinding& w,
                                double turn_c, int threads) {
    CoilDesign half = design;
    half.Acc = std::floor(design.Acc / 2);
    if (!find_design_problems(half, available_memory_bytes(), resonance_memory_bytes).empty()) {
        return std::nullopt;
    }
    const GridLayout layout = lay_onto_grid(half);
    const int m = std::min(sections, most_sections(static_cast<std::int32_t>(layout.SecL)));
    if (m < 1) {
        return std::nullopt;
    }
    const WindingField field(half, layout);
    const auto modes = modes_at(field.node_capacitance(m, threads), w, turn_c, 1);
    if (!modes) {
        return std::nullopt;
    }
    return modes->front().frequency;
}

} // namespace

int most_sections(std::int32_t winding_cells) {
    return std::max(1, winding_cells);
}

std::uint64_t resonance_memory_bytes(std::int32_t wall, std::int32_t ceil) {
    // The factor of the five-point grid in the minimum-degree order holds about
    // 2.5 n log2(n) entries (measured: 1.9 at 78 000 cells, 2.4 at a million), each a
    // value and an index; the matrix, its assembly and the cells' tables take some
    // 300 bytes a cell besides.
    const double n = std::max(2.0, static_cast<double>(wall) * ceil);
    return static_cast<std::uint64_t>(n * (30.0 * std::log2(n) + 300.0));
}

ResonanceOutcome calculate_resonance(const CoilDesign& entered, const ResonanceOptions& options) {
    ResonanceOutcome outcome;
    CoilDesign design = entered;
    if (options.array_size) {
        design.Acc = *options.array_size;
    }
    outcome.problems = problem_messages(
        find_design_problems(design, available_memory_bytes(), resonance_memory_bytes));
    if (!outcome.problems.empty()) {
        return outcome;
    }
    const GridLayout layout = lay_onto_grid(design);
    const auto winding_cells = static_cast<std::int32_t>(layout.SecL);
    const int most = most_sections(winding_cells);
    if (options.sections && *options.sections > most) {
        outcome.problems.push_back(
            "the winding spans " + std::to_string(winding_cells) + " cells, which carry at most " +
            std::to_string(most) + " sections (a cell each), not " +
            std::to_string(*options.sections) + "; give a larger --array-size");
        return outcome;
    }
    if (most < kFewestSections && !options.sections) {
        outcome.problems.push_back("the winding spans only " + std::to_string(winding_cells) +
                                   " cells; give a larger --array-size");
        return outcome;
    }

    const double unit = design.Mult * kMetresPerInch;
    const SectionedWinding w{design.SecD * unit, design.SecL * unit, design.SecT,
                             awg_diameter_inches(design.Sawg) * kMetresPerInch};
    const double turn_c = options.internal_capacitance ? turn_to_turn_capacitance(w) : 0;
    const int threads = options.threads > 0 ? options.threads : usable_cpus();

    auto field_owner = std::make_unique<WindingField>(design, layout);
    const WindingField& field = *field_owner;
    ResonanceResult r;
    r.array_size = design.Acc;
    r.wall_cells = static_cast<std::int32_t>(layout.Wall);
    r.ceiling_cells = static_cast<std::int32_t>(layout.Ceil);
    r.winding_cells = winding_cells;
    r.cell_metres = field.cell_metres();
    r.unknowns = field.unknowns();
    r.factor_nonzeros = field.factor_nonzeros();
    r.turn_capacitance = turn_c;
    r.entered_inductance = design.SecInd;

    NodeCapacitance node_c;
    const auto fail = [&outcome](const std::string& why) {
        outcome.problems.push_back(why);
        return outcome;
    };
    const char* not_definite = "the capacitance or inductance matrix is not positive definite";
    if (options.sections) {
        r.sections = *options.sections;
        r.sections_given = true;
        node_c = field.node_capacitance(r.sections, threads);
    } else {
        int finest = finest_power_of_two(std::min(kFirstFinestSections, most));
        for (;;) {
            r.trials.clear();
            std::vector<NodeCapacitance> levels{field.node_capacitance(finest, threads)};
            while (levels.back().matrix.rows() - 1 > kFewestSections) {
                levels.push_back(coarser_capacitance(levels.back()));
            }
            std::reverse(levels.begin(), levels.end());
            for (const NodeCapacitance& c : levels) {
                const auto f = modes_at(c, w, turn_c, 1);
                if (!f) {
                    return fail(not_definite);
                }
                r.trials.push_back(
                    SectionTrial{static_cast<int>(c.matrix.rows()) - 1, f->front().frequency});
            }
            std::size_t chosen = 0;
            while (chosen + 1 < r.trials.size() &&
                   !(std::fabs(r.trials[chosen].f1 - r.trials[chosen + 1].f1) <
                     kSectionTolerance * r.trials[chosen + 1].f1)) {
                ++chosen;
            }
            if (chosen + 1 < r.trials.size() || finest * 2 > most) {
                r.sections_converged = chosen + 1 < r.trials.size();
                r.sections = r.trials[chosen].sections;
                node_c = levels[chosen];
                break;
            }
            finest *= 2;
        }
    }
    const auto modes = modes_at(node_c, w, turn_c, std::max(1, options.modes));
    if (!modes) {
        return fail(not_definite);
    }
    r.modes = *modes;
    if (turn_c > 0) {
        if (const auto plain = modes_at(node_c, w, 0, 1)) {
            r.f1_without_turns = plain->front().frequency;
        }
    }
    for (int n = 0; n <= r.sections; ++n) {
        r.positions.push_back(static_cast<double>(design.SecL) * n / r.sections);
    }
    r.node_capacitance_sum = node_c.matrix.sum();
    r.top_capacitance = node_c.matrix(r.sections, r.sections);
    r.low_frequency_inductance = inductance_matrix(w, r.sections).sum();

    const WindingMode& f1 = r.modes.front();
    const double w1 = 2 * pi_double * f1.frequency;
    r.series_capacitance = std::fabs(f1.base_current) / w1;
    r.series_inductance = 1 / (w1 * w1 * r.series_capacitance);
    r.energy_capacitance = 2 * f1.stored_energy;
    r.energy_inductance = 2 * f1.stored_energy / (f1.base_current * f1.base_current);
    field_owner.reset(); // its memory is free for the check's field
    if (options.grid_check) {
        if (const std::optional<double> coarse =
                coarse_f1(design, r.sections, w, turn_c, threads)) {
            r.coarse_array_size = std::floor(design.Acc / 2);
            r.coarse_f1 = *coarse;
            // The change from half the array size, as the error here, falls as the
            // cell's size.
            const double error = std::fabs(f1.frequency / *coarse - 1.0);
            if (error > kGridTolerance) {
                r.suggested_array_size =
                    static_cast<int>(std::ceil(design.Acc * error / kGridTolerance / 10) * 10);
            }
        }
    }
    outcome.result = std::move(r);
    return outcome;
}

} // namespace orvalix
