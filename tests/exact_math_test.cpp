// The exact maths unit against MPFR, whose sine, cosine and power are correctly
// rounded: every argument the program passes, large random samples, and the stages
// (fast estimates, 384-bit path, constant tables) on their own.

#include "base/coil_design.h"
#include "exact/exact_pow.h"
#include "exact/exact_trig.h"
#include "field/cell_sink.h"
#include "field/electrode_painting.h"
#include "field/grid_layout.h"
#include "field/measuring_circle.h"
#include "solver/capacitance.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace orvalix {

namespace {

// ---------------------------------------------------------------------------
// MPFR references, with the exponent range and subnormals of the IEEE format.

class MpfrNumber {
  public:
    explicit MpfrNumber(mpfr_prec_t precision) { mpfr_init2(value_, precision); }
    ~MpfrNumber() { mpfr_clear(value_); }
    MpfrNumber(const MpfrNumber&) = delete;
    MpfrNumber& operator=(const MpfrNumber&) = delete;
    mpfr_ptr get() { return value_; }

  private:
    mpfr_t value_;
};

// Sets the exponent range of a binary format for as long as it lives.
class IeeeRange {
  public:
    IeeeRange(mpfr_exp_t emin, mpfr_exp_t emax) : emin_(mpfr_get_emin()), emax_(mpfr_get_emax()) {
        mpfr_set_emin(emin);
        mpfr_set_emax(emax);
    }
    ~IeeeRange() {
        mpfr_set_emin(emin_);
        mpfr_set_emax(emax_);
    }
    IeeeRange(const IeeeRange&) = delete;
    IeeeRange& operator=(const IeeeRange&) = delete;

  private:
    mpfr_exp_t emin_;
    mpfr_exp_t emax_;
};

using MpfrFunction = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

float reference_float(MpfrFunction f, float x) {
    const IeeeRange range(-148, 128);
    MpfrNumber a(24);
    MpfrNumber r(24);
    mpfr_set_flt(a.get(), x, MPFR_RNDN);
    const int inexact = f(r.get(), a.get(), MPFR_RNDN);
    mpfr_subnormalize(r.get(), inexact, MPFR_RNDN);
    return mpfr_get_flt(r.get(), MPFR_RNDN);
}

double reference_double(MpfrFunction f, double x) {
    const IeeeRange range(-1073, 1024);
    MpfrNumber a(53);
    MpfrNumber r(53);
    mpfr_set_d(a.get(), x, MPFR_RNDN);
    const int inexact = f(r.get(), a.get(), MPFR_RNDN);
    mpfr_subnormalize(r.get(), inexact, MPFR_RNDN);
    return mpfr_get_d(r.get(), MPFR_RNDN);
}

double reference_pow(double x, double y) {
    const IeeeRange range(-1073, 1024);
    MpfrNumber a(53);
    MpfrNumber b(53);
    MpfrNumber r(53);
    mpfr_set_d(a.get(), x, MPFR_RNDN);
    mpfr_set_d(b.get(), y, MPFR_RNDN);
    const int inexact = mpfr_pow(r.get(), a.get(), b.get(), MPFR_RNDN);
    mpfr_subnormalize(r.get(), inexact, MPFR_RNDN);
    return mpfr_get_d(r.get(), MPFR_RNDN);
}

// Same bits, or both NaN.
bool same(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) ||
           (std::isnan(a) && std::isnan(b));
}

bool same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) ||
           (std::isnan(a) && std::isnan(b));
}

std::string hex(double v) {
    std::ostringstream text;
    text << std::hexfloat << v;
    return text.str();
}

// Counts the arguments where a result differs from its reference and describes the
// first few.
class Mismatches {
  public:
    template <typename T> void check(const char* what, T argument, T result, T expected) {
        ++checked_;
        if (same(result, expected)) {
            return;
        }
        if (++count_ <= 10) {
            ADD_FAILURE() << what << "(" << hex(argument) << ") = " << hex(result)
                          << ", correctly rounded " << hex(expected);
        }
    }
    void check_pow(double x, double y, double result, double expected) {
        ++checked_;
        if (same(result, expected)) {
            return;
        }
        if (++count_ <= 10) {
            ADD_FAILURE() << "pow_double(" << hex(x) << ", " << hex(y) << ") = " << hex(result)
                          << ", correctly rounded " << hex(expected);
        }
    }
    long count() const { return count_; }
    long checked() const { return checked_; }

  private:
    long count_ = 0;
    long checked_ = 0;
};

void check_float_functions(Mismatches& m, float x) {
    m.check("sin_float", x, sin_float(x), reference_float(mpfr_sin, x));
    m.check("cos_float", x, cos_float(x), reference_float(mpfr_cos, x));
}

void check_sin_double(Mismatches& m, double x) {
    m.check("sin_double", x, sin_double(x), reference_double(mpfr_sin, x));
}

// ---------------------------------------------------------------------------
// Random arguments from a fixed seed; the same on every platform.

class Random {
  public:
    std::uint64_t bits() {
        state_ += 0x9E3779B97F4A7C15u; // splitmix64
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi).
    double uniform(double lo, double hi) {
        return lo + (hi - lo) * static_cast<double>(bits() >> 11) * 0x1p-53;
    }
    // Spread evenly over the binary exponents of [lo, hi), lo > 0.
    double log_uniform(double lo, double hi) {
        return std::exp(uniform(std::log(lo), std::log(hi)));
    }
    bool coin() { return (bits() & 1) != 0; }
    double sign() { return coin() ? -1.0 : 1.0; }

  private:
    std::uint64_t state_ = 20240612;
};

// ---------------------------------------------------------------------------
// The arguments the program passes: its loops, stepped the same way.

// The toroid and sphere outline: from -pi/2 in float steps of 0.0785.
std::vector<float> outline_angles() {
    std::vector<float> angles;
    for (float angle = -pi / 2; angle <= pi / 2; angle = static_cast<float>(angle + 0.0785)) {
        angles.push_back(angle);
    }
    return angles;
}

// The measuring half-circle's marks: from -1.57f in float steps of 0.001.
std::vector<float> measuring_mark_angles() {
    std::vector<float> angles;
    for (float s = -1.57f; s <= 1.57; s = static_cast<float>(s + 0.001)) {
        angles.push_back(s);
    }
    return angles;
}

// The capacitance's zones: from -1.5708f in float steps of 0.0001.
std::vector<float> capacitance_angles() {
    std::vector<float> angles;
    for (float ts = -1.5708f; 1.5708 >= ts; ts = static_cast<float>(ts + 0.0001)) {
        angles.push_back(ts);
    }
    return angles;
}

struct ArgumentSet {
    const char* name;
    std::function<std::vector<float>()> angles;
    std::size_t count;
    bool zone_sines; // the double sines at angle +- 5e-05 as well
};

TEST(ExactMathProgramArguments, EveryAngleOfThePaintingAndTheMeasurement) {
    const ArgumentSet sets[] = {
        {"outline", outline_angles, 41, false},
        {"measuring marks", measuring_mark_angles, 3140, false},
        {"capacitance zones", capacitance_angles, 31414, true},
    };
    for (const ArgumentSet& set : sets) {
        SCOPED_TRACE(set.name);
        const std::vector<float> angles = set.angles();
        ASSERT_EQ(angles.size(), set.count);
        Mismatches m;
        for (const float angle : angles) {
            check_float_functions(m, angle);
            if (set.zone_sines) {
                const double a = angle;
                check_sin_double(m, a + 5e-05);
                check_sin_double(m, a - 5e-05);
            }
        }
        EXPECT_EQ(m.count(), 0) << "of " << m.checked();
    }
}

TEST(ExactMathProgramArguments, MarksAreThoseOfTheReplicatedAngles) {
    // The painting's own loop visits the same angles as the replica: one mark per
    // angle, at the cell its correctly rounded cosine and sine give.  The radius is
    // large enough that a sine or cosine one ulp off moves some marks to another cell.
    GridLayout d;
    d.g0 = 1000000;
    d.PriH = 10;
    d.y_zero = measuring_circle_centre(d);
    const double radius = d.g0 - 0.5;
    const double centre = d.y_zero;
    std::vector<std::pair<std::int64_t, std::int64_t>> painted;
    for_each_measuring_mark(d, [&painted](std::int64_t x, std::int64_t y, float) {
        painted.emplace_back(x, y);
        return true;
    });
    std::vector<std::pair<std::int64_t, std::int64_t>> expected;
    for (const float s : measuring_mark_angles()) {
        expected.emplace_back(cell_index(static_cast<double>(cos_float(s)) * radius),
                              cell_index(static_cast<double>(sin_float(s)) * radius + centre));
    }
    ASSERT_EQ(painted.size(), expected.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < painted.size(); ++i) {
        if (painted[i] != expected[i] && ++differing <= 5) {
            ADD_FAILURE() << "mark " << i << " at (" << painted[i].first << ", "
                          << painted[i].second << "), expected (" << expected[i].first << ", "
                          << expected[i].second << ")";
        }
    }
    EXPECT_EQ(differing, 0u);
}

TEST(ExactMathProgramArguments, LoopsEndWhereTheirStepsLeaveThem) {
    const std::vector<float> outline = outline_angles();
    EXPECT_EQ(outline.front(), -pi / 2);
    EXPECT_LT(outline.back(), pi / 2);
    EXPECT_GT(outline.back(), pi / 2 - 0.0785f);
    const std::vector<float> zones = capacitance_angles();
    EXPECT_NEAR(static_cast<double>(zones.front()) + std::numbers::pi / 2, -3.6e-6, 1e-7);
    EXPECT_NEAR(static_cast<double>(zones.back()) - std::numbers::pi / 2, 2.8e-7, 1e-7);
}

// ---------------------------------------------------------------------------
// Random samples.

TEST(ExactMathRandom, FloatSineAndCosine) {
    Random random;
    Mismatches m;
    for (int i = 0; i < 600000; ++i) {
        check_float_functions(
            m, static_cast<float>(random.uniform(-std::numbers::pi, std::numbers::pi)));
    }
    for (int i = 0; i < 100000; ++i) {
        check_float_functions(m, static_cast<float>(random.uniform(-2e6, 2e6)));
    }
    for (int i = 0; i < 100000; ++i) { // any finite float
        float x = 0;
        do {
            x = std::bit_cast<float>(static_cast<std::uint32_t>(random.bits()));
        } while (!std::isfinite(x));
        check_float_functions(m, x);
    }
    for (int k = 1; k < 20000; ++k) { // next to multiples of pi/2, where r is smallest
        const float near = static_cast<float>(k * (std::numbers::pi / 2));
        float x = near;
        for (int step = 0; step < 3; ++step) {
            x = std::nextafter(x, 0.0f);
        }
        for (int step = 0; step < 7; ++step, x = std::nextafter(x, FLT_MAX)) {
            check_float_functions(m, x);
        }
    }
    EXPECT_EQ(m.count(), 0) << "of " << m.checked();
}

TEST(ExactMathRandom, DoubleSine) {
    Random random;
    Mismatches m;
    for (int i = 0; i < 400000; ++i) {
        check_sin_double(m, random.uniform(-std::numbers::pi, std::numbers::pi));
    }
    for (int i = 0; i < 50000; ++i) {
        check_sin_double(m, random.uniform(-2e6, 2e6));
    }
    for (int i = 0; i < 20000; ++i) { // any finite double
        double x = 0;
        do {
            x = std::bit_cast<double>(random.bits());
        } while (!std::isfinite(x));
        check_sin_double(m, x);
    }
    for (int k = 1; k < 5000; ++k) {
        double x = k * (std::numbers::pi / 2);
        for (int step = 0; step < 3; ++step) {
            x = std::nextafter(x, 0.0);
        }
        for (int step = 0; step < 7; ++step, x = std::nextafter(x, DBL_MAX)) {
            check_sin_double(m, x);
        }
    }
    EXPECT_EQ(m.count(), 0) << "of " << m.checked();
}

TEST(ExactMathRandom, SmallArgumentsAroundTheShortcuts) {
    // Below 2^-12 (float) and 2^-26 (double) the results are taken as x and 1.
    Random random;
    Mismatches m;
    for (int i = 0; i < 100000; ++i) {
        check_float_functions(
            m, static_cast<float>(random.sign() * random.log_uniform(0x1p-14, 0x1p-9)));
        check_sin_double(m, random.sign() * random.log_uniform(0x1p-28, 0x1p-23));
    }
    for (const float x : {0x1p-12f, std::nextafter(0x1p-12f, 0.0f), FLT_MIN, FLT_TRUE_MIN}) {
        check_float_functions(m, x);
        check_float_functions(m, -x);
    }
    for (const double x : {0x1p-26, std::nextafter(0x1p-26, 0.0), DBL_MIN, DBL_TRUE_MIN}) {
        check_sin_double(m, x);
        check_sin_double(m, -x);
    }
    EXPECT_EQ(m.count(), 0) << "of " << m.checked();
}

TEST(ExactMath, SpecialArguments) {
    constexpr float kInfF = std::numeric_limits<float>::infinity();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(same(sin_float(-0.0f), -0.0f));
    EXPECT_TRUE(same(sin_float(0.0f), 0.0f));
    EXPECT_EQ(cos_float(-0.0f), 1.0f);
    EXPECT_TRUE(same(sin_double(-0.0), -0.0));
    for (const float x : {kInfF, -kInfF, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_TRUE(std::isnan(sin_float(x))) << x;
        EXPECT_TRUE(std::isnan(cos_float(x))) << x;
    }
    for (const double x : {kInf, -kInf, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_TRUE(std::isnan(sin_double(x))) << x;
    }
    Mismatches m;
    check_float_functions(m, FLT_MAX);
    check_float_functions(m, -FLT_MAX);
    check_sin_double(m, DBL_MAX);
    check_sin_double(m, -DBL_MAX);
    EXPECT_EQ(m.count(), 0);
}

// ---------------------------------------------------------------------------
// The stages on their own.

// |exact - (hi + lo)| <= bound, with the exact value to 300 bits.
bool within_bound(MpfrFunction f, double x, const exact_math_detail::Estimate& e) {
    MpfrNumber a(64);
    MpfrNumber exact(300);
    mpfr_set_d(a.get(), x, MPFR_RNDN);
    f(exact.get(), a.get(), MPFR_RNDN);
    mpfr_sub_d(exact.get(), exact.get(), e.hi, MPFR_RNDN);
    mpfr_sub_d(exact.get(), exact.get(), e.lo, MPFR_RNDN);
    mpfr_abs(exact.get(), exact.get(), MPFR_RNDN);
    return mpfr_cmp_d(exact.get(), e.bound) <= 0;
}

TEST(ExactMathStages, FastEstimatesStayWithinTheirErrorBounds) {
    // A bound that is too tight would let a wrong rounding through only rarely, so
    // the estimates themselves are checked against the bound.
    Random random;
    long outside = 0;
    long checked = 0;
    for (int i = 0; i < 100000; ++i) {
        const double range = i % 4 == 0 ? 1.4e6 : std::numbers::pi; // the fast range
        const float xf = static_cast<float>(random.uniform(-range, range));
        for (const bool cosine : {false, true}) {
            const exact_math_detail::Estimate e = exact_math_detail::float_estimate(xf, cosine);
            ASSERT_TRUE(e.usable) << xf;
            ++checked;
            if (!within_bound(cosine ? mpfr_cos : mpfr_sin, xf, e) && ++outside <= 10) {
                ADD_FAILURE() << (cosine ? "cos " : "sin ") << hex(xf) << ": " << hex(e.hi)
                              << " +- " << hex(e.bound);
            }
        }
        const double x = random.uniform(-range, range);
        const exact_math_detail::Estimate e = exact_math_detail::double_estimate(x);
        ASSERT_TRUE(e.usable) << x;
        ++checked;
        if (!within_bound(mpfr_sin, x, e) && ++outside <= 10) {
            ADD_FAILURE() << "sin " << hex(x) << ": " << hex(e.hi) << " + " << hex(e.lo) << " +- "
                          << hex(e.bound);
        }
    }
    EXPECT_EQ(outside, 0) << "of " << checked;
    EXPECT_FALSE(exact_math_detail::double_estimate(2e6).usable);
    EXPECT_FALSE(exact_math_detail::float_estimate(2e6f, false).usable);
}

TEST(ExactMathStages, AccuratePathIsCorrectlyRounded) {
    // The 384-bit path decides only the rare arguments where the fast estimate
    // cannot; here it decides every one.
    Random random;
    Mismatches m;
    for (int i = 0; i < 20000; ++i) {
        const double magnitude =
            i % 2 == 0 ? random.uniform(0x1p-12, 4.0) : random.log_uniform(0x1p-100, 0x1p1023);
        const double x = random.sign() * magnitude;
        const float xf = static_cast<float>(x);
        if (std::isfinite(xf) && std::fabs(xf) >= 0x1p-100f) {
            m.check("accurate sin float", xf,
                    static_cast<float>(exact_math_detail::accurate_sin_cos(xf, false, 24)),
                    reference_float(mpfr_sin, xf));
            m.check("accurate cos float", xf,
                    static_cast<float>(exact_math_detail::accurate_sin_cos(xf, true, 24)),
                    reference_float(mpfr_cos, xf));
        }
        m.check("accurate sin", x, exact_math_detail::accurate_sin_cos(x, false, 53),
                reference_double(mpfr_sin, x));
        m.check("accurate cos", x, exact_math_detail::accurate_sin_cos(x, true, 53),
                reference_double(mpfr_cos, x));
    }
    EXPECT_EQ(m.count(), 0) << "of " << m.checked();
}

TEST(ExactMathStages, ConstantTablesMatchMpfr) {
    MpfrNumber v(2000);
    MpfrNumber word(2000);
    const auto expect_words = [&](std::span<const std::uint32_t> words, const char* name) {
        for (std::size_t i = 0; i < words.size(); ++i) {
            mpfr_mul_2ui(v.get(), v.get(), 32, MPFR_RNDN);
            const unsigned long expected = mpfr_get_ui(v.get(), MPFR_RNDZ);
            mpfr_sub_ui(v.get(), v.get(), expected, MPFR_RNDN);
            EXPECT_EQ(words[i], expected) << name << " word " << i;
        }
    };
    mpfr_const_pi(word.get(), MPFR_RNDN);
    mpfr_ui_div(v.get(), 2, word.get(), MPFR_RNDN);
    expect_words(exact_math_detail::two_over_pi_words(), "2/pi");
    mpfr_const_pi(v.get(), MPFR_RNDN);
    mpfr_div_ui(v.get(), v.get(), 4, MPFR_RNDN);
    expect_words(exact_math_detail::pi_over_four_words(), "pi/4");

    // Each entry: the nearest double, then the nearest double to the rest.
    const auto expect_pair = [&](MpfrFunction f, std::size_t i, double hi, double lo) {
        mpfr_set_ui(word.get(), static_cast<unsigned long>(i), MPFR_RNDN);
        mpfr_div_ui(word.get(), word.get(), 128, MPFR_RNDN);
        f(v.get(), word.get(), MPFR_RNDN);
        const double expected_hi = mpfr_get_d(v.get(), MPFR_RNDN);
        mpfr_sub_d(v.get(), v.get(), expected_hi, MPFR_RNDN);
        EXPECT_EQ(hi, expected_hi) << "entry " << i;
        EXPECT_EQ(lo, mpfr_get_d(v.get(), MPFR_RNDN)) << "entry " << i;
    };
    ASSERT_GE(exact_math_detail::sin_cos_table_size() / 128.0, std::numbers::pi / 4 + 1.0 / 128);
    for (std::size_t i = 0; i < exact_math_detail::sin_cos_table_size(); ++i) {
        const std::array<double, 4> e = exact_math_detail::sin_cos_table_entry(i);
        expect_pair(mpfr_sin, i, e[0], e[1]);
        expect_pair(mpfr_cos, i, e[2], e[3]);
    }
}

// ---------------------------------------------------------------------------
// Power.

// The bases and exponents of the bare coil's inductance fit, computed as the
// winding unit does from design values the dialogue and the feasibility check
// accept: lengths in cells (winding at least one cell, room at most 2^24 cells),
// any gauge and number of turns.
TEST(ExactMathPow, InductanceFitOverTheDesignRange) {
    Random random;
    Mismatches m;
    const auto check = [&m](double x, double y) {
        m.check_pow(x, y, pow_double(x, y), reference_pow(x, y));
    };
    for (int gauge = 0; gauge <= 10000; ++gauge) { // gauges in hundredths, 0 to 100
        const float sawg = static_cast<float>(gauge / 100.0);
        check(1.122932, sawg - 1.0);
    }
    for (int i = 0; i < 50000; ++i) {
        const auto f = [](double v) { return static_cast<float>(v); };
        const float sec_l = f(std::floor(random.log_uniform(1, 0x1p24)));
        const float sec_d = f(2 * std::floor(random.log_uniform(1, 0x1p24)));
        const float sec_b = i % 10 == 0 ? 0.0f : f(std::floor(random.log_uniform(1, 0x1p24)));
        const float sawg = f(i % 3 == 0 ? random.uniform(0, 7000) : random.uniform(0, 60));
        const float sec_t = f(random.log_uniform(1, 1e7));
        const double wire = 39.37007874 * (0.007348 / pow_double(1.122932, sawg - 1.0));
        const float sec_wd = f(wire);
        const float sr = f(static_cast<double>(sec_wd) / sec_l * sec_t);
        check(1.122932, sawg - 1.0);
        check(0.11462766 * (static_cast<double>(sec_l) / sec_d) + 8.0724, -0.8016);
        check(0.0351536 * (static_cast<double>(sec_b) / sec_l) + 0.0079, 0.2623);
        check(18.9111 * sawg + 338.89, 0.1493);
        check(0.107442 * sec_l + 0.346, 0.0232);
        check(7.1 * sr + 115.768, 0.0241);
    }
    EXPECT_EQ(m.count(), 0) << "of " << m.checked();
}

TEST(ExactMathPow, RandomArguments) {
    Random random;
    Mismatches m;
    for (int i = 0; i < 150000; ++i) {
        // Results from below the subnormals to beyond the largest double.
        const double x = random.log_uniform(0x1p-1020, 0x1p1020);
        const double log2_x = std::log2(x);
        const double y = std::fabs(log2_x) < 1e-3 ? random.uniform(-1e6, 1e6)
                                                  : random.uniform(-1100, 1100) / log2_x;
        m.check_pow(x, y, pow_double(x, y), reference_pow(x, y));
        const double z = random.uniform(0.5, 2.0);
        const double w = random.uniform(-60, 60);
        m.check_pow(z, w, pow_double(z, w), reference_pow(z, w));
        m.check_pow(-z, std::floor(w), pow_double(-z, std::floor(w)),
                    reference_pow(-z, std::floor(w)));
    }
    EXPECT_EQ(m.count(), 0) << "of " << m.checked();
}

TEST(ExactMathPow, IntegerPowersWithExactOrMidpointResults) {
    // Odd integers of few bits raised to small powers: the exact value is often a
    // double or the midpoint between two, which only exact arithmetic rounds right.
    Random random;
    Mismatches m;
    for (int i = 0; i < 50000; ++i) {
        const int bits = 1 + static_cast<int>(random.bits() % 32);
        const double odd = static_cast<double>((random.bits() >> (64 - bits)) | 1);
        const double x = std::ldexp(odd, static_cast<int>(random.bits() % 200) - 100);
        const double y = static_cast<double>(2 + random.bits() % 12);
        m.check_pow(x, y, pow_double(x, y), reference_pow(x, y));
    }
    for (const double x : {134217727.0, 94906267.0, 3.0, 0.75, 1.0 + 0x1p-26}) {
        for (const double y : {2.0, 3.0, 4.0, 64.0, -2.0}) {
            m.check_pow(x, y, pow_double(x, y), reference_pow(x, y));
        }
    }
    EXPECT_EQ(m.count(), 0) << "of " << m.checked();
}

TEST(ExactMathPow, SpecialValues) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double values[] = {0.0,  -0.0, 1.0,   -1.0,   0.5,  -0.5,  2.0,  -2.0,        3.0,
                             -3.0, 0.25, 1e300, -1e300, kInf, -kInf, kNaN, DBL_TRUE_MIN};
    Mismatches m;
    for (const double x : values) {
        for (const double y : values) {
            m.check_pow(x, y, pow_double(x, y), reference_pow(x, y));
        }
    }
    EXPECT_EQ(m.count(), 0) << "of " << m.checked();
}

} // namespace

} // namespace orvalix
