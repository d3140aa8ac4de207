#pragma once

#include <optional>
#include <string>
#include <string_view>

// Quantities read from a command line, by one rule for every program: a number
// and its unit, with or without blanks between ("20nF", "20 nF"); blanks around the
// whole are ignored.  The unit's letters may be in any case ("khz", "NF"), except m
// and M: m is milli and M is mega, each only in its own case.  A bare number is
// refused where a unit is needed, and so is a value that is not finite or lies
// outside what a coil can have.  Each reader returns nothing on a refusal and, when
// `why` is given, puts there a line saying why (without the option's name).

namespace orvalix {

// The rule above in a few lines, for the programs' --help.
extern const char* const kQuantityRule;

// A frequency, 1 Hz to 1 GHz, in Hz, kHz or MHz (mHz is milli).  Hertz.
std::optional<double> parse_frequency_hz(std::string_view text, std::string* why = nullptr);

// A capacitance, 1 fF to 1 F, in pF, nF, uF (or µF), mF or F.  Farads.
std::optional<double> parse_capacitance_farads(std::string_view text, std::string* why = nullptr);

// A voltage, 1 V to 1000 MV, in V, kV, MV (or mV, milli).  Volts.
std::optional<double> parse_voltage_volts(std::string_view text, std::string* why = nullptr);

// A number without a unit (a count, or a length in the design's unit) from `lowest`
// to `highest`; a number beyond them is out of range, not "not a number".
std::optional<double> parse_plain_number(std::string_view text, double lowest, double highest,
                                         std::string* why = nullptr);

// A number without a unit that the answers' width (float) can hold, rounded to it
// as the dialogue stores an answer; a larger one is out of range.
std::optional<double> parse_stored_number(std::string_view text, std::string* why = nullptr);

// A wire gauge (AWG) from 0000 to 56: a number, or 00, 000, 0000 (also 2/0, 3/0,
// 4/0) as -1, -2, -3.  More noughts (00000, 5/0) are beyond the thickest gauge.
std::optional<double> parse_wire_gauge(std::string_view text, std::string* why = nullptr);

} // namespace orvalix
