#pragma once

// Low-frequency inductance of a single-layer air-core solenoid worked out from its
// winding, and the figures of its wire.  Pure functions in SI units (metres,
// henries, ohms); nothing here reads or prints.

namespace orvalix {

inline constexpr double pi_double = 3.14159265358979323846;

// Permeability of free space, H/m (the classical 4 pi 1e-7; the present SI value
// differs from it in the tenth digit).
inline constexpr double vacuum_permeability = 4e-7 * pi_double;

// The complete elliptic integrals of the first and second kind, K(k) and E(k), and
// their difference K - E, which is computed without cancellation.
struct CompleteEllipticIntegrals {
    double first_kind;
    double second_kind;
    double difference; // K - E
};

// K(k), E(k) and K - E by the arithmetic-geometric mean, for a modulus 0 <= k < 1
// given together with its complement k' = sqrt(1 - k^2) (passed separately so that
// neither has to be recovered from the other with a loss of digits).
CompleteEllipticIntegrals complete_elliptic_integrals(double modulus, double complement);

// Nagaoka's coefficient of a current-sheet solenoid whose diameter is
// `diameter_over_length` times its length: the factor by which its inductance
// falls short of that of the same length cut from an infinite solenoid.  Computed
// exactly from the complete elliptic integrals; 1 for a ratio of 0.
double nagaoka_coefficient(double diameter_over_length);

// Inductance (H) of a current sheet of `turns` turns, `diameter` (m) across and
// `length` (m) long: mu0 * pi * (D/2)^2 * N^2 * K / l.
double current_sheet_inductance(double diameter, double length, double turns);

// Rosa's correction for the self-inductance of round wire, A = 5/4 - ln(2p/d):
// a turn of round wire of diameter d against a strip of the sheet as wide as the
// pitch p.
double rosa_self_correction(double wire_diameter, double pitch);

// Rosa's correction for the mutual inductance of round-wire turns, B(N), for the
// nearest whole number of turns (at least 1): 0 for one turn, rising to 0.3 and
// more for many.
double rosa_mutual_correction(double turns);

// Wheeler's long-coil approximation (H): L[uH] = r^2 N^2 / (9 r + 10 l), r and l
// in inches.
double wheeler_inductance(double diameter, double length, double turns);

// Bare diameter (inches) of American Wire Gauge `gauge`: 0.005 in * 92^((36-n)/39).
// Gauges 00, 000 and 0000 are -1, -2 and -3.  The layout's bare-coil fit
// (field/grid_layout.cpp) writes the same law from gauge 1 with the ratio rounded
// to 1.122932 and takes its power bit-exactly; the two differ by about 2e-5 relative,
// and each program's printed figures are those of its own form, so they stay two.
double awg_diameter_inches(double gauge);

// The wire table's gauges: from 0000 (-3) to 56, the thinnest wire in the usual
// tables.
inline constexpr double kThickestGauge = -3;
inline constexpr double kThinnestGauge = 56;

// Whether `turns` of bare wire `wire_diameter` thick lie side by side, one layer,
// within `length` (any unit, the same for both): the pitch is at least the wire.
bool turns_fit(double length, double turns, double wire_diameter);

// Resistivity of annealed copper at 20 degrees C (100 % IACS), ohm metres.
inline constexpr double kCopperResistivity = 1.0 / 58.0 * 1e-6;

// A single-layer winding: diameter to the centre of the wire, winding length and
// bare wire diameter in metres.
struct Winding {
    double diameter;
    double length;
    double turns;
    double wire_diameter;
};

struct WindingFigures {
    double nagaoka;       // Nagaoka's coefficient
    double current_sheet; // inductance as a current sheet, H
    double rosa_a;        // Rosa's self-inductance correction A
    double rosa_b;        // Rosa's mutual-inductance correction B
    double round_wire;    // the current sheet less the round-wire corrections, H
    double wheeler;       // Wheeler's approximation, H
    double pitch;         // winding length per turn, m
    bool turns_fit;       // the bare wire fits in its pitch (one layer)
    double wire_length;   // length of the helix, m
    double resistance;    // DC resistance of the copper wire at 20 degrees C, ohm
};

// All the figures of a winding; diameter, length, turns and wire diameter must be
// positive and finite.
WindingFigures winding_figures(const Winding& winding);

} // namespace orvalix
