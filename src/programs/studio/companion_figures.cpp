#include "programs/studio/companion_figures.h"

#include "reports/figure_text.h"
#include "study/primary_calculation.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace orvalix::studio {

namespace {

using nlohmann::json;

std::string microhenries(double henries) {
    return significant(1e6 * henries, 5) + " uH";
}

std::string without_line_end(std::string line) {
    while (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    return line;
}

} // namespace

json primary_figures(const PrimaryQuestion& q) {
    PrimaryCase c;
    c.design = q.design;
    c.conductor = q.conductor;
    c.turns = q.turns;
    c.tank_capacitance = q.tank;
    c.frequency = q.frequency;
    c.frequency_source = q.frequency_source;
    c.frequency_from_run = q.frequency_from_run;
    const PrimaryFigures f = calculate_primary(c);
    const std::string unit = unit_name(q.design.MultD);

    std::vector<std::string> lines;
    const auto add = [&lines](const std::string& line) { lines.push_back(without_line_end(line)); };
    add(labelled("Primary", entered(q.turns) + " turns of " + entered(q.conductor) + " " + unit +
                                " conductor"));
    add(labelled("Pitch", significant(f.pitch, 4) + " " + unit));
    for (const std::string& warning : primary_warnings(c, f)) {
        add(" Warning: " + warning);
    }
    add(labelled("Secondary's frequency",
                 printf_string("%.3f", q.frequency / 1000) + " kHz (" + q.frequency_source + ")"));
    add(labelled("Inductance of all turns", microhenries(f.full_inductance)));
    add(labelled("Inductance the tank capacitor tunes", microhenries(f.tuned_inductance)));
    json answer;
    answer["tap_turns"] = nullptr;
    answer["k"] = nullptr;
    if (f.place == TapPlace::InsideFirstTurn) {
        add(" No tap: the tank capacitor tunes the secondary's frequency with less than the "
            "first turn.");
    } else if (f.place == TapPlace::BeyondLastTurn) {
        add(" No tap: the tank capacitor needs more inductance than the whole primary has.");
    } else {
        add(labelled("Tap (turns from the inner end)", printf_string("%.2f", f.tap.turns)));
        add(labelled("Radius and height at the tap", significant(f.tap.radius, 4) + " " + unit +
                                                         ", " + significant(f.tap.height, 4) + " " +
                                                         unit));
        add(labelled("Inductance at the tap", microhenries(f.tap.inductance)));
        add(labelled("Mutual inductance with the secondary", microhenries(f.mutual)));
        add(labelled(f.secondary_round_wire ? "Secondary's inductance (round wire)"
                                            : "Secondary's inductance (current sheet)",
                     significant(1000 * f.secondary_inductance, 5) + " mH"));
        add(labelled("Coupling coefficient k", printf_string("%.4f", f.coupling)));
        answer["tap_turns"] = printf_string("%.2f", f.tap.turns);
        answer["k"] = printf_string("%.4f", f.coupling);
    }
    if (f.inductance_differs) {
        std::string line = " Warning: the run's frequency is for the entered " +
                           significant(1000 * f.entered_inductance, 5) +
                           " mH, the winding's own inductance is " +
                           significant(1000 * f.secondary_inductance, 5) +
                           " mH; with the winding's the frequency is " +
                           printf_string("%.3f", f.winding_frequency / 1000) + " kHz";
        if (f.winding_place == TapPlace::Found) {
            line += " and the tap " + printf_string("%.2f", f.winding_tap) + " turns.";
        } else {
            line += " and no tap tunes it.";
        }
        add(line);
    }
    answer["lines"] = lines;
    return answer;
}

} // namespace orvalix::studio
