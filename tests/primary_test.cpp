#include "base/coil_design.h"
#include "dialogue/design_listing.h"
#include "dialogue/parameter_dialogue.h"
#include "interrupt_support.h"
#include "magnetics/coaxial_circles.h"
#include "magnetics/coil_inductance.h"
#include "magnetics/spiral_primary.h"
#include "programs/primary/primary_command.h"
#include "reports/figure_text.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace orvalix {

using test_support::TemporaryDirectory;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMu0 = 4e-7 * kPi;
constexpr double kInch = 0.0254;

// ------------------------------------------------------------------ independent sums

// Gauss-Legendre nodes and weights on [-1, 1] in long double, for the sums below
// that share nothing with the library.
struct LongGauss {
    static constexpr int n = 16;
    std::array<long double, n> x{};
    std::array<long double, n> w{};
    LongGauss() {
        for (int i = 0; i < n; ++i) {
            long double z = std::cos(3.14159265358979323846264L * (i + 0.75L) / (n + 0.5L));
            long double dp = 0;
            for (int it = 0; it < 60; ++it) {
                long double p0 = 1;
                long double p1 = z;
                for (int k = 2; k <= n; ++k) {
                    const long double p2 = ((2 * k - 1) * z * p1 - (k - 1) * p0) / k;
                    p0 = p1;
                    p1 = p2;
                }
                dp = n * (z * p1 - p0) / (z * z - 1);
                z -= p1 / dp;
            }
            x[static_cast<std::size_t>(i)] = z;
            w[static_cast<std::size_t>(i)] = 2 / ((1 - z * z) * dp * dp);
        }
    }
    template <typename F> long double integrate(F f, long double a, long double b) const {
        const long double half = (b - a) / 2;
        const long double mid = (a + b) / 2;
        long double sum = 0;
        for (int i = 0; i < n; ++i) {
            sum += w[static_cast<std::size_t>(i)] * f(mid + half * x[static_cast<std::size_t>(i)]);
        }
        return sum * half;
    }
    // Over [a, b], in panels at most `width` wide that shrink fourfold towards a
    // down to `finest`, where the integrand has a peak that narrow.
    template <typename F>
    long double graded(F f, long double a, long double b, long double finest,
                       long double width) const {
        long double sum = 0;
        long double low = a;
        long double step = finest;
        while (low < b) {
            const long double high = std::min(b, low + std::min(step, width));
            sum += integrate(f, low, high);
            low = high;
            step = 3 * (low - a) + finest;
        }
        return sum;
    }
};

const LongGauss& long_gauss() {
    static const LongGauss rule;
    return rule;
}

struct Spiral {
    long double r0, h0, r1, h1, turns, conductor;
};

// The primary's inductance from its inner end to `tap` turns by Neumann's double
// line integral along the spiral itself (no rings): mu0 / (4 pi) times the
// integral of dl . dl' / D over both ends of every pair of elements, D their
// distance, with one element taken on the conductor's surface (a radius away)
// where the conductor meets itself, as a current at the tank's frequency flows.
long double neumann_spiral_inductance(const Spiral& s, long double tap) {
    const long double two_pi = 2 * 3.14159265358979323846264L;
    const long double total = two_pi * s.turns;
    const long double dr = (s.r1 - s.r0) / total;
    const long double dh = (s.h1 - s.h0) / total;
    const long double g = s.conductor / 2;
    struct Element {
        long double x, y, z, tx, ty, tz;
    };
    const auto element = [&](long double phi) {
        const long double r = s.r0 + dr * phi;
        const long double c = std::cos(phi);
        const long double sn = std::sin(phi);
        return Element{r * c, r * sn, s.h0 + dh * phi, dr * c - r * sn, dr * sn + r * c, dh};
    };
    const long double end = two_pi * tap;
    const long double half_turn = two_pi / 2;
    const LongGauss& q = long_gauss();
    const auto inner = [&](long double phi) {
        const Element a = element(phi);
        // Within half a turn along the conductor the element meets itself: there the
        // other element is taken on the surface; beyond, the turns are filaments.
        const auto integrand = [&](long double psi) {
            const Element b = element(phi - psi);
            const long double dx = a.x - b.x;
            const long double dy = a.y - b.y;
            const long double dz = a.z - b.z;
            const long double self = psi < half_turn ? g * g : 0;
            return (a.tx * b.tx + a.ty * b.ty + a.tz * b.tz) /
                   std::sqrt(dx * dx + dy * dy + dz * dz + self);
        };
        const long double r = s.r0 + dr * phi;
        const long double near = std::min(phi, half_turn);
        long double sum = q.graded(integrand, 0, near, g / r / 4, 0.5L);
        if (phi > near) {
            sum += q.graded(integrand, near, phi, 1.5L, 1.5L);
        }
        return sum;
    };
    const long double finest = g / std::min(s.r0, s.r1) / 4;
    const long double both_halves = 2 * q.graded(inner, 0, end, finest, 1.0L);
    return kMu0 / (4 * 3.14159265358979323846264L) * both_halves;
}

// The secondary as a current sheet: the vector potential at (r, z) of `turns` turns
// spread evenly over [z1, z2] at radius a, per ampere, the sheet integrated along
// its length in closed form (asinh) and around its circumference by quadrature.
long double sheet_vector_potential(long double a, long double z1, long double z2, long double turns,
                                   long double r, long double z) {
    const LongGauss& q = long_gauss();
    const auto integrand = [&](long double phi) {
        const long double c = r * r + a * a - 2 * a * r * std::cos(phi);
        const long double root = std::sqrt(c);
        return std::cos(phi) * (std::asinh((z2 - z) / root) - std::asinh((z1 - z) / root));
    };
    long double around = 0;
    for (int panel = 0; panel < 16; ++panel) {
        around += q.integrate(integrand, 3.14159265358979323846264L * panel / 16,
                              3.14159265358979323846264L * (panel + 1) / 16);
    }
    return kMu0 * (turns / (z2 - z1)) * a / (4 * 3.14159265358979323846264L) * 2 * around;
}

// The flux that the sheet sends through the spiral up to `tap` turns: the vector
// potential's circulation along the conductor.
long double sheet_mutual_inductance(const Spiral& s, long double tap, long double a, long double z1,
                                    long double z2, long double turns) {
    const LongGauss& q = long_gauss();
    const auto integrand = [&](long double t) {
        const long double r = s.r0 + (s.r1 - s.r0) * t / s.turns;
        const long double h = s.h0 + (s.h1 - s.h0) * t / s.turns;
        return 2 * 3.14159265358979323846264L * r * sheet_vector_potential(a, z1, z2, turns, r, h);
    };
    long double sum = 0;
    for (long double t = 0; t < tap; t += 0.5L) {
        sum += q.integrate(integrand, t, std::min(tap, t + 0.5L));
    }
    return sum;
}

// The tap whose Neumann inductance is `inductance`, by regula falsi (Illinois).
long double neumann_tap(const Spiral& s, long double inductance) {
    long double low = 1;
    long double high = s.turns;
    long double f_low = neumann_spiral_inductance(s, low) - inductance;
    long double f_high = neumann_spiral_inductance(s, high) - inductance;
    int side = 0;
    for (int i = 0; i < 40 && high - low > 1e-6L; ++i) {
        const long double t = (low * f_high - high * f_low) / (f_high - f_low);
        const long double f = neumann_spiral_inductance(s, t) - inductance;
        if ((f < 0) == (f_low < 0)) {
            low = t;
            f_low = f;
            if (side == -1) {
                f_high /= 2;
            }
            side = -1;
        } else {
            high = t;
            f_high = f;
            if (side == 1) {
                f_low /= 2;
            }
            side = 1;
        }
    }
    return (low + high) / 2;
}

SpiralPrimary to_primary(const Spiral& s) {
    return {static_cast<double>(s.r0),    static_cast<double>(s.h0),
            static_cast<double>(s.r1),    static_cast<double>(s.h1),
            static_cast<double>(s.turns), static_cast<double>(s.conductor)};
}

// ------------------------------------------------------------------ the primary

// A helix of whole turns: Nagaoka's current sheet less Rosa's round-wire
// corrections, L = Ls - mu0 a N (A + B) for an even current (A = 5/4 - ln(2p/d));
// with the current on the surface the loops lose their internal mu0 a / 4 each.
TEST(SpiralPrimary, HelixMatchesNagaokaWithRosasCorrections) {
    struct Case {
        double radius, pitch, conductor;
        int turns;
    };
    for (const Case& c :
         {Case{0.15, 0.012, 0.00635, 10}, Case{0.1, 0.005, 0.003, 20}, Case{0.2, 0.02, 0.01, 6}}) {
        const SpiralPrimary helix{c.radius,        0.1,        c.radius, 0.1 + c.turns * c.pitch,
                                  double(c.turns), c.conductor};
        const double sheet = current_sheet_inductance(2 * c.radius, c.turns * c.pitch, c.turns);
        const double corrections =
            rosa_self_correction(c.conductor, c.pitch) + rosa_mutual_correction(c.turns);
        const double rosa = sheet - kMu0 * c.radius * c.turns * corrections;
        const double even =
            PrimaryInductance(helix, 64, CurrentSpread::Uniform).tap_inductance(c.turns);
        EXPECT_NEAR(even / rosa, 1, 5e-4) << c.turns;
        const double surface =
            PrimaryInductance(helix, 64, CurrentSpread::Surface).tap_inductance(c.turns);
        EXPECT_NEAR(surface / (rosa - kMu0 * c.radius * c.turns / 4), 1, 5e-4) << c.turns;
    }
}

// Wheeler's flat-spiral formula, L[uH] = a^2 N^2 / (8a + 11c) with a the mean
// radius and c the radial width in inches, is given as good to 5 % for c > 0.2 a.
TEST(SpiralPrimary, FlatSpiralMatchesWheelersFormula) {
    struct Case {
        double inner, outer, turns, conductor; // inches
    };
    for (const Case& c : {Case{4, 12, 10, 0.25}, Case{6, 15, 15, 0.25}, Case{3, 12, 20, 0.2},
                          Case{8, 14, 8, 0.375}}) {
        const SpiralPrimary flat{c.inner * kInch,    0.2, c.outer * kInch, 0.2, c.turns,
                                 c.conductor * kInch};
        const double a = (c.inner + c.outer) / 2;
        const double width = c.outer - c.inner;
        ASSERT_GT(width, 0.2 * a);
        const double wheeler = 1e-6 * a * a * c.turns * c.turns / (8 * a + 11 * width);
        const double l =
            PrimaryInductance(flat, 64, CurrentSpread::Surface).tap_inductance(c.turns);
        EXPECT_NEAR(l / wheeler, 1, 0.05) << c.inner << " to " << c.outer;
    }
}

// Flat, conical and helical primaries, at whole and fractional taps, against
// Neumann's integral along the spiral itself; the mutual inductance with a
// secondary against the flux of a current sheet through the spiral.
TEST(SpiralPrimary, MatchesNeumannsIntegralAlongTheSpiral) {
    struct Case {
        const char* name;
        Spiral spiral;
    };
    const long double in = 0.0254L;
    const Case cases[] = {
        {"flat", {4 * in, 8 * in, 12 * in, 8 * in, 10, 0.25L * in}},
        {"cone", {5 * in, 6 * in, 11 * in, 12 * in, 8, 0.25L * in}},
        {"helix", {5 * in, 8 * in, 5 * in, 14 * in, 12, 0.25L * in}},
    };
    const std::vector<RingFilament> secondary =
        secondary_filaments(6 * kInch, 10 * kInch, 24 * kInch, 900);
    for (const Case& c : cases) {
        const SpiralPrimary primary = to_primary(c.spiral);
        const PrimaryInductance model(primary, 64, CurrentSpread::Surface);
        for (const double tap : {primary.turns, 4.5, 2.25}) {
            const long double neumann = neumann_spiral_inductance(c.spiral, tap);
            EXPECT_NEAR(model.tap_inductance(tap) / static_cast<double>(neumann), 1, 2e-3)
                << c.name << " at " << tap;
        }
        const long double sheet =
            sheet_mutual_inductance(c.spiral, c.spiral.turns, 3 * in, 10 * in, 34 * in, 900);
        EXPECT_NEAR(model.tap_mutual_inductance(primary.turns, secondary) /
                        static_cast<double>(sheet),
                    1, 2e-3)
            << c.name;
    }
}

// The coupling coefficient of every primary with its secondary lies between 0 and
// 1, and grows as the primary moves up the secondary; the mutual inductance is the
// same whichever coil's filaments carry the current.
TEST(SpiralPrimary, CouplingLiesBetweenZeroAndOne) {
    const std::vector<RingFilament> secondary = secondary_filaments(0.15, 0.2, 0.6, 1000);
    const double ls = filaments_self_inductance(
        secondary, self_distance(awg_diameter_inches(26) * kInch, CurrentSpread::Uniform));
    double previous = 0;
    for (const double height : {0.0, 0.1, 0.2, 0.3, 0.4}) {
        // A helix hugging the secondary, then a cone.
        for (const SpiralPrimary& primary :
             {SpiralPrimary{0.08, 0.2 + height, 0.08, 0.3 + height, 10, 0.004},
              SpiralPrimary{0.1, 0.2 + height, 0.25, 0.3 + height, 10, 0.006}}) {
            const PrimaryInductance model(primary, 32, CurrentSpread::Surface);
            const double lp = model.tap_inductance(primary.turns);
            const double m = model.tap_mutual_inductance(primary.turns, secondary);
            const double k = m / std::sqrt(lp * ls);
            EXPECT_GT(k, 0) << height;
            EXPECT_LT(k, 1) << height;
        }
        const SpiralPrimary helix{0.08, 0.2 + height, 0.08, 0.3 + height, 10, 0.004};
        const PrimaryInductance model(helix, 32, CurrentSpread::Surface);
        const double k =
            model.tap_mutual_inductance(10, secondary) / std::sqrt(model.tap_inductance(10) * ls);
        if (height <= 0.2) {
            EXPECT_GT(k, previous) << height;
        }
        previous = k;
    }
    // The primary's turns as filaments of their own, carrying the current the other
    // way: the same mutual inductance.
    const SpiralPrimary flat{0.1, 0.15, 0.3, 0.15, 5, 0.006};
    const PrimaryInductance model(flat, 64, CurrentSpread::Surface);
    std::vector<RingFilament> primary_rings;
    for (int k = 0; k < 5 * 64; ++k) {
        const SpiralPoint p = spiral_point(flat, (k + 0.5) / 64);
        primary_rings.push_back({p.radius, p.height, 1.0 / 64});
    }
    double other_way = 0;
    for (const RingFilament& s : secondary) {
        const PrimaryInductance ring({s.radius, s.height, s.radius, s.height, 1, 0.001}, 1,
                                     CurrentSpread::Surface);
        other_way += s.weight * ring.tap_mutual_inductance(1, primary_rings);
    }
    EXPECT_NEAR(other_way / model.tap_mutual_inductance(5, secondary), 1, 1e-12);
}

// The secondary's turns summed as filaments of round wire come out at the
// inductance orvalix-inductance gives (Nagaoka with Rosa's corrections).
TEST(SecondaryFilaments, MatchTheWindingsInductance) {
    struct Case {
        double diameter, length, turns, gauge;
    };
    for (const Case& c : {Case{6 * kInch, 24 * kInch, 900, 24}, Case{0.15, 0.6, 1000, 26},
                          Case{0.1, 0.4, 1100, 28}, Case{0.3, 0.3, 300, 20}}) {
        const double wire = awg_diameter_inches(c.gauge) * kInch;
        const WindingFigures f = winding_figures({c.diameter, c.length, c.turns, wire});
        ASSERT_TRUE(f.turns_fit);
        const double filaments =
            filaments_self_inductance(secondary_filaments(c.diameter, 0.1, c.length, c.turns),
                                      self_distance(wire, CurrentSpread::Uniform));
        EXPECT_NEAR(filaments / f.round_wire, 1, 0.005) << c.turns;
    }
}

// A finer division than the one chosen changes the figures by far less than their
// printed digits.
TEST(SpiralPrimary, ChosenDivisionHasConverged) {
    const std::vector<RingFilament> secondary = secondary_filaments(0.15, 0.2, 0.6, 1000);
    for (const SpiralPrimary& primary : {SpiralPrimary{0.1, 0.15, 0.3, 0.15, 8.5, 0.006},
                                         SpiralPrimary{0.1, 0.15, 0.25, 0.3, 6, 0.006}}) {
        const int division = converged_division(primary, CurrentSpread::Surface, secondary, 1e-8);
        const PrimaryInductance chosen(primary, division, CurrentSpread::Surface);
        const PrimaryInductance finer(primary, 4 * division, CurrentSpread::Surface);
        for (const double tap : {primary.turns, 3.3}) {
            EXPECT_NEAR(finer.tap_inductance(tap) / chosen.tap_inductance(tap), 1, 1e-7);
            EXPECT_NEAR(finer.tap_mutual_inductance(tap, secondary) /
                            chosen.tap_mutual_inductance(tap, secondary),
                        1, 1e-7);
        }
    }
}

// ------------------------------------------------------------------ the command

using Args = std::vector<std::string>;

using test_support::CommandRun;
using test_support::figure;

CommandRun run_command(const Args& arguments, const std::filesystem::path& directory) {
    return test_support::run_command([&](std::ostream& out, std::ostream& errors) {
        return run_primary_command(arguments, {out, errors, directory});
    });
}

std::string example_answers() {
    return test_support::read_file(std::filesystem::path(ORVALIX_SOURCE_DIR) / "examples" /
                                   "toroid_coil" / "input.txt");
}

// The run log orvalix writes for `answers`, with one pass line.
std::string run_log_for(const std::string& answers, const std::string& pass_line) {
    CoilDesign design;
    std::istringstream in(answers);
    std::ostringstream discard;
    ask_design(design, {in, discard});
    return std::string(" ORVALIX  V6.20C  Sept. 22, 2005 \n  \n") +
           design_listing(design, ListingStyle::RunLog) +
           " Pass     Ccalc (pF)          Change            Fcalc (Hz)\n" + pass_line;
}

const Args kExampleOptions = {"--turns", "10", "--conductor", "0.25", "--tank-capacitance", "20nF"};

// The bundled toroid example after a real orvalix run in its folder: the figures
// against the independent sums (Neumann's integral along the spiral, the current
// sheet's flux through it); the figures are printed for the record.
TEST(PrimaryCommand, BundledExampleAgreesWithTheIndependentSums) {
    TemporaryDirectory directory;
    test_support::write_file(directory.path() / "input.txt", example_answers());
    {
        interrupt_support::DetachedRun orvalix(interrupt_support::program_path(), directory.path(),
                                               directory.path() / "console.txt",
                                               directory.path() / "errors.txt");
        const std::optional<interrupt_support::ChildExit> exit =
            orvalix.wait_for(test_support::kPatience);
        ASSERT_TRUE(exit && exit->exited && exit->code == 0);
    }
    const CommandRun run = run_command(kExampleOptions, directory.path());
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    const std::optional<double> full = figure(run.out, "Inductance of the whole primary");
    const std::optional<double> tap = figure(run.out, "Tap (turns from the inner end)");
    const std::optional<double> k = figure(run.out, "Coupling coefficient k");
    const std::optional<double> m = figure(run.out, "Mutual inductance with the secondary");
    ASSERT_TRUE(full && tap && k && m) << run.out;

    // The secondary's frequency of that run, from its last pass line.
    const std::vector<std::string> log =
        test_support::split_lines(test_support::read_file(directory.path() / "output.txt"));
    const std::string last = log.back();
    const double frequency = std::strtod(last.c_str() + last.rfind("F=") + 2, nullptr);
    EXPECT_NE(run.out.find("(output.txt, pass "), std::string::npos);

    const long double in = 0.0254L;
    const Spiral spiral{4 * in, 8 * in, 12 * in, 8 * in, 10, 0.25L * in};
    const long double omega = 2 * 3.14159265358979323846264L * frequency;
    const long double tuned = 1 / (omega * omega * 20e-9L);
    const long double neumann_full = neumann_spiral_inductance(spiral, 10);
    const long double neumann_tap_turns = neumann_tap(spiral, tuned);
    const long double sheet_m =
        sheet_mutual_inductance(spiral, neumann_tap_turns, 3 * in, 10 * in, 34 * in, 900);
    const double ls =
        winding_figures({6 * kInch, 24 * kInch, 900, awg_diameter_inches(24) * kInch}).round_wire;
    const long double neumann_k = sheet_m / std::sqrt(tuned * ls);
    EXPECT_NEAR(*full / (1e6 * static_cast<double>(neumann_full)), 1, 0.02);
    EXPECT_NEAR(*tap, static_cast<double>(neumann_tap_turns), 0.25);
    EXPECT_NEAR(*k / static_cast<double>(neumann_k), 1, 0.02);
    std::printf("toroid example at %.2f Hz: program L %.3f uH, tap %.2f, M %.3f uH, k %.4f; "
                "independent L %.3Lf uH, tap %.3Lf, M %.3Lf uH, k %.4Lf\n",
                frequency, *full, *tap, *m, *k, 1e6L * neumann_full, neumann_tap_turns,
                1e6L * sheet_m, neumann_k);
}

// A conical and a helical primary on the bundled example's secondary, the
// frequency given: the figures against the independent sums, printed for the record.
TEST(PrimaryCommand, ConeAndHelixAgreeWithTheIndependentSums) {
    struct Case {
        const char* name;
        std::string
            primary; // questions 6 to 9: inner height, inner and outer diameter, outer height
        Args options;
        Spiral spiral;
    };
    const long double in = 0.0254L;
    const std::vector<Case> cases = {
        {"cone",
         "6\n10\n22\n12\n",
         {"--turns", "10", "--conductor", "0.25", "--tank-capacitance", "0.02uF"},
         {5 * in, 6 * in, 11 * in, 12 * in, 10, 0.25L * in}},
        {"helix",
         "8\n10\n10\n14\n",
         {"--turns", "12", "--awg", "8", "--tank-capacitance", "20000pF"},
         {5 * in, 8 * in, 5 * in, 14 * in, 12,
          static_cast<long double>(awg_diameter_inches(8)) * in}},
    };
    const double frequency = 204047.36;
    for (const Case& c : cases) {
        std::string answers = example_answers();
        const std::string primary = "8\n8\n24\n8\n";
        answers.replace(answers.find(primary), primary.size(), c.primary);
        TemporaryDirectory directory;
        test_support::write_file(directory.path() / "input.txt", answers);
        Args arguments = c.options;
        arguments.insert(arguments.end(), {"--frequency", "204047.36Hz"});
        const CommandRun run = run_command(arguments, directory.path());
        ASSERT_EQ(run.status, 0) << run.errors;
        const std::optional<double> full = figure(run.out, "Inductance of the whole primary");
        const std::optional<double> tap = figure(run.out, "Tap (turns from the inner end)");
        const std::optional<double> k = figure(run.out, "Coupling coefficient k");
        ASSERT_TRUE(full && tap && k) << run.out;
        const long double omega = 2 * 3.14159265358979323846264L * frequency;
        const long double tuned = 1 / (omega * omega * 20e-9L);
        const long double neumann_full = neumann_spiral_inductance(c.spiral, c.spiral.turns);
        const long double neumann_tap_turns = neumann_tap(c.spiral, tuned);
        const long double sheet_m =
            sheet_mutual_inductance(c.spiral, neumann_tap_turns, 3 * in, 10 * in, 34 * in, 900);
        const double ls =
            winding_figures({6 * kInch, 24 * kInch, 900, awg_diameter_inches(24) * kInch})
                .round_wire;
        const long double neumann_k = sheet_m / std::sqrt(tuned * ls);
        EXPECT_NEAR(*full / (1e6 * static_cast<double>(neumann_full)), 1, 0.02) << c.name;
        EXPECT_NEAR(*tap, static_cast<double>(neumann_tap_turns), 0.25) << c.name;
        EXPECT_NEAR(*k / static_cast<double>(neumann_k), 1, 0.02) << c.name;
        std::printf("%s: program L %.3f uH, tap %.2f, k %.4f; independent L %.3Lf uH, "
                    "tap %.3Lf, k %.4Lf\n",
                    c.name, *full, *tap, *k, 1e6L * neumann_full, neumann_tap_turns, neumann_k);
    }
}

TEST(PrimaryCommand, RejectsBadInputWithOneLine) {
    const std::string p = "orvalix-primary: ";
    const std::string answers = example_answers();
    std::string other_design = answers;
    other_design.replace(other_design.find("8\n8\n24\n8\n"), 9, "8\n8\n30\n8\n");
    std::string no_primary = test_support::read_file(std::filesystem::path(ORVALIX_SOURCE_DIR) /
                                                     "examples" / "bare_coil" / "input.txt");
    no_primary.replace(no_primary.find("15\n20\n50\n15\n"), 12, "15\n0\n0\n15\n");
    std::string one_circle = answers;
    one_circle.replace(one_circle.find("8\n8\n24\n8\n"), 9, "8\n24\n24\n8\n");
    const std::string pass = "  1000   C=24.33539       Err%=0.000057       F=204047.36\n";
    const std::string how = "run orvalix on input.txt in that folder first, or give --frequency "
                            "(e.g. --frequency 204.05kHz)";
    struct Case {
        const char* name;
        Args arguments;
        std::optional<std::string> input_txt;
        std::optional<std::string> output_txt;
        int status;
        std::string message;
    };
    const auto with = [](Args arguments, std::initializer_list<std::string> more) {
        arguments.insert(arguments.end(), more);
        return arguments;
    };
    const Args turns_zero = {"--turns", "0", "--conductor", "0.25", "--tank-capacitance", "20nF"};
    const Args conductor_zero = {"--turns", "10", "--conductor", "0", "--tank-capacitance", "20nF"};
    const std::vector<Case> cases = {
        {"no turns",
         {"--conductor", "0.25", "--tank-capacitance", "20nF"},
         answers,
         std::nullopt,
         2,
         p + "missing --turns, the primary's turns (see --help)"},
        {"zero turns", turns_zero, answers, std::nullopt, 1,
         p + "--turns: must be between 1 and 1000, not 0"},
        {"turns that no primary has",
         {"--turns", "1e6", "--conductor", "0.25", "--tank-capacitance", "20nF"},
         answers,
         std::nullopt,
         1,
         p + "--turns: must be between 1 and 1000, not 1e6"},
        {"turns beyond a float",
         {"--turns", "1e39", "--conductor", "0.25", "--tank-capacitance", "20nF"},
         answers,
         std::nullopt,
         1,
         p + "--turns: must be between 1 and 1000, not 1e39"},
        {"gauge of five noughts",
         {"--turns", "10", "--awg", "00000", "--tank-capacitance", "20nF"},
         answers,
         std::nullopt,
         1,
         p + "--awg: must be between 0000 (-3) and 56, not 00000"},
        {"capacitance beyond physics",
         {"--turns", "10", "--awg", "4", "--tank-capacitance", "1e39nF"},
         answers,
         std::nullopt,
         1,
         p + "--tank-capacitance: must be between 0.001pF and 1F, not 1e39nF"},
        {"millihertz", with(kExampleOptions, {"--frequency", "204mHz"}), answers, std::nullopt, 1,
         p + "--frequency: must be between 1Hz and 1000MHz, not 204mHz (m is milli; mega is "
             "M)"},
        {"conductor of 0", conductor_zero, answers, std::nullopt, 1,
         p + "--conductor: must be greater than zero, not 0"},
        {"no conductor",
         {"--turns", "10", "--tank-capacitance", "20nF"},
         answers,
         std::nullopt,
         2,
         p + "missing --conductor (the conductor's diameter in the design's unit) or --awg "
             "(see --help)"},
        {"no tank capacitor",
         {"--turns", "10", "--conductor", "0.25"},
         answers,
         std::nullopt,
         2,
         p + "missing --tank-capacitance, the tank capacitor with its unit (e.g. 20nF) (see "
             "--help)"},
        {"capacitance without unit",
         {"--turns", "10", "--awg", "4", "--tank-capacitance", "20"},
         answers,
         std::nullopt,
         1,
         p + "--tank-capacitance: '20' has no unit: a capacitance is a number and its unit "
             "(20nF, 0.02uF, 20000pF)"},
        {"frequency without unit", with(kExampleOptions, {"--frequency", "204050"}), answers,
         std::nullopt, 1,
         p + "--frequency: '204050' has no unit: a frequency is a number and its unit (200kHz, "
             "0.2MHz, 200000Hz)"},
        {"no frequency anywhere", kExampleOptions, answers, std::nullopt, 1,
         p + "no secondary frequency: there is no output.txt beside input.txt; " + how},
        {"output.txt of another design", kExampleOptions, other_design, run_log_for(answers, pass),
         1,
         p +
             "output.txt belongs to another design: its line ' Primary Outer Diameter = "
             "24.000000' is ' Primary Outer Diameter = 30.000000' in input.txt; " +
             how},
        {"output.txt without passes", kExampleOptions, answers, run_log_for(answers, ""), 1,
         p + "output.txt holds no pass line yet; let orvalix run, or give --frequency (e.g. "
             "--frequency 204.05kHz)"},
        {"bare design without a primary", with(kExampleOptions, {"--frequency", "300kHz"}),
         no_primary, std::nullopt, 1,
         p + "input.txt, questions 7 and 8 (primary diameters): the design has no primary "
             "(both diameters are 0)"},
        {"conductor wider than the inner turn",
         {"--turns", "10", "--conductor", "8", "--tank-capacitance", "20nF", "--frequency",
          "200kHz"},
         answers,
         std::nullopt,
         1,
         p + "input.txt, question 7 (primary inner diameter): must be larger than the conductor "
             "(8 in), not 8"},
        {"turns on one circle", with(kExampleOptions, {"--frequency", "200kHz"}), one_circle,
         std::nullopt, 1,
         p + "input.txt, questions 6 to 9 (primary turns): the inner and outer turns are one "
             "circle (24 in across at 8 in height), so every turn lies on it: the pitch is 0; "
             "give the outer turn another diameter or height"},
        {"no answers file", kExampleOptions, std::nullopt, std::nullopt, 1,
         p + "no input.txt to read the design from (see --help)"},
        {"answers end early", kExampleOptions, std::string("150\n3\n2\n96\n72\n8\n8\n"),
         std::nullopt, 1,
         p + "input.txt ends before question 9 (height of the primary's outer "
             "turn) is answered"},
        {"conductor and gauge", with(kExampleOptions, {"--awg", "4"}), answers, std::nullopt, 2,
         p + "--conductor and --awg exclude each other (see --help)"},
        {"unknown option", with(kExampleOptions, {"--colour", "red"}), answers, std::nullopt, 2,
         p + "unknown option '--colour' (see --help)"},
        {"stray argument", with(kExampleOptions, {"input.txt"}), answers, std::nullopt, 2,
         p + "unexpected argument 'input.txt' (see --help)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory directory;
        if (c.input_txt) {
            test_support::write_file(directory.path() / "input.txt", *c.input_txt);
        }
        if (c.output_txt) {
            test_support::write_file(directory.path() / "output.txt", *c.output_txt);
        }
        const CommandRun run = run_command(c.arguments, directory.path());
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.errors, c.message + "\n");
        EXPECT_EQ(run.out, "");
    }
}

// Where the tank capacitor would need a tap outside the primary, the report says
// so with what would fix it, and gives no tap.
TEST(PrimaryCommand, SaysWhenTheTapLiesOutsideThePrimary) {
    TemporaryDirectory directory;
    test_support::write_file(directory.path() / "input.txt", example_answers());
    struct Case {
        const char* capacitance;
        const char* says;
    };
    for (const Case& c : {Case{"5nF", "add turns, or use a larger capacitor: at least 14.46 nF "
                                      "tunes the whole primary"},
                          Case{"2uF", "use a smaller capacitor: at most 1.190 uF puts the tap at "
                                      "the first turn"}}) {
        const CommandRun run =
            run_command({"--turns", "10", "--conductor", "0.25", "--tank-capacitance",
                         c.capacitance, "--frequency", "204047.36Hz"},
                        directory.path());
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_NE(run.out.find(" No tap: "), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
        EXPECT_EQ(figure(run.out, "Tap (turns from the inner end)"), std::nullopt);
        EXPECT_EQ(figure(run.out, "Coupling coefficient k"), std::nullopt);
    }
}

// Turns closer than the conductor overlap; a primary that runs through the
// secondary's winding crosses it.  The bundled example does neither.
TEST(PrimaryCommand, WarnsOfOverlappingTurnsAndOfCrossingTheSecondary) {
    struct Case {
        const char* name;
        std::string primary;
        const char* turns;
        bool overlap;
        bool crosses;
    };
    for (const Case& c : {Case{"example", "8\n8\n24\n8\n", "10", false, false},
                          Case{"tight", "8\n8\n12\n8\n", "10", true, false},
                          Case{"through", "14\n4\n24\n20\n", "10", false, true}}) {
        std::string answers = example_answers();
        answers.replace(answers.find("8\n8\n24\n8\n"), 9, c.primary);
        TemporaryDirectory directory;
        test_support::write_file(directory.path() / "input.txt", answers);
        const CommandRun run =
            run_command({"--turns", c.turns, "--conductor", "0.25", "--tank-capacitance", "20nF",
                         "--frequency", "204.05kHz"},
                        directory.path());
        ASSERT_EQ(run.status, 0) << c.name << run.errors;
        EXPECT_EQ(run.out.find(" Warning: the turns overlap") != std::string::npos, c.overlap)
            << c.name;
        EXPECT_EQ(run.out.find(" Warning: the primary crosses the secondary") != std::string::npos,
                  c.crosses)
            << c.name;
    }
}

// The table runs turn by turn from the inner end, ending at the last (fractional)
// turn; the frequency in each row is the tank's with that turn's inductance, and
// the tap's inductance is the one the tank capacitor tunes to the frequency.
TEST(PrimaryCommand, TableAndTapAreConsistent) {
    TemporaryDirectory directory;
    test_support::write_file(directory.path() / "input.txt", example_answers());
    const CommandRun run = run_command({"--turns", "9.5", "--conductor", "0.25",
                                        "--tank-capacitance", "20nF", "--frequency", "204.05kHz"},
                                       directory.path());
    ASSERT_EQ(run.status, 0) << run.errors;
    std::vector<std::array<double, 5>> rows;
    for (const std::string& line : test_support::split_lines(run.out)) {
        std::array<double, 5> row{};
        if (std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf", &row[0], &row[1], &row[2], &row[3],
                        &row[4]) == 5) {
            rows.push_back(row);
        }
    }
    ASSERT_EQ(rows.size(), 10u) << run.out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][0], i < 9 ? i + 1.0 : 9.5);
        const double khz = 1 / (2 * kPi * std::sqrt(rows[i][3] * 1e-6 * 20e-9)) / 1000;
        EXPECT_NEAR(rows[i][4] / khz, 1, 1e-4) << i;
        if (i > 0) {
            EXPECT_GT(rows[i][3], rows[i - 1][3]);
        }
    }
    EXPECT_NEAR(rows.back()[1], 4 + 8 * 9.5 / 9.5, 1e-3); // the outer radius
    const double omega = 2 * kPi * 204050;
    EXPECT_NEAR(*figure(run.out, "Inductance at the tap") / (1e6 / (omega * omega * 20e-9)), 1,
                1e-4);
    EXPECT_NEAR(*figure(run.out, "Capacitance that tunes the whole primary") * 1e-9 /
                    (1 / (omega * omega * rows.back()[3] * 1e-6)),
                1, 1e-3);
    const double tap = *figure(run.out, "Tap (turns from the inner end)");
    EXPECT_GT(tap, 8);
    EXPECT_LT(tap, 9);
    // Radius at the tap on the spiral from 4 in to 12 in over 9.5 turns.
    const std::string at_tap = run.out.substr(run.out.find(" Radius and height at the tap:"));
    EXPECT_NEAR(std::strtod(at_tap.c_str() + 46, nullptr), 4 + 8 * tap / 9.5, 0.01);
}

// The three ways to write a capacitance and the two of a frequency give the same
// report; the output of the program itself has LF line ends on every system.
TEST(PrimaryCommand, UnitsOfTheOptionsAndLineEnds) {
    TemporaryDirectory directory;
    test_support::write_file(directory.path() / "input.txt", example_answers());
    std::string first;
    for (const char* capacitance : {"20nF", "0.02uF", "20000pF"}) {
        for (const char* frequency : {"204.05kHz", "0.20405MHz"}) {
            const CommandRun run =
                run_command({"--turns", "10", "--conductor", "0.25", "--tank-capacitance",
                             capacitance, "--frequency", frequency},
                            directory.path());
            ASSERT_EQ(run.status, 0) << run.errors;
            std::string report = run.out;
            const std::size_t tank = report.find(" Tank capacitor:");
            report.erase(tank, report.find('\n', tank) - tank);
            if (first.empty()) {
                first = report;
            }
            EXPECT_EQ(report, first) << capacitance << " " << frequency;
        }
    }
    const CommandRun help = run_command({"--help"}, directory.path());
    EXPECT_EQ(help.status, 0);
    for (const char* option :
         {"--turns", "--conductor", "--awg", "--tank-capacitance", "--input", "--frequency"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    for (const char* status : {"Exit status: 0 when the program did what it was asked",
                               "1 when it could not", "2 for a usage error"}) {
        EXPECT_NE(test_support::unwrapped(help.out).find(status), std::string::npos) << status;
    }

    const std::filesystem::path out = directory.path() / "stdout.txt";
    interrupt_support::DetachedRun program(
        std::vector<std::string>{ORVALIX_PRIMARY_EXECUTABLE, "--turns", "10", "--conductor", "0.25",
                                 "--tank-capacitance", "20nF", "--frequency", "204.05kHz"},
        directory.path(), out, directory.path() / "stderr.txt");
    const std::optional<interrupt_support::ChildExit> exit =
        program.wait_for(test_support::kPatience);
    ASSERT_TRUE(exit && exit->exited && exit->code == 0);
    const std::string printed = test_support::read_file(out);
    EXPECT_EQ(printed.find('\r'), std::string::npos);
    EXPECT_EQ(printed, run_command({"--turns", "10", "--conductor", "0.25", "--tank-capacitance",
                                    "20nF", "--frequency", "204.05kHz"},
                                   directory.path())
                           .out);
}

} // namespace

// The frequency in output.txt is the coil's only when its run finished, and only for
// the inductance entered: an unfinished run is said to be one, and an entered
// inductance other than the winding's gives the frequency and tap with the winding's.
TEST(PrimaryCommand, SaysWhenTheRunLogsFrequencyIsNotTheCoils) {
    const std::string first = "  1000   C=24.00000       Err%=999999.000000       F=205000.00\n";
    const std::string answers = example_answers();
    struct Case {
        const char* name;
        std::string last_pass;
        bool unfinished;
    };
    const Case cases[] = {
        {"finished", "  2000   C=24.33539       Err%=0.000100       F=204047.36\n", false},
        {"interrupted", "  2000   C=24.33539       Err%=0.250000       F=204047.36\n", true},
        {"falling", "  2000   C=24.33539       Err%=-0.000010       F=204047.36\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory directory;
        test_support::write_file(directory.path() / "input.txt", answers);
        test_support::write_file(directory.path() / "output.txt",
                                 run_log_for(answers, first + c.last_pass));
        const CommandRun run = run_command(kExampleOptions, directory.path());
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.out.find("its frequency is not the coil's") != std::string::npos,
                  c.unfinished)
            << run.out;

        // The example's entered inductance is not its winding's.
        const std::string says = "calculated with the entered inductance (";
        const std::size_t at = run.out.find(says);
        ASSERT_NE(at, std::string::npos) << run.out;
        const char* text = run.out.c_str() + at + says.size();
        char* end = nullptr;
        const double entered = std::strtod(text, &end);
        const std::size_t own_at = run.out.find("the winding's own (", at);
        const double own = std::strtod(run.out.c_str() + own_at + 19, nullptr);
        const std::size_t f_at = run.out.find("the frequency is ", at);
        const double kilohertz = std::strtod(run.out.c_str() + f_at + 17, nullptr);
        const std::size_t tap_at = run.out.find(" and the tap ", at);
        ASSERT_TRUE(own_at != std::string::npos && f_at != std::string::npos &&
                    tap_at != std::string::npos)
            << run.out;
        const double tap = std::strtod(run.out.c_str() + tap_at + 13, nullptr);
        ASSERT_TRUE(entered > 0 && own > 0);
        EXPECT_GT(std::fabs(entered / own - 1), 0.05);
        EXPECT_NEAR(kilohertz, 204.04736 * std::sqrt(entered / own), 0.001 + 204 * 1e-4);

        // The tap said is the one a run at that frequency gives.
        const CommandRun at_winding = run_command(
            {"--turns", "10", "--conductor", "0.25", "--tank-capacitance", "20nF", "--frequency",
             printf_string("%.6fkHz", 204.04736 * std::sqrt(entered / own))},
            directory.path());
        ASSERT_EQ(at_winding.status, 0) << at_winding.errors;
        const std::optional<double> tap_there =
            figure(at_winding.out, "Tap (turns from the inner end)");
        ASSERT_TRUE(tap_there);
        EXPECT_NEAR(tap, *tap_there, 0.02);
        EXPECT_EQ(at_winding.out.find("entered inductance"), std::string::npos);
    }
}

// Figures that cannot be written are an error of the program's own.
TEST(PrimaryCommand, FiguresThatCannotBeWrittenFail) {
    TemporaryDirectory directory;
    test_support::write_file(directory.path() / "input.txt", example_answers());
    test_support::FailingOutput out;
    std::ostringstream errors;
    const int status = run_primary_command({"--turns", "10", "--conductor", "0.25",
                                            "--tank-capacitance", "20nF", "--frequency", "204kHz"},
                                           {out, errors, directory.path()});
    EXPECT_EQ(status, 1);
    EXPECT_EQ(errors.str(), "orvalix-primary: cannot write the figures to the standard output\n");
}

// Answers typed at the keyboard leave no input.txt: the run log's design listing
// stands in for it, with the same figures.
TEST(PrimaryCommand, ReadsTheDesignFromTheRunLogWithoutAnAnswersFile) {
    const std::string answers = example_answers();
    const std::string passes = "  1000   C=24.00000       Err%=999999.000000       F=205000.00\n"
                               "  2000   C=24.33539       Err%=0.000057       F=204047.36\n";
    TemporaryDirectory with_answers;
    test_support::write_file(with_answers.path() / "input.txt", answers);
    test_support::write_file(with_answers.path() / "output.txt", run_log_for(answers, passes));
    TemporaryDirectory typed;
    test_support::write_file(typed.path() / "output.txt", run_log_for(answers, passes));

    const CommandRun from_file = run_command(kExampleOptions, with_answers.path());
    const CommandRun from_log = run_command(kExampleOptions, typed.path());
    ASSERT_EQ(from_log.status, 0) << from_log.errors;
    ASSERT_EQ(from_file.status, 0) << from_file.errors;
    const std::string source = "output.txt's design listing (there is no input.txt)";
    ASSERT_NE(from_log.out.find(source), std::string::npos) << from_log.out;
    std::string relabelled = from_log.out;
    relabelled.replace(relabelled.find(source), source.size(), "input.txt");
    EXPECT_EQ(relabelled, from_file.out);
}

} // namespace orvalix
