#include "magnetics/coil_inductance.h"

#include <algorithm>
#include <cmath>

namespace orvalix {

namespace {

constexpr double kPi = pi_double;
constexpr double kMu0 = vacuum_permeability;

constexpr double kMetresPerInch = 0.0254;

// Rosa's b(s): ln(s p / g), g being the geometric mean distance of two strips of
// the sheet, each as wide as the pitch p, whose centres are s pitches apart; the
// round-wire turns at s p have that much less mutual inductance per mu0 a than the
// strips.  b(1) = 3/2 - 2 ln 2; for s >= 2 the series sum over k of
// s^-2k / (k (2k+1) (2k+2)), which the closed form
// 3/2 - ((s+1)^2 ln(1+1/s) + (s-1)^2 ln(1-1/s)) / 2 only reaches through
// cancellation.
double strip_mutual_defect(double s) {
    if (s == 1) {
        return 1.5 - 2 * std::log(2.0);
    }
    const double t2 = 1 / (s * s);
    double power = t2;
    double sum = 0;
    for (int k = 1; k < 64; ++k) {
        const double term = power / (k * (2.0 * k + 1) * (2.0 * k + 2));
        sum += term;
        if (term < 1e-17 * sum) {
            break;
        }
        power *= t2;
    }
    return sum;
}

} // namespace

CompleteEllipticIntegrals complete_elliptic_integrals(double modulus, double complement) {
    // a0 = 1, b0 = k', c0 = k; a(n+1) = (a + b) / 2, b(n+1) = sqrt(a b),
    // c(n+1) = (a - b) / 2 = c^2 / (4 a(n+1)).  K = pi / (2 a_inf) and
    // K - E = K * sum over n >= 0 of 2^(n-1) c_n^2.
    double a = 1;
    double b = complement;
    double c = modulus;
    double weight = 0.5;
    double sum = weight * c * c;
    for (int step = 0; step < 64; ++step) {
        const double a_next = (a + b) / 2;
        b = std::sqrt(a * b);
        c = c * c / (4 * a_next);
        a = a_next;
        weight *= 2;
        const double term = weight * c * c;
        sum += term;
        if (c <= 1e-17 * a && term <= 1e-17 * sum) {
            break;
        }
    }
    const double first = kPi / (2 * a);
    const double difference = first * sum;
    return {first, first - difference, difference};
}

double nagaoka_coefficient(double diameter_over_length) {
    // Nagaoka's closed form, with k^2 = D^2 / (D^2 + l^2) and k' = l / sqrt(D^2 + l^2):
    //   K_N = 4 / (3 pi k') * ((k'^2 / k^2) (K(k) - E(k)) + E(k) - k).
    // At both ends it loses its digits to cancellation, and the expansions take over.
    const double x = diameter_over_length;
    if (std::isinf(x)) {
        return 0;
    }
    if (x < 1e-8) {
        // A long coil: 1 - 4x / (3 pi) + x^2 / 8 - x^4 / 64 + ...
        return 1 - 4 * x / (3 * kPi) + x * x / 8;
    }
    const double hypotenuse = std::hypot(x, 1.0);
    const double k = x / hypotenuse;
    const double k_complement = 1 / hypotenuse;
    if (k_complement < 2e-3) {
        // A short coil (x > 500): with L = ln(4 / k') the expansions
        // K = L + (L - 1) k'^2 / 4 + (9/64) (L - 7/6) k'^4 + ... and
        // E = 1 + (L - 1/2) k'^2 / 2 + (3/16) (L - 13/12) k'^4 + ... give
        // K_N = (4 k' / (3 pi)) (3/2 L - 3/4 + (15/16 L - 69/64) k'^2 + O(k'^4 L)).
        const double log_term = std::log(4 / k_complement);
        const double k2 = k_complement * k_complement;
        return 4 * k_complement / (3 * kPi) *
               (1.5 * log_term - 0.75 + k2 * (15.0 / 16 * log_term - 69.0 / 64));
    }
    const CompleteEllipticIntegrals integrals = complete_elliptic_integrals(k, k_complement);
    const double ratio = k_complement / k;
    return 4 / (3 * kPi * k_complement) *
           (ratio * ratio * integrals.difference + integrals.second_kind - k);
}

double current_sheet_inductance(double diameter, double length, double turns) {
    const double radius = diameter / 2;
    return kMu0 * kPi * radius * radius * turns * turns / length *
           nagaoka_coefficient(diameter / length);
}

double rosa_self_correction(double wire_diameter, double pitch) {
    return 1.25 - std::log(2 * pitch / wire_diameter);
}

double rosa_mutual_correction(double turns) {
    // B(N) = (2/N) * sum over s = 1 .. N-1 of (N - s) b(s)
    //      = 2 * sum b(s) - (2/N) * sum s b(s).
    // Beyond s = kDirect, b(s) = 1/(12 s^2) + 1/(60 s^4) to within 1e-26, and the sums
    // of the powers of s are taken by the midpoint rule, which changes B by less than
    // 1e-12 there.
    constexpr double kDirect = 10000;
    const double n = std::max(1.0, std::round(turns));
    const double last_direct = std::min(n - 1, kDirect);
    double sum = 0;
    double moment = 0;
    for (double s = 1; s <= last_direct; ++s) {
        const double b = strip_mutual_defect(s);
        sum += b;
        moment += s * b;
    }
    if (n - 1 > kDirect) {
        const double low = kDirect + 0.5;
        const double high = n - 0.5;
        const double inverse_squares = 1 / low - 1 / high;
        const double inverse_cubes = (1 / (low * low) - 1 / (high * high)) / 2;
        const double inverse_fourths = (1 / (low * low * low) - 1 / (high * high * high)) / 3;
        const double inverses = std::log(high / low);
        sum += inverse_squares / 12 + inverse_fourths / 60;
        moment += inverses / 12 + inverse_cubes / 60;
    }
    return 2 * sum - 2 * moment / n;
}

double wheeler_inductance(double diameter, double length, double turns) {
    const double radius = diameter / 2 / kMetresPerInch;
    const double inches = length / kMetresPerInch;
    return 1e-6 * radius * radius * turns * turns / (9 * radius + 10 * inches);
}

double awg_diameter_inches(double gauge) {
    return 0.005 * std::pow(92.0, (36 - gauge) / 39);
}

bool turns_fit(double length, double turns, double wire_diameter) {
    return length / turns >= wire_diameter;
}

WindingFigures winding_figures(const Winding& w) {
    WindingFigures f{};
    f.nagaoka = nagaoka_coefficient(w.diameter / w.length);
    f.current_sheet = current_sheet_inductance(w.diameter, w.length, w.turns);
    f.pitch = w.length / w.turns;
    f.turns_fit = turns_fit(w.length, w.turns, w.wire_diameter);
    // Rosa: L = Ls - mu0 a N (A + B), a the radius to the centre of the wire
    // (in centimetre-gram-second units L = Ls - 4 pi a N (A + B) cm).
    f.rosa_a = rosa_self_correction(w.wire_diameter, f.pitch);
    f.rosa_b = rosa_mutual_correction(w.turns);
    f.round_wire = f.current_sheet - kMu0 * (w.diameter / 2) * w.turns * (f.rosa_a + f.rosa_b);
    f.wheeler = wheeler_inductance(w.diameter, w.length, w.turns);
    f.wire_length = w.turns * std::hypot(kPi * w.diameter, f.pitch);
    const double wire_area = kPi * w.wire_diameter * w.wire_diameter / 4;
    f.resistance = kCopperResistivity * f.wire_length / wire_area;
    return f;
}

} // namespace orvalix
