#include "exact/exact_pow.h"

#include "exact/double_double.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

namespace orvalix {

namespace {

using namespace exact_detail;

// ---------------------------------------------------------------------------
// Power: exp(y * log x) in double-double.

// ln 2 in three parts of 42, 42 and 53 bits: k * part is exact for |k| < 2^11.
constexpr double kLn2Part1 = 0x1.62e42fefa38p-1;
constexpr double kLn2Part2 = 0x1.ef35793c768p-45;
constexpr double kLn2Part3 = -0x1.9ff0342542fc3p-90;
constexpr double kInvLn2 = 0x1.71547652b82fep+0;
constexpr double kSqrt2 = 0x1.6a09e667f3bcdp+0;

// log x for a positive finite x, relative error below 2^-100.
DD log_dd(double x) {
    int exponent = 0;
    if (x < DBL_MIN) {
        x *= 0x1p54;
        exponent = -54;
    }
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    exponent += static_cast<int>(bits >> 52) - 1023;
    double m = std::bit_cast<double>((bits & ((std::uint64_t{1} << 52) - 1)) |
                                     (std::uint64_t{1023} << 52));
    if (m > kSqrt2) {
        m *= 0.5;
        ++exponent;
    }
    // log m = 2 atanh(u) = 2 (u + u^3/3 + u^5/5 + ...), u = (m - 1) / (m + 1), |u| < 0.172.
    const DD u = div(DD{m - 1.0, 0.0}, two_sum(m, 1.0));
    const DD u2 = mul(u, u);
    constexpr int kTerms = 23; // u^46 / 47 < 2^-117
    DD acc = div(DD{1.0, 0.0}, 2.0 * kTerms + 1.0);
    for (int n = kTerms; n-- > 0;) {
        acc = add(mul(acc, u2), div(DD{1.0, 0.0}, 2.0 * n + 1.0));
    }
    const DD product = mul(u, acc);
    const DD log_m = {2 * product.hi, 2 * product.lo};
    if (exponent == 0) {
        return log_m;
    }
    const double e = exponent;
    const DD log_scale = add(two_sum(e * kLn2Part1, e * kLn2Part2), e * kLn2Part3);
    return add(log_scale, log_m);
}

// (hi + lo) * 2^e rounded to a multiple of 2^-1074, for 0.5 <= hi < 2 and
// (hi + lo) * 2^e below 2^-1022.
double round_subnormal(double hi, double lo, int e) {
    const double units = scale_by_power_of_two(hi, e + 1074); // exact, below 2^52
    const double units_lo = scale_by_power_of_two(lo, e + 1074);
    double n = std::floor(units);
    const double fraction = units - n; // exact
    if (fraction >= 0.25) {
        const double above_half = (fraction - 0.5) + units_lo; // fraction - 0.5 is exact
        const bool odd = n != 2 * std::floor(n / 2);
        if (above_half > 0 || (above_half == 0 && odd)) {
            n += 1;
        }
    }
    return scale_by_power_of_two(n, -1074);
}

// exp w for |w| <= 746, rounded to double.
double exp_dd(DD w) {
    const double k = round_to_integer(w.hi * kInvLn2);
    DD s = two_sum(w.hi, -(k * kLn2Part1));
    s = add(s, w.lo);
    s = add(s, -(k * kLn2Part2));
    s = add(s, -(k * kLn2Part3));
    // |s| <= 0.35: s^25 / 25! < 2^-121.
    DD acc = {1.0, 0.0};
    for (int n = 24; n >= 1; --n) {
        acc = add(div(mul(acc, s), static_cast<double>(n)), 1.0);
    }
    const int e = static_cast<int>(k);
    if (e <= -1022 && scale_by_power_of_two(acc.hi, e + 1074) < 0x1p52) {
        return round_subnormal(acc.hi, acc.lo, e);
    }
    return scale_by_power_of_two(acc.hi, e);
}

// x^n exactly rounded, for a positive x and 2 <= n <= 64, when the exact value has at
// most 64 significant bits and is a normal double; false otherwise.
bool exact_integer_power(double x, int n, double& result) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    const int biased = static_cast<int>(bits >> 52);
    std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
    int exponent = -1074;
    if (biased != 0) {
        m |= std::uint64_t{1} << 52;
        exponent = biased - 1075;
    }
    const int zeros = std::countr_zero(m);
    m >>= zeros;
    exponent += zeros;
    std::uint64_t p = 1;
    for (int i = 0; i < n; ++i) {
        if (p > std::numeric_limits<std::uint64_t>::max() / m) {
            return false;
        }
        p *= m;
    }
    // x^n = p * 2^(exponent * n); round p to 53 bits.
    int shift = 0;
    const int width = static_cast<int>(std::bit_width(p));
    if (width > 53) {
        shift = width - 53;
        const std::uint64_t rest = p & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        p >>= shift;
        if (rest > half || (rest == half && (p & 1) != 0)) {
            ++p;
        }
    }
    const int scale = shift + exponent * n;
    const int top = static_cast<int>(std::bit_width(p)) - 1 + scale;
    if (top < -1022 || top > 1023) {
        return false;
    }
    result = scale_by_power_of_two(static_cast<double>(p), scale);
    return true;
}

// x^y for a positive finite x other than 1 and a finite y other than 0.
double pow_positive(double x, double y) {
    if (y == 1) {
        return x;
    }
    double exact = 0;
    if (y >= 2 && y <= 64 && std::floor(y) == y &&
        exact_integer_power(x, static_cast<int>(y), exact)) {
        return exact;
    }
    const DD log_x = log_dd(x);
    const double w = y * log_x.hi;
    if (w > 710) {
        return std::numeric_limits<double>::infinity();
    }
    if (w < -746) {
        return 0.0;
    }
    return exp_dd(mul(log_x, y));
}

} // namespace

double pow_double(double x, double y) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    if (y == 0 || x == 1) {
        return 1.0;
    }
    if (std::isnan(x) || std::isnan(y)) {
        return x + y;
    }
    const double ax = std::fabs(x);
    if (std::isinf(y)) {
        if (ax == 1) {
            return 1.0;
        }
        return (ax < 1) == (y < 0) ? kInfinity : 0.0;
    }
    const bool y_integer = std::floor(y) == y;
    const bool y_odd = y_integer && std::fabs(y) < 0x1p53 && std::floor(y / 2) * 2 != y;
    if (x == 0) {
        if (y < 0) {
            return y_odd ? std::copysign(kInfinity, x) : kInfinity;
        }
        return y_odd ? x : 0.0;
    }
    if (std::isinf(x)) {
        const double magnitude = y < 0 ? 0.0 : kInfinity;
        return x < 0 && y_odd ? -magnitude : magnitude;
    }
    if (x < 0) {
        if (!y_integer) {
            return std::numeric_limits<double>::quiet_NaN();
        }
        const double magnitude = pow_positive(ax, y);
        return y_odd ? -magnitude : magnitude;
    }
    return pow_positive(x, y);
}

} // namespace orvalix
