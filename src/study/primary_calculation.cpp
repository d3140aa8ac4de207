#include "study/primary_calculation.h"

#include "magnetics/coil_inductance.h"
#include "reports/figure_text.h"
#include "study/design_reader.h"

#include <algorithm>
#include <cmath>

namespace orvalix {

namespace {

// An entered inductance within this fraction of the winding's own is taken as it.
constexpr double kInductanceAgreement = 0.001;

// A finer division of the conductor than the one used changes the inductance and
// the mutual inductance by less than this, far below their printed digits.
constexpr double kDivisionTolerance = 1e-8;

constexpr double kMetresPerInch = 0.0254;

struct Point {
    double x;
    double y;
};

double distance_to_segment(Point p, Point a, Point b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

double cross(Point o, Point a, Point b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The least distance between two segments of the radius-height half-plane.
double segments_distance(Point a, Point b, Point c, Point d) {
    const double d1 = cross(a, b, c);
    const double d2 = cross(a, b, d);
    const double d3 = cross(c, d, a);
    const double d4 = cross(c, d, b);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) {
        return 0;
    }
    return std::min({distance_to_segment(a, c, d), distance_to_segment(b, c, d),
                     distance_to_segment(c, a, b), distance_to_segment(d, a, b)});
}

double tuned_frequency(double inductance, double capacitance) {
    return 1 / (2 * pi_double * std::sqrt(inductance * capacitance));
}

// The capacitance that tunes an inductance to `frequency`, or the inductance that
// tunes a capacitance: 1 / ((2 pi f)^2 x).
double tuning_partner(double inductance_or_capacitance, double frequency) {
    const double omega = 2 * pi_double * frequency;
    return 1 / (omega * omega * inductance_or_capacitance);
}

} // namespace

std::optional<PrimaryProblem> find_primary_problem(const CoilDesign& d, double conductor) {
    const std::string unit = unit_name(d.MultD);
    if (d.PriD0 <= 0 && d.PriD <= 0) {
        return PrimaryProblem{"questions 7 and 8 (primary diameters)",
                              "the design has no primary (both diameters are 0)"};
    }
    const std::string wider =
        "must be larger than the conductor (" + entered(conductor) + " " + unit + "), not ";
    if (!(d.PriD0 > conductor)) {
        return PrimaryProblem{"question 7 (primary inner diameter)", wider + entered(d.PriD0)};
    }
    if (!(d.PriD > conductor)) {
        return PrimaryProblem{"question 8 (primary outer diameter)", wider + entered(d.PriD)};
    }
    if (d.PriD0 == d.PriD && d.PriH == d.PriH1) {
        return PrimaryProblem{"questions 6 to 9 (primary turns)",
                              "the inner and outer turns are one circle (" + entered(d.PriD) + " " +
                                  unit + " across at " + entered(d.PriH) + " " + unit +
                                  " height), so every turn lies on it: the pitch is 0; give the "
                                  "outer turn another diameter or height"};
    }
    return std::nullopt;
}

std::optional<std::string> primary_case_problem(const CoilDesign& d, double conductor,
                                                const std::string& source) {
    const std::string from = source.empty() ? "" : source + ", ";
    if (std::optional<PrimaryProblem> problem = find_primary_problem(d, conductor)) {
        return from + problem->questions + ": " + problem->reason;
    }
    const std::string question = from + "question ";
    return winding_problem({d.SecD, d.SecL, d.SecT, d.Sawg, question + "13 (secondary diameter)",
                            question + "14 (winding length)", question + "15 (secondary turns)",
                            question + "16 (secondary wire gauge)"});
}

std::vector<std::string> primary_warnings(const PrimaryCase& c, const PrimaryFigures& f) {
    const CoilDesign& d = c.design;
    const std::string unit = unit_name(d.MultD);
    std::vector<std::string> warnings;
    if (f.turns_overlap) {
        warnings.push_back("the turns overlap: the pitch (" + significant(f.pitch, 4) + " " + unit +
                           ") is less than the conductor's diameter (" + entered(c.conductor) +
                           " " + unit + ").");
    }
    if (f.crosses_secondary) {
        warnings.push_back("the primary crosses the secondary: the conductor meets the winding "
                           "(diameter " +
                           entered(d.SecD) + " " + unit + ", from " + entered(d.SecB) + " to " +
                           entered(d.SecB + d.SecL) + " " + unit + " height).");
    }
    return warnings;
}

PrimaryFigures calculate_primary(const PrimaryCase& c) {
    const CoilDesign& d = c.design;
    const double metres = d.Mult * kMetresPerInch; // per unit of the design
    PrimaryFigures f;
    f.primary = {d.PriD0 / 2 * metres, d.PriH * metres, d.PriD / 2 * metres,
                 d.PriH1 * metres,     c.turns,         c.conductor * metres};
    const double wire = awg_diameter_inches(d.Sawg) * kMetresPerInch;
    const std::vector<RingFilament> secondary =
        secondary_filaments(d.SecD * metres, d.SecB * metres, d.SecL * metres, d.SecT);

    f.filaments_per_turn =
        converged_division(f.primary, CurrentSpread::Surface, secondary, kDivisionTolerance);
    const PrimaryInductance model(f.primary, f.filaments_per_turn, CurrentSpread::Surface);

    const auto row = [&](double turns) {
        const SpiralPoint at = spiral_point(f.primary, turns);
        const double inductance = model.tap_inductance(turns);
        return PrimaryTurnRow{turns, at.radius / metres, at.height / metres, inductance,
                              tuned_frequency(inductance, c.tank_capacitance)};
    };
    for (int turn = 1; turn <= static_cast<int>(std::floor(c.turns)); ++turn) {
        f.table.push_back(row(turn));
    }
    if (f.table.empty() || f.table.back().turns < c.turns) {
        f.table.push_back(row(c.turns));
    }
    f.full_inductance = f.table.back().inductance;
    f.whole_capacitance = tuning_partner(f.full_inductance, c.frequency);
    f.first_turn_capacitance = tuning_partner(f.table.front().inductance, c.frequency);
    f.tuned_inductance = tuning_partner(c.tank_capacitance, c.frequency);

    const WindingFigures winding =
        winding_figures({d.SecD * metres, d.SecL * metres, d.SecT, wire});
    f.secondary_round_wire = winding.turns_fit;
    f.secondary_inductance = winding.turns_fit ? winding.round_wire : winding.current_sheet;

    if (f.tuned_inductance < f.table.front().inductance) {
        f.place = TapPlace::InsideFirstTurn;
    } else if (f.tuned_inductance > f.full_inductance) {
        f.place = TapPlace::BeyondLastTurn;
    } else {
        f.place = TapPlace::Found;
        const double tap = model.tap_for_inductance(f.tuned_inductance, 1, c.turns);
        f.tap = row(tap);
        f.mutual = model.tap_mutual_inductance(tap, secondary);
        f.coupling = f.mutual / std::sqrt(f.tap.inductance * f.secondary_inductance);
    }

    f.entered_inductance = d.SecInd;
    if (c.frequency_from_run && d.SecInd > 0 &&
        std::fabs(d.SecInd / f.secondary_inductance - 1) > kInductanceAgreement) {
        f.inductance_differs = true;
        f.winding_frequency = c.frequency * std::sqrt(d.SecInd / f.secondary_inductance);
        const double tuned = tuning_partner(c.tank_capacitance, f.winding_frequency);
        if (tuned < f.table.front().inductance) {
            f.winding_place = TapPlace::InsideFirstTurn;
        } else if (tuned > f.full_inductance) {
            f.winding_place = TapPlace::BeyondLastTurn;
        } else {
            f.winding_tap = model.tap_for_inductance(tuned, 1, c.turns);
        }
    }

    f.pitch = spiral_pitch(f.primary) / metres;
    f.turns_overlap = f.pitch < c.conductor;
    const double secondary_radius = d.SecD / 2;
    const double clearance = (c.conductor + wire / metres) / 2;
    f.crosses_secondary =
        segments_distance({d.PriD0 / 2, d.PriH}, {d.PriD / 2, d.PriH1}, {secondary_radius, d.SecB},
                          {secondary_radius, d.SecB + d.SecL}) < clearance;
    return f;
}

} // namespace orvalix
