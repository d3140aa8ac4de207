#include "programs/studio/companion_figures.h"

#include "magnetics/coil_inductance.h"
#include "magnetics/spiral_primary.h"
#include "reports/figure_text.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace orvalix::studio {

namespace {

using nlohmann::json;

constexpr double kMetresPerInch = 0.0254;
// A finer division of the conductor changes the figures by less than this.
constexpr double kDivisionTolerance = 1e-8;

// A number, then blanks, then the rest.
std::optional<std::pair<double, std::string>> number_and_unit(const std::string& text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && *begin == ' ') {
        ++begin;
    }
    // A plain decimal with an optional exponent, read by strtod (libc++ has no
    // from_chars for floating point yet) once it is known to be no more than that.
    const char* digits_end = begin;
    const auto digits = [&] {
        while (digits_end < end && *digits_end >= '0' && *digits_end <= '9') {
            ++digits_end;
        }
    };
    digits();
    if (digits_end < end && *digits_end == '.') {
        ++digits_end;
        digits();
    }
    if (digits_end == begin || (digits_end == begin + 1 && *begin == '.')) {
        return std::nullopt;
    }
    if (digits_end < end && (*digits_end == 'e' || *digits_end == 'E')) {
        const char* exponent = digits_end + 1;
        if (exponent < end && (*exponent == '+' || *exponent == '-')) {
            ++exponent;
        }
        if (exponent < end && *exponent >= '0' && *exponent <= '9') {
            digits_end = exponent;
            digits();
        }
    }
    const std::string number(begin, digits_end);
    const double value = std::strtod(number.c_str(), nullptr);
    if (!std::isfinite(value) || !(value > 0)) {
        return std::nullopt;
    }
    std::string unit(digits_end, end);
    while (!unit.empty() && unit.front() == ' ') {
        unit.erase(0, 1);
    }
    while (!unit.empty() && unit.back() == ' ') {
        unit.pop_back();
    }
    return std::pair{value, unit};
}

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

std::string microhenries(double henries) {
    return significant(1e6 * henries, 5) + " uH";
}

double tuning_partner(double inductance_or_capacitance, double frequency) {
    const double omega = 2 * pi_double * frequency;
    return 1 / (omega * omega * inductance_or_capacitance);
}

std::string without_line_end(std::string line) {
    while (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    return line;
}

} // namespace

std::optional<double> parse_frequency(const std::string& text) {
    const auto parsed = number_and_unit(text);
    if (!parsed) {
        return std::nullopt;
    }
    const auto& [value, unit] = *parsed;
    double scale = 0;
    if (lower(unit) == "hz") {
        scale = 1;
    } else if (lower(unit) == "khz") {
        scale = 1e3;
    } else if (unit.size() == 3 && unit[0] == 'M' && lower(unit.substr(1)) == "hz") {
        scale = 1e6;
    }
    // From 1 Hz to 1 GHz: what a coil's frequency can be.
    if (scale == 0 || !(value * scale >= 1 && value * scale <= 1e9)) {
        return std::nullopt;
    }
    return value * scale;
}

std::optional<double> parse_capacitance(const std::string& text) {
    const auto parsed = number_and_unit(text);
    if (!parsed) {
        return std::nullopt;
    }
    const auto& [value, unit] = *parsed;
    const std::string u = lower(unit);
    double scale = 0;
    if (u == "pf") {
        scale = 1e-12;
    } else if (u == "nf") {
        scale = 1e-9;
    } else if (u == "uf" || unit == "\xC2\xB5"
                                    "F") {
        scale = 1e-6;
    } else if (unit == "F") {
        scale = 1;
    }
    // From 1 pF to 1 F: what a tank capacitor can be.
    if (scale == 0 || !(value * scale >= 1e-12 * (1 - 1e-12) && value * scale <= 1)) {
        return std::nullopt;
    }
    return value * scale;
}

json primary_figures(const PrimaryQuestion& q) {
    const CoilDesign& d = q.design;
    const double metres = d.Mult * kMetresPerInch;
    const std::string unit = unit_name(d.MultD);
    const SpiralPrimary primary{d.PriD0 / 2 * metres, d.PriH * metres, d.PriD / 2 * metres,
                                d.PriH1 * metres,     q.turns,         q.conductor * metres};
    const double wire = awg_diameter_inches(d.Sawg) * kMetresPerInch;
    const std::vector<RingFilament> secondary =
        secondary_filaments(d.SecD * metres, d.SecB * metres, d.SecL * metres, d.SecT);
    const int division =
        converged_division(primary, CurrentSpread::Surface, secondary, kDivisionTolerance);
    const PrimaryInductance model(primary, division, CurrentSpread::Surface);
    const double first_turn = model.tap_inductance(std::min(1.0, q.turns));
    const double whole = model.tap_inductance(q.turns);
    const double tuned = tuning_partner(q.tank, q.frequency);
    const WindingFigures winding =
        winding_figures({d.SecD * metres, d.SecL * metres, d.SecT, wire});
    const double secondary_inductance =
        winding.turns_fit ? winding.round_wire : winding.current_sheet;

    std::vector<std::string> lines;
    const auto add = [&lines](const std::string& line) { lines.push_back(without_line_end(line)); };
    add(labelled("Primary", entered(q.turns) + " turns of " + entered(q.conductor) + " " + unit +
                                " conductor"));
    add(labelled("Pitch", significant(spiral_pitch(primary) / metres, 4) + " " + unit));
    add(labelled("Secondary's frequency",
                 printf_string("%.3f", q.frequency / 1000) + " kHz (" + q.frequency_source + ")"));
    add(labelled("Inductance of all turns", microhenries(whole)));
    add(labelled("Inductance the tank capacitor tunes", microhenries(tuned)));
    json answer;
    answer["tap_turns"] = nullptr;
    answer["k"] = nullptr;
    if (tuned < first_turn) {
        add(" No tap: the tank capacitor tunes the secondary's frequency with less than the "
            "first turn.");
    } else if (tuned > whole) {
        add(" No tap: the tank capacitor needs more inductance than the whole primary has.");
    } else {
        const double tap = model.tap_for_inductance(tuned, 1, q.turns);
        const SpiralPoint at = spiral_point(primary, tap);
        const double mutual = model.tap_mutual_inductance(tap, secondary);
        const double coupling =
            mutual / std::sqrt(model.tap_inductance(tap) * secondary_inductance);
        add(labelled("Tap (turns from the inner end)", printf_string("%.2f", tap)));
        add(labelled("Radius and height at the tap",
                     significant(at.radius / metres, 4) + " " + unit + ", " +
                         significant(at.height / metres, 4) + " " + unit));
        add(labelled("Inductance at the tap", microhenries(model.tap_inductance(tap))));
        add(labelled("Mutual inductance with the secondary", microhenries(mutual)));
        add(labelled(winding.turns_fit ? "Secondary's inductance (round wire)"
                                       : "Secondary's inductance (current sheet)",
                     significant(1000 * secondary_inductance, 5) + " mH"));
        add(labelled("Coupling coefficient k", printf_string("%.4f", coupling)));
        answer["tap_turns"] = printf_string("%.2f", tap);
        answer["k"] = printf_string("%.4f", coupling);
    }
    answer["lines"] = lines;
    return answer;
}

} // namespace orvalix::studio
