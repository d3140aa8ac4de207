#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace orvalix {

// Sine and cosine computed with nothing but IEEE-754 double additions,
// multiplications and divisions and integer arithmetic, so that every compiler and
// C library gives the same bits.  The C libraries' own sin and cos differ
// between platforms and do not round every result correctly.
//
// sin_float, cos_float and sin_double are correctly rounded (to nearest, ties to
// even) for every finite argument; an infinite or NaN argument gives NaN.  A fast
// evaluation is accepted only when its proven error bound decides the rounding;
// otherwise, and for every argument above 1.5e6 in size, a 384-bit fixed-point
// evaluation (absolute error below 2^-370, about 10 microseconds) decides it.

// sin(x) of a 32-bit argument, rounded to a 32-bit float.
float sin_float(float x);

// cos(x) of a 32-bit argument, rounded to a 32-bit float.
float cos_float(float x);

// sin(x) of a 64-bit argument, rounded to a 64-bit double.
double sin_double(double x);

// The stages of the computation, exposed for tests.
namespace exact_math_detail {

// A fast estimate of sin or cos and a bound on its absolute error.  usable is
// false when the argument lies outside the range the fast evaluation covers.
struct Estimate {
    double hi = 0;
    double lo = 0; // 0 for the double-arithmetic estimate of the 32-bit functions
    double bound = 0;
    bool usable = false;
};

// The double-arithmetic estimate behind sin_float and cos_float.
Estimate float_estimate(float x, bool cosine);

// The double-double estimate behind sin_double.
Estimate double_estimate(double x);

// sin(x) or cos(x) evaluated with 384-bit fixed-point arithmetic and rounded to
// `bits` significant bits (24 or 53); x finite and |x| >= 2^-100.
double accurate_sin_cos(double x, bool cosine, int bits);

// The bits of 2/pi after the binary point and of pi/4, 32 to a word, most
// significant first.
std::span<const std::uint32_t> two_over_pi_words();
std::span<const std::uint32_t> pi_over_four_words();

// The table of sin(i/128) and cos(i/128): for each i the high and low parts of the
// sine, then of the cosine.
std::size_t sin_cos_table_size();
std::array<double, 4> sin_cos_table_entry(std::size_t i);

} // namespace exact_math_detail

} // namespace orvalix
