#pragma once

#include <cstdint>
#include <string>

// Numbers and labelled lines as the command-line programs print their figures.

namespace orvalix {

// `value` through a printf format taking one double (and, with `precision` >= 0, a
// "*" precision before it).
std::string printf_string(const char* format, double value, int precision = -1);

// `value` with `digits` significant digits: in fixed notation, or with an exponent
// when it is too large or too small for that to be read at a glance.
std::string significant(double value, int digits);

// A number as the user typed it (at most 7 significant digits, as a float holds).
std::string entered(double value);

// " label:" padded to a fixed column, then the value and a line end.
std::string labelled(const std::string& label, const std::string& value);

// The short name of the unit choice 1 (mm) to 5 (m).
const char* unit_name(std::int32_t unit_choice);

// A wire gauge as builders write it: 00, 000 and 0000 for -1, -2 and -3.
std::string gauge_name(double gauge);

} // namespace orvalix
