#include "programs/resonance/resonance_report.h"

#include "reports/figure_text.h"

#include <cmath>
#include <cstdio>
#include <ostream>
#include <sstream>

namespace orvalix::resonance {

namespace {

constexpr double kPi = 3.14159265358979323846;

std::string percent(double value, double reference, int decimals = 1) {
    return printf_string("%+.*f", 100.0 * (value / reference - 1.0), decimals) + " %";
}

std::string kilohertz(double hertz) {
    return significant(hertz / 1000.0, 5) + " kHz";
}

std::string millihenries(double henries) {
    return significant(henries * 1000.0, 5) + " mH";
}

std::string picofarads(double farads) {
    return significant(farads * 1e12, 5) + " pF";
}

} // namespace

std::string mode_name(std::size_t k) {
    std::string name(1, 'f');
    name.append(std::to_string(2 * k + 1));
    return name;
}

void print_report(const CoilDesign& design, const std::string& source, const ResonanceResult& r,
                  const std::optional<OrvalixRun>& orvalix, std::ostream& out) {
    const char* unit = unit_name(design.MultD);
    out << "The winding's own resonance of " << source << "\n";
    out << "  " << (is_bare(design) ? "bare secondary" : "terminated secondary") << ", "
        << entered(design.SecD) << " " << unit << " across, winding " << entered(design.SecL) << " "
        << unit << " long from " << entered(design.SecB) << " " << unit << ", "
        << entered(design.SecT) << " turns of AWG " << gauge_name(design.Sawg) << "\n";
    out << "  array size " << entered(r.array_size) << ": " << r.wall_cells << " x "
        << r.ceiling_cells << " cells of " << significant(r.cell_metres * 1000.0, 4)
        << " mm; the winding spans " << r.winding_cells << " cells\n";
    out << "  field: " << r.unknowns << " free cells, factorised once (" << r.factor_nonzeros
        << " entries), one solve per section end\n";
    out << "  sections: " << r.sections;
    if (r.sections_given) {
        out << " (--sections)";
    }
    for (std::size_t k = 0; !r.sections_given && k + 1 < r.trials.size(); ++k) {
        const double change = 100.0 * std::fabs(r.trials[k].f1 / r.trials[k + 1].f1 - 1.0);
        if (r.sections_converged && r.trials[k].sections == r.sections) {
            out << " (f1 moves " << printf_string("%.3f", change) << " % to "
                << r.trials[k + 1].sections << ")";
        } else if (!r.sections_converged && k + 2 == r.trials.size()) {
            out << ", the most the winding's cells carry (f1 moved "
                << printf_string("%.3f", change) << " % from " << r.trials[k].sections
                << "): more sections may move it by more than 0.05 %, give a larger --array-size";
        }
    }
    out << "\n";
    if (r.coarse_array_size > 0) {
        const double change = 100.0 * std::fabs(r.modes.front().frequency / r.coarse_f1 - 1.0);
        out << "  grid: f1 moves " << printf_string("%.2f", change) << " % from array size "
            << entered(r.coarse_array_size);
        if (r.suggested_array_size > 0) {
            out << ": the winding spans too few cells for f1 to be within 0.5 %; array size "
                << r.suggested_array_size << " would do";
        }
        out << "\n";
    }
    if (r.turn_capacitance > 0) {
        out << "  turn-to-turn capacitance " << picofarads(r.turn_capacitance)
            << " (bare wire in air, --internal-capacitance)";
        if (r.f1_without_turns > 0) {
            out << ": f1 " << percent(r.modes.front().frequency, r.f1_without_turns, 2)
                << " against " << kilohertz(r.f1_without_turns) << " without it";
        }
        out << "\n";
    }
    out << "\n";
    for (std::size_t k = 0; k < r.modes.size(); ++k) {
        out << mode_name(k) << " = " << kilohertz(r.modes[k].frequency);
        if (k == 0) {
            out << "  quarter wave";
        } else {
            out << "  " << (2 * k + 1) << "/4 wave, "
                << printf_string("%.3f", r.modes[k].frequency / r.modes[0].frequency) << " x f1";
        }
        out << "\n";
    }
    out << "\n";
    out << "Effective series pair at the base (f1): Les = " << millihenries(r.series_inductance)
        << ", Ces = " << picofarads(r.series_capacitance) << "\n";
    out << "Energy pair (f1): L = " << millihenries(r.energy_inductance)
        << " (base current), C = " << picofarads(r.energy_capacitance) << " (top voltage)\n";
    out << "Capacitance of the winding" << (is_bare(design) ? "" : " and terminals")
        << " at one potential: " << picofarads(r.node_capacitance_sum) << "\n";
    out << "Low-frequency inductance (current sheet): " << millihenries(r.low_frequency_inductance)
        << "; Les against it: " << percent(r.series_inductance, r.low_frequency_inductance) << "\n";
    if (r.entered_inductance > 0) {
        out << "Entered inductance (question 17): " << millihenries(r.entered_inductance)
            << "; 1/(2 pi sqrt(L Ces)) with it: "
            << kilohertz(1 / (2 * kPi * std::sqrt(r.entered_inductance * r.series_capacitance)))
            << "\n";
    }
    if (orvalix) {
        const double f = std::strtod(orvalix->frequency_hz.c_str(), nullptr);
        out << "orvalix (output.txt, pass " << orvalix->pass
            << (orvalix->finished ? "" : ", unfinished") << "): C = " << orvalix->capacitance_pf
            << " pF, F = " << kilohertz(f) << "; f1 is " << percent(r.modes.front().frequency, f)
            << " against it\n";
    }
}

std::string profile_table(const ResonanceResult& r) {
    std::ostringstream table;
    table << "mode,position,voltage,current\n";
    char line[160];
    for (std::size_t k = 0; k < r.modes.size(); ++k) {
        const WindingMode& m = r.modes[k];
        for (std::size_t n = 0; n < r.positions.size(); ++n) {
            std::snprintf(line, sizeof line, "%s,%.6g,%.6g,%.6g\n", mode_name(k).c_str(),
                          r.positions[n], m.voltage[n], m.current[n]);
            table << line;
        }
    }
    return table.str();
}

} // namespace orvalix::resonance
