#pragma once

namespace orvalix {

// The power computed with nothing but IEEE-754 double additions, multiplications
// and divisions and integer arithmetic, so that every compiler and C library gives
// the same bits: the C libraries' own pow differs between platforms and does not
// round every result correctly.
//
// x raised to the power y, with the special values of C's pow (pow(x, 0) is 1,
// pow(1, y) is 1, a negative x needs an integer y, zeros and infinities as C has
// them).  Before its final rounding the result is within 2^-92 relative of the
// exact value, so it is the correctly rounded value unless the exact value lies
// that close to the midpoint between two doubles.  Exact midpoints exist, as in
// pow(t * t, 1.5) for an odd 18-bit t; an integer power up to 64 whose exact value
// has at most 64 significant bits is computed exactly and so rounded correctly.
double pow_double(double x, double y);

} // namespace orvalix
