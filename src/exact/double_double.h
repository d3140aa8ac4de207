#pragma once

// Double-double arithmetic and exact scaling by powers of two, shared by the
// sine and cosine (exact_trig) and the power (exact_pow).  Everything here relies on
// each double operation being rounded once, to nearest: no extended-precision
// intermediates and no fused multiply-add (the build turns contraction off).

#include <bit>
#include <cfloat>
#include <cstdint>
#include <limits>

namespace orvalix::exact_detail {

static_assert(std::numeric_limits<double>::is_iec559 && std::numeric_limits<float>::is_iec559);
static_assert(FLT_EVAL_METHOD == 0, "double expressions must be evaluated in double");

// Double-double arithmetic: a value is hi + lo with |lo| <= ulp(hi) / 2.

struct DD {
    double hi;
    double lo;
};

inline DD neg(DD a) {
    return {-a.hi, -a.lo};
}

// s + e == a + b exactly.
inline DD two_sum(double a, double b) {
    const double s = a + b;
    const double b_part = s - a;
    const double e = (a - (s - b_part)) + (b - b_part);
    return {s, e};
}

// s + e == a + b exactly, for |a| >= |b| or a == 0.
inline DD fast_two_sum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// Veltkamp's split: hi holds the upper 26 bits of a, hi + lo == a.
inline DD split(double a) {
    constexpr double kSplitter = 134217729.0; // 2^27 + 1
    const double c = kSplitter * a;
    const double hi = c - (c - a);
    return {hi, a - hi};
}

// Dekker's product: p + e == a * b exactly (for |a|, |b| below 2^995).
inline DD two_prod(double a, double b) {
    const double p = a * b;
    const DD as = split(a);
    const DD bs = split(b);
    const double e = ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo;
    return {p, e};
}

// Relative error below 3 * 2^-106.
inline DD add(DD a, DD b) {
    DD s = two_sum(a.hi, b.hi);
    const DD t = two_sum(a.lo, b.lo);
    s = fast_two_sum(s.hi, s.lo + t.hi);
    return fast_two_sum(s.hi, s.lo + t.lo);
}

inline DD add(DD a, double b) {
    const DD s = two_sum(a.hi, b);
    return fast_two_sum(s.hi, s.lo + a.lo);
}

// For operands that do not nearly cancel: relative error below 2^-105 (|a| + |b|) /
// |a + b|.
inline DD add_sloppy(DD a, DD b) {
    const DD s = two_sum(a.hi, b.hi);
    return fast_two_sum(s.hi, s.lo + (a.lo + b.lo));
}

// Relative error below 7 * 2^-106.
inline DD mul(DD a, DD b) {
    const DD p = two_prod(a.hi, b.hi);
    return fast_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

inline DD mul(DD a, double b) {
    const DD p = two_prod(a.hi, b);
    return fast_two_sum(p.hi, p.lo + a.lo * b);
}

inline DD div(DD a, double b) {
    const double q1 = a.hi / b;
    const DD p = two_prod(q1, b);
    const double q2 = (((a.hi - p.hi) - p.lo) + a.lo) / b;
    return fast_two_sum(q1, q2);
}

inline DD div(DD a, DD b) {
    const double q1 = a.hi / b.hi;
    const DD r1 = add(a, neg(mul(b, q1)));
    const double q2 = r1.hi / b.hi;
    const DD r2 = add(r1, neg(mul(b, q2)));
    const double q3 = r2.hi / b.hi;
    return add(fast_two_sum(q1, q2), q3);
}

// 2^e for -1022 <= e <= 1023.
inline double power_of_two(int e) {
    return std::bit_cast<double>(static_cast<std::uint64_t>(e + 1023) << 52);
}

// v * 2^e, exact unless the result leaves the normal range.
inline double scale_by_power_of_two(double v, int e) {
    while (e > 1000) {
        v *= power_of_two(1000);
        e -= 1000;
    }
    while (e < -1000) {
        v *= power_of_two(-1000);
        e += 1000;
    }
    return v * power_of_two(e);
}

// Nearest integer (ties to even) of |v| < 2^51, without the C library.
inline double round_to_integer(double v) {
    constexpr double kShift = 0x1.8p52;
    return (v + kShift) - kShift;
}

} // namespace orvalix::exact_detail
