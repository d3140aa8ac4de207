#pragma once

#include "base/coil_design.h"
#include "magnetics/spiral_primary.h"

#include <optional>
#include <string>
#include <vector>

// The figures of a spiral primary matched to its secondary: the primary's
// inductance turn by turn, the tap for the tank capacitor, and the coupling with the
// secondary there.

namespace orvalix {

// The most turns a primary may have: the time of its figures grows as their
// square, 1000 of them taking a few seconds.
inline constexpr double kMostPrimaryTurns = 1000;
// A conductor thicker than this, in any unit, is no number anyone meant.
inline constexpr double kLargestConductor = 1e6;

// What the primary's figures are worked out from.
struct PrimaryCase {
    CoilDesign design;           // as the dialogue stored it; lengths in the user's unit
    std::string source;          // the answers file as named, for the messages
    int rejected_answers = 0;    // answers the dialogue refused and read again
    double conductor = 0;        // the conductor's diameter, the design's unit
    double turns = 0;            // the primary's turns
    double tank_capacitance = 0; // farads
    std::string tank_capacitance_text;
    double frequency = 0;              // the secondary's frequency, Hz
    std::string frequency_source;      // "output.txt, pass 20000" or "--frequency"
    bool frequency_from_run = false;   // calculated by orvalix with the entered inductance
    std::optional<double> last_change; // the last pass's change (percent) when not converged
};

struct PrimaryTurnRow {
    double turns;      // from the inner end
    double radius;     // of the conductor's centre there, the design's unit
    double height;     // the design's unit
    double inductance; // H, from the inner end to here
    double frequency;  // Hz, with the tank capacitor
};

enum class TapPlace { Found, InsideFirstTurn, BeyondLastTurn };

struct PrimaryFigures {
    SpiralPrimary primary; // metres
    int filaments_per_turn = 0;
    double full_inductance = 0; // H, all turns
    std::vector<PrimaryTurnRow> table;
    double tuned_inductance = 0; // H that the tank capacitor tunes to the frequency
    TapPlace place = TapPlace::Found;
    PrimaryTurnRow tap{};              // at the tap (when found)
    double mutual = 0;                 // H, tap to secondary
    double secondary_inductance = 0;   // H, from the winding
    bool secondary_round_wire = true;  // false: the turns do not fit, a current sheet
    double coupling = 0;               // k at the tap
    double whole_capacitance = 0;      // F that tunes all turns
    double first_turn_capacitance = 0; // F that tunes the first turn
    double pitch = 0;                  // between turns, the design's unit
    bool turns_overlap = false;        // the pitch is less than the conductor
    bool crosses_secondary = false;    // the conductor meets the secondary's winding

    // When the frequency came from a run with an entered inductance (question 17)
    // other than the winding's own: the frequency with the winding's inductance (for
    // the same capacitance, f goes as 1 / sqrt(L)) and the tap there.
    bool inductance_differs = false;
    double entered_inductance = 0; // H, as entered
    double winding_frequency = 0;  // Hz
    TapPlace winding_place = TapPlace::Found;
    double winding_tap = 0; // turns from the inner end, when found
};

// Why no primary can be worked out from the design's primary (questions 6 to 9)
// wound with a conductor `conductor` across (the design's unit).
struct PrimaryProblem {
    std::string questions; // "questions 7 and 8 (primary diameters)"
    std::string reason;    // "the design has no primary (both diameters are 0)"
};

// The first of: no primary (both diameters 0), a turn no wider than the conductor,
// and turns that all lie on one circle (the inner and outer turns the same, so the
// pitch is zero and every turn coincides with the next, whose mutual inductance
// has no finite value).  Nothing when the primary can be worked out.
std::optional<PrimaryProblem> find_primary_problem(const CoilDesign& design, double conductor);

// Why the figures cannot be worked out for the design of `source` (an answers
// file, for the messages; empty: none named) wound with a conductor `conductor`
// across: the primary's problem, then the secondary winding's (winding_problem),
// as "SOURCE, question(s) ...: reason"; nothing when they can.
std::optional<std::string> primary_case_problem(const CoilDesign& design, double conductor,
                                                const std::string& source);

// The figures of a primary for which find_primary_problem finds nothing.
PrimaryFigures calculate_primary(const PrimaryCase& c);

// The warnings on a primary's figures, each a sentence after "Warning: ": turns
// that overlap, a conductor that meets the secondary's winding.
std::vector<std::string> primary_warnings(const PrimaryCase& c, const PrimaryFigures& f);

} // namespace orvalix
