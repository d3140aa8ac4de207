#include "programs/primary/primary_report.h"

#include "reports/figure_text.h"

#include <cmath>
#include <cstdio>
#include <ostream>

namespace orvalix {

namespace {

std::string microhenries(double henries) {
    return significant(1e6 * henries, 5) + " uH";
}

std::string capacitance_text(double farads) {
    if (farads >= 1e-6) {
        return significant(farads * 1e6, 4) + " uF";
    }
    if (farads >= 1e-9) {
        return significant(farads * 1e9, 4) + " nF";
    }
    return significant(farads * 1e12, 4) + " pF";
}

std::string kilohertz(double hertz) {
    return printf_string("%.3f", hertz / 1000) + " kHz";
}

const char* shape_of(const CoilDesign& d) {
    if (d.PriD0 == d.PriD) {
        return "helix";
    }
    if (d.PriH == d.PriH1) {
        return "flat spiral";
    }
    return "cone";
}

} // namespace

void print_primary_report(const PrimaryCase& c, const PrimaryFigures& f, std::ostream& out) {
    const CoilDesign& d = c.design;
    const std::string unit = unit_name(d.MultD);
    const auto length = [&unit](double value) { return significant(value, 4) + " " + unit; };

    out << " The primary that matches the secondary (" << c.source << ")\n";
    out << labelled("Primary", entered(c.turns) + " turns of " + entered(c.conductor) + " " + unit +
                                   " conductor, a " + shape_of(d));
    out << labelled("Inner turn", entered(d.PriD0) + " " + unit + " diameter at " +
                                      entered(d.PriH) + " " + unit + " height");
    out << labelled("Outer turn", entered(d.PriD) + " " + unit + " diameter at " +
                                      entered(d.PriH1) + " " + unit + " height");
    out << labelled("Pitch", length(f.pitch));
    if (c.rejected_answers > 0) {
        out << " Note: the dialogue refused " << c.rejected_answers
            << " answer(s) in the file and read the next line in their place, as orvalix "
               "does.\n";
    }
    for (const std::string& warning : primary_warnings(c, f)) {
        out << " Warning: " << warning << "\n";
    }
    out << labelled("Secondary's frequency",
                    kilohertz(c.frequency) + " (" + c.frequency_source + ")");
    if (c.last_change) {
        out << " Warning: that run had not finished (its last change was "
            << printf_string("%.6f", *c.last_change)
            << " %):\n   its frequency is not the coil's; let orvalix finish the run, or give "
               "--frequency.\n";
    }
    if (f.inductance_differs) {
        const double percent = 100 * (f.entered_inductance / f.secondary_inductance - 1);
        out << " Warning: that frequency was calculated with the entered inductance ("
            << significant(1000 * f.entered_inductance, 5) << " mH,\n   question 17), "
            << printf_string("%+.2f", percent) << " % against the winding's own ("
            << significant(1000 * f.secondary_inductance, 5)
            << " mH); with the winding's\n   the frequency is " << kilohertz(f.winding_frequency);
        switch (f.winding_place) {
        case TapPlace::Found:
            out << " and the tap " << printf_string("%.2f", f.winding_tap) << " turns.\n";
            break;
        case TapPlace::InsideFirstTurn:
            out << ", which the tank capacitor tunes inside the first turn.\n";
            break;
        case TapPlace::BeyondLastTurn:
            out << ", which the tank capacitor tunes beyond the last turn.\n";
            break;
        }
    }
    out << labelled("Tank capacitor",
                    c.tank_capacitance_text + " (" + capacitance_text(c.tank_capacitance) + ")");
    out << labelled("Inductance of the whole primary", microhenries(f.full_inductance));
    out << labelled("Capacitance that tunes the whole primary",
                    capacitance_text(f.whole_capacitance));
    out << labelled("Inductance that the tank capacitor tunes", microhenries(f.tuned_inductance));
    out << "\n";
    out << "  Turns   Radius (" << unit << ")   Height (" << unit
        << ")   Inductance (uH)   Frequency (kHz)\n";
    for (const PrimaryTurnRow& row : f.table) {
        char line[160];
        std::snprintf(line, sizeof line, " %6.2f %12s %12s %17s %17s\n", row.turns,
                      significant(row.radius, 4).c_str(), significant(row.height, 4).c_str(),
                      significant(1e6 * row.inductance, 5).c_str(),
                      printf_string("%.3f", row.frequency / 1000).c_str());
        out << line;
    }
    out << "\n";
    switch (f.place) {
    case TapPlace::InsideFirstTurn:
        out << " No tap: the tank capacitor tunes the secondary's frequency with "
            << microhenries(f.tuned_inductance) << ", less than the first turn has ("
            << microhenries(f.table.front().inductance) << "); use a smaller capacitor: at most "
            << capacitance_text(f.first_turn_capacitance) << " puts the tap at the first turn.\n";
        break;
    case TapPlace::BeyondLastTurn:
        out << " No tap: the tank capacitor needs " << microhenries(f.tuned_inductance)
            << " to tune the secondary's frequency, more than the whole primary has ("
            << microhenries(f.full_inductance)
            << "); add turns, or use a larger capacitor: at least "
            << capacitance_text(f.whole_capacitance) << " tunes the whole primary.\n";
        break;
    case TapPlace::Found:
        out << labelled("Tap (turns from the inner end)", printf_string("%.2f", f.tap.turns));
        out << labelled("Radius and height at the tap",
                        length(f.tap.radius) + ", " + length(f.tap.height));
        out << labelled("Inductance at the tap", microhenries(f.tap.inductance));
        out << labelled("Mutual inductance with the secondary", microhenries(f.mutual));
        out << labelled(f.secondary_round_wire ? "Secondary's inductance (round wire)"
                                               : "Secondary's inductance (current sheet)",
                        significant(1000 * f.secondary_inductance, 5) + " mH");
        out << labelled("Coupling coefficient k", printf_string("%.4f", f.coupling));
        break;
    }
}

} // namespace orvalix
