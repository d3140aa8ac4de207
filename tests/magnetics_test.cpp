#include "magnetics/coaxial_circles.h"
#include "magnetics/coil_inductance.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace orvalix {

using test_support::sum_over_turns;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMu0 = 4e-7 * kPi;

// ------------------------------------------------------------------ physics

// Abramowitz and Stegun, table 17.5: K and E by modular angle (k = sin angle).
TEST(EllipticIntegrals, MatchPublishedValues) {
    struct Case {
        double degrees, K, E;
    };
    const Case cases[] = {{0, 1.57079633, 1.57079633},  {30, 1.68575035, 1.46746221},
                          {45, 1.85407468, 1.35064388}, {60, 2.15651565, 1.21105603},
                          {80, 3.15338525, 1.04011440}, {89, 5.43490983, 1.00075158}};
    for (const Case& c : cases) {
        const double angle = c.degrees * kPi / 180;
        const CompleteEllipticIntegrals integrals =
            complete_elliptic_integrals(std::sin(angle), std::cos(angle));
        EXPECT_NEAR(integrals.first_kind, c.K, 5e-9) << c.degrees;
        EXPECT_NEAR(integrals.second_kind, c.E, 5e-9) << c.degrees;
        EXPECT_NEAR(integrals.difference, c.K - c.E, 1e-8) << c.degrees;
    }
}

// Nagaoka's coefficient by diameter / length, as tabulated to four places (Nagaoka
// 1909; Grover, "Inductance Calculations", table 36).
TEST(NagaokaCoefficient, MatchesPublishedTable) {
    struct Case {
        double diameter_over_length, K;
    };
    const Case cases[] = {{0.1, 0.9588}, {0.2, 0.9201}, {0.5, 0.8181}, {1.0, 0.6884},
                          {2.0, 0.5255}, {4.0, 0.3654}, {5.0, 0.3198}, {10.0, 0.2033}};
    for (const Case& c : cases) {
        EXPECT_NEAR(nagaoka_coefficient(c.diameter_over_length), c.K, 0.00006)
            << "D/l = " << c.diameter_over_length;
    }
}

// A long solenoid: K = 1 - 4 x / (3 pi) + x^2 / 8 - x^4 / 64 + ..., x = D / l.
// A short one (a thin band): L = mu0 a N^2 (ln(8 a / l) - 1/2), so
// K = (2 / (pi x)) (ln(4 x) - 1/2).
TEST(NagaokaCoefficient, ApproachesTheLongAndShortCoilLimits) {
    EXPECT_EQ(nagaoka_coefficient(0), 1.0);
    for (const double x : {1e-30, 1e-9, 1e-4, 1e-3, 1e-2, 0.05}) {
        const double series = 1 - 4 * x / (3 * kPi) + x * x / 8 - std::pow(x, 4) / 64;
        EXPECT_NEAR(nagaoka_coefficient(x), series, 1e-9) << x;
    }
    for (const double x : {400.0, 500.0, 1e3, 1e4, 1e5, 1e6, 1e9, 1e30}) {
        const double band = 2 / (kPi * x) * (std::log(4 * x) - 0.5);
        EXPECT_NEAR(nagaoka_coefficient(x) / band, 1, 1e-6) << x;
    }
}

// Rosa's A by d/p and B by turns, as tabulated (Grover, tables 38 and 39).
TEST(RosaCorrection, MatchesGroversTables) {
    struct ACase {
        double d_over_p, A;
    };
    for (const ACase& c :
         {ACase{1.0, 0.5568}, ACase{0.8, 0.3337}, ACase{0.5, -0.1363}, ACase{0.1, -1.7457}}) {
        EXPECT_NEAR(rosa_self_correction(c.d_over_p * 1e-3, 1e-3), c.A, 0.00006) << c.d_over_p;
    }
    struct BCase {
        double turns, B;
    };
    const BCase b_cases[] = {{1, 0.0000},  {2, 0.1137},  {3, 0.1663},  {4, 0.1973},  {5, 0.2180},
                             {10, 0.2664}, {20, 0.2964}, {30, 0.3079}, {50, 0.3182}, {100, 0.3269}};
    for (const BCase& c : b_cases) {
        EXPECT_NEAR(rosa_mutual_correction(c.turns), c.B, 0.00006) << c.turns << " turns";
    }
    // A fractional number of turns takes the nearest whole number.
    EXPECT_EQ(rosa_mutual_correction(9.6), rosa_mutual_correction(10));
}

// Rosa's definition summed term by term: B(N) = (2/N) sum over s < N of (N - s) b(s),
// b(s) = ln(s p / g) for strips of width p whose centres are s p apart, with the
// geometric mean distance g in closed form:
// b(s) = 3/2 - ((s+1)^2 ln(1 + 1/s) + (s-1)^2 ln(1 - 1/s)) / 2 (long double, as
// the two logarithm terms nearly cancel).
TEST(RosaCorrection, ManyTurnsFollowTheDefinition) {
    for (const int turns : {2000, 20000, 60000}) {
        long double sum = 0;
        for (int s = 1; s < turns; ++s) {
            const long double t = 1.0L / s;
            const long double above = (s + 1.0L) * (s + 1.0L) * std::log1p(t);
            const long double below = s == 1 ? 0.0L : (s - 1.0L) * (s - 1.0L) * std::log1p(-t);
            sum += (turns - s) * (1.5L - (above + below) / 2);
        }
        EXPECT_NEAR(rosa_mutual_correction(turns), static_cast<double>(2 * sum / turns), 1e-9)
            << turns;
    }
}

// For many turns B tends to 2 sum over k of zeta(2k) / (k (2k+1) (2k+2)), the same
// double sum taken the other way round, which converges fast once the k terms
// with zeta = 1 (together 3/2 - 2 ln 2) are split off.
TEST(RosaCorrection, ManyTurnsTendToTheLimit) {
    double excess = 0;
    for (int k = 1; k <= 40; ++k) {
        double zeta_minus_one = 0;
        if (k == 1) {
            zeta_minus_one = kPi * kPi / 6 - 1;
        } else if (k == 2) {
            zeta_minus_one = std::pow(kPi, 4) / 90 - 1;
        } else {
            for (int n = 2; n <= 1000; ++n) {
                zeta_minus_one += std::pow(n, -2.0 * k);
            }
        }
        excess += zeta_minus_one / (k * (2.0 * k + 1) * (2.0 * k + 2));
    }
    const double limit = 2 * (1.5 - 2 * std::log(2.0) + excess);
    EXPECT_NEAR(rosa_mutual_correction(1e9), limit, 1e-7);
    EXPECT_NEAR(rosa_mutual_correction(1e30), limit, 1e-9);
    // Smooth and rising across any change of method.
    double previous = rosa_mutual_correction(9990);
    for (double n = 9991; n <= 10010; ++n) {
        const double b = rosa_mutual_correction(n);
        EXPECT_GT(b, previous) << n;
        EXPECT_LT(b - previous, 1e-7) << n;
        previous = b;
    }
}

// The round-wire corrections close nearly all of the gap between the current sheet
// and the turns summed one by one, for coils of a few turns where that gap is
// percents (what is left grows with pitch / radius, 0.06 in the last case).
TEST(RosaCorrection, BringsTheCurrentSheetToTheSumOverTurns) {
    struct Case {
        double radius, pitch, wire_diameter;
        int turns;
    };
    const Case cases[] = {
        {0.1, 0.002, 0.0015, 10}, {0.05, 0.001, 0.0008, 20}, {0.05, 0.003, 0.001, 8}};
    for (const Case& c : cases) {
        const WindingFigures f =
            winding_figures({2 * c.radius, c.turns * c.pitch, double(c.turns), c.wire_diameter});
        const double turn_by_turn = sum_over_turns(c.radius, c.pitch, c.wire_diameter, c.turns);
        const double gap = std::fabs(f.current_sheet - turn_by_turn);
        EXPECT_GT(gap / turn_by_turn, 0.005) << c.turns;
        EXPECT_LT(std::fabs(f.round_wire - turn_by_turn), 0.02 * gap) << c.turns;
        EXPECT_NEAR(f.round_wire / turn_by_turn, 1, 2e-4) << c.turns;
    }
}

// Wheeler gave his formula as good to 1 % for coils longer than 0.8 radius.
TEST(WheelerApproximation, StaysWithinOnePercentOfTheCurrentSheet) {
    for (const double x : {0.01, 0.1, 0.3, 0.5, 1.0, 1.5, 2.0, 2.5}) {
        const double length = 0.5;
        const double diameter = x * length;
        EXPECT_NEAR(wheeler_inductance(diameter, length, 300) /
                        current_sheet_inductance(diameter, length, 300),
                    1, 0.01)
            << "D/l = " << x;
    }
}

// Bare copper diameters (inches) and resistances at 20 C (ohm per km) of the AWG table.
TEST(Wire, MatchesTheAwgTable) {
    struct Case {
        double gauge, inches, ohm_per_km;
    };
    const Case cases[] = {{-3, 0.4600, 0.1608}, {10, 0.1019, 3.277}, {12, 0.0808, 5.211},
                          {24, 0.0201, 84.20},  {30, 0.0100, 338.6}, {36, 0.0050, 1361}};
    for (const Case& c : cases) {
        const double inches = awg_diameter_inches(c.gauge);
        EXPECT_NEAR(inches, c.inches, 0.00006) << "AWG " << c.gauge;
        const WindingFigures f = winding_figures({0.1, 1.0, 1000, inches * 0.0254});
        EXPECT_NEAR(f.resistance / f.wire_length * 1000 / c.ohm_per_km, 1, 0.003)
            << "AWG " << c.gauge;
    }
    // 1000 turns on 0.1 m, 1 mm pitch: the helix is a little longer than 1000 circles.
    const double wire_length = winding_figures({0.1, 1.0, 1000, 0.0005}).wire_length;
    EXPECT_GT(wire_length, 100 * kPi);
    EXPECT_LT(wire_length, 100 * kPi + 0.002);
}

// ------------------------------------------------------------------ coaxial circles

// Maxwell's series for two equal coaxial circles of radius a close together (d
// apart): M = mu0 a [ln(8a/d) (1 + 3 d^2 / 16 a^2) - 2 - d^2 / 16 a^2], good to
// order (d/a)^4 ln(a/d).  Far apart, the two dipoles: M = mu0 pi a^2 b^2 / (2 d^3).
TEST(CoaxialCircles, MatchMaxwellsSeriesAndTheDipoleLimit) {
    const double a = 0.25;
    for (const double d_over_a : {1e-4, 1e-3, 1e-2, 0.05, 0.1}) {
        const double d = d_over_a * a;
        const double x = d_over_a * d_over_a / 16;
        const double series = kMu0 * a * (std::log(8 / d_over_a) * (1 + 3 * x) - 2 - x);
        const double tolerance = std::pow(d_over_a, 4) * std::log(8 / d_over_a) + 1e-14;
        EXPECT_NEAR(circles_mutual_inductance(a, a, d) / series, 1, tolerance) << d_over_a;
    }
    for (const double d : {10.0, 100.0, 1000.0}) {
        const double a1 = 0.2;
        const double b1 = 0.1;
        const double dipole = kMu0 * kPi * a1 * a1 * b1 * b1 / (2 * d * d * d);
        // The next term is of order (a^2 + b^2) / d^2.
        EXPECT_NEAR(circles_mutual_inductance(a1, b1, d) / dipole, 1,
                    3 * (a1 * a1 + b1 * b1) / (d * d))
            << d;
    }
}

// Neumann's integral for two coaxial circles of radii a and b, h apart, by
// Simpson's rule: mu0 a b / 2 * integral over 0..2 pi of cos f / sqrt(a^2 + b^2 -
// 2 a b cos f + h^2) df; against the elliptic form, in either order and either sign.
TEST(CoaxialCircles, MatchNeumannsIntegralAndAreSymmetric) {
    struct Case {
        double a, b, h;
    };
    for (const Case& c : {Case{0.1, 0.1, 0.01}, Case{0.1, 0.15, 0.0}, Case{0.3, 0.05, 0.2},
                          Case{0.2, 0.25, 0.5}, Case{0.076, 0.102, 0.05}}) {
        constexpr int kIntervals = 20000;
        const double step = 2 * kPi / kIntervals;
        double sum = 0;
        for (int i = 0; i <= kIntervals; ++i) {
            const double f = i * step;
            const double weight = (i == 0 || i == kIntervals) ? 1 : (i % 2 == 1 ? 4 : 2);
            sum += weight * std::cos(f) /
                   std::sqrt(c.a * c.a + c.b * c.b - 2 * c.a * c.b * std::cos(f) + c.h * c.h);
        }
        const double neumann = kMu0 * c.a * c.b / 2 * sum * step / 3;
        const double m = circles_mutual_inductance(c.a, c.b, c.h);
        EXPECT_NEAR(m / neumann, 1, 1e-9) << c.a << " " << c.b << " " << c.h;
        EXPECT_EQ(circles_mutual_inductance(c.b, c.a, c.h), m);
        EXPECT_EQ(circles_mutual_inductance(c.a, c.b, -c.h), m);
    }
    EXPECT_EQ(circles_mutual_inductance(0, 0.1, 0.1), 0);
}

// A loop of round conductor: mu0 a (ln(8a/rho) - 2) with the current on its surface,
// mu0 a (ln(8a/rho) - 7/4) with the current spread evenly (Maxwell, Kirchhoff).
// A short arc is nearly straight: mu0 l / (2 pi) (ln(2 l / rho) - 1) (Rosa).
TEST(LoopAndArc, MatchTheClassicalFormulas) {
    for (const double a_over_rho : {30.0, 100.0, 1000.0, 1e5}) {
        const double a = 0.2;
        const double rho = a / a_over_rho;
        const double tolerance = 2 / (a_over_rho * a_over_rho);
        const double surface =
            loop_self_inductance(a, self_distance(2 * rho, CurrentSpread::Surface));
        EXPECT_NEAR(surface / (kMu0 * a * (std::log(8 * a_over_rho) - 2)), 1, tolerance);
        const double uniform =
            loop_self_inductance(a, self_distance(2 * rho, CurrentSpread::Uniform));
        EXPECT_NEAR(uniform / (kMu0 * a * (std::log(8 * a_over_rho) - 1.75)), 1, tolerance);
        // A whole turn of the arc is the loop.
        EXPECT_NEAR(arc_self_inductance(a, rho, 1) / surface, 1, 1e-10) << a_over_rho;
    }
    const double a = 1;
    const double rho = 1e-6;
    for (const double fraction : {1e-4, 1e-3}) {
        const double l = 2 * kPi * a * fraction;
        const double straight = kMu0 * l / (2 * kPi) * (std::log(2 * l / rho) - 1);
        EXPECT_NEAR(arc_self_inductance(a, rho, fraction) / straight, 1, 2e-3) << fraction;
    }
    // Growing with the arc, and a half turn holds more than half of the loop: the
    // far side of a loop carries the current the other way.
    double previous = 0;
    for (double fraction = 0.05; fraction <= 1.0001; fraction += 0.05) {
        const double l = arc_self_inductance(0.2, 0.003, fraction);
        EXPECT_GT(l, previous) << fraction;
        previous = l;
    }
    EXPECT_GT(arc_self_inductance(0.2, 0.003, 0.5), 0.5 * loop_self_inductance(0.2, 0.003));
}

} // namespace

} // namespace orvalix
