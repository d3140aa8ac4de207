#include "programs/inductance/inductance_report.h"

#include "base/units.h"
#include "magnetics/coil_inductance.h"
#include "reports/figure_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

namespace orvalix::inductance {

namespace {

constexpr double kMetresPerInch = 0.0254;
constexpr double kWarnPercent = 5;

} // namespace

bool print_report(const WindingAnswers& w, std::ostream& out) {
    const char* unit = unit_name(w.unit_choice);
    const double metres_per_unit = inches_per_unit(w.unit_choice) * kMetresPerInch;
    const double wire_inches = awg_diameter_inches(w.gauge);
    const Winding winding{w.diameter * metres_per_unit, w.length * metres_per_unit, w.turns,
                          wire_inches * kMetresPerInch};
    const WindingFigures f = winding_figures(winding);
    const auto mH = [](double henries) { return significant(1000 * henries, 5) + " mH"; };

    out << " The secondary's inductance from its winding (" << w.source << ")\n";
    out << labelled("Winding", entered(w.diameter) + " " + unit + " diameter, " +
                                   entered(w.length) + " " + unit + " long, " + entered(w.turns) +
                                   " turns of AWG " + gauge_name(w.gauge));
    if (w.rejected_answers > 0) {
        out << " Note: the dialogue refused " << w.rejected_answers
            << " answer(s) in the file and read the next line in their place, as orvalix "
               "does.\n";
    }
    out << labelled("Nagaoka's coefficient (D/l = " + significant(w.diameter / w.length, 4) + ")",
                    significant(f.nagaoka, 6));
    out << labelled("Inductance as a current sheet", mH(f.current_sheet));
    if (f.turns_fit) {
        out << labelled("Rosa's round-wire corrections A, B",
                        printf_string("%.4f", f.rosa_a) + ", " + printf_string("%.4f", f.rosa_b));
        out << labelled("Round-wire correction",
                        mH(f.round_wire - f.current_sheet) + " (" +
                            printf_string("%+.3f", 100 * (f.round_wire / f.current_sheet - 1)) +
                            " %)");
        out << labelled("Inductance with round wire (enter this)", mH(f.round_wire));
    } else {
        out << labelled("Inductance with round wire",
                        "not computed: the wire does not fit in one layer");
    }
    out << labelled("Wheeler's long-coil approximation", mH(f.wheeler));
    out << labelled("Bare wire diameter (AWG " + gauge_name(w.gauge) + ")",
                    significant(wire_inches * 25.4, 4) + " mm (" + significant(wire_inches, 4) +
                        " in)");
    out << labelled("Length of wire", significant(f.wire_length, 5) + " m (" +
                                          significant(f.wire_length / 0.3048, 5) + " ft)");
    out << labelled(std::string("Turns per ") + unit, significant(w.turns / w.length, 5));
    out << labelled("Pitch", significant(f.pitch * 1000, 4) + " mm, " +
                                 significant(f.pitch / winding.wire_diameter, 4) +
                                 " x the bare wire diameter");
    if (!f.turns_fit) {
        const double needed = w.turns * wire_inches / inches_per_unit(w.unit_choice);
        out << " The turns cannot fit on the winding length: " << entered(w.turns)
            << " turns of AWG " << gauge_name(w.gauge) << " need at least "
            << significant(needed, 4) << " " << unit << " of winding, the winding is "
            << entered(w.length) << " " << unit << ".\n";
    }
    out << labelled("DC resistance at 20 C (copper)", significant(f.resistance, 4) + " ohm");

    const double computed = f.turns_fit ? f.round_wire : f.current_sheet;
    const std::string computed_text = significant(1000 * computed, 5);
    if (w.inductance_mH) {
        const double difference = 100 * (*w.inductance_mH / (1000 * computed) - 1);
        out << labelled("Entered inductance", entered(*w.inductance_mH) + " mH");
        out << labelled(f.turns_fit ? "Computed inductance (round wire)"
                                    : "Computed inductance (current sheet)",
                        computed_text + " mH");
        out << labelled("Difference, entered against computed",
                        printf_string("%+.2f", difference) + " %");
        if (std::fabs(difference) > kWarnPercent) {
            out << " Warning: the entered inductance differs from the computed one by more "
                   "than 5 %.\n";
        }
    }
    if (!f.turns_fit) {
        return false;
    }
    out << " Line for input.txt, question 17 (inductance in mH):\n";
    out << computed_text << "    secondary inductance (mH)\n";
    return true;
}

} // namespace orvalix::inductance
