#pragma once

#include "programs/command_line.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// orvalix-inductance's command line: its options, and the winding they give.
namespace orvalix::inductance {

inline constexpr const char* kProgram = "orvalix-inductance";

// The text of --help.
std::string usage_text();

// The winding as entered, lengths in the user's unit.
struct WindingAnswers {
    std::int32_t unit_choice = 0;
    double diameter = 0;
    double length = 0;
    double turns = 0;
    double gauge = 0;
    std::optional<double> inductance_mH;
    int rejected_answers = 0; // answers the dialogue refused and asked again
    std::string source;       // where the design came from, for the messages
};

// What names a value in a message: the option, or the file and its question.
struct ValueNames {
    std::string units;
    std::string diameter;
    std::string length;
    std::string turns;
    std::string gauge;
    std::string inductance;
};

// Why the command cannot give figures: its exit status and one line.
using Failure = CommandFailure;

// "orvalix-inductance: <what> (see --help)", exit status 2.
Failure usage_error(const std::string& what);
// "orvalix-inductance: <name>: <problem>", exit status 1.
Failure bad_value(const std::string& name, const std::string& problem);

using ParsedOptions = LongOptions;

// Reads "--name value", "--name=value" and --help (-h); nothing when they are usable.
std::optional<Failure> parse_options(const std::vector<std::string>& arguments,
                                     ParsedOptions& options);

// True when any option of the winding (--units, --diameter, --length, --turns,
// --awg) is given.
bool names_winding(const ParsedOptions& options);

// The winding from the options, which must give all of it.
std::optional<Failure> winding_from_options(const ParsedOptions& options, WindingAnswers& w,
                                            ValueNames& names);

} // namespace orvalix::inductance
