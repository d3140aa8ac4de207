#pragma once

#include <cstdint>

namespace orvalix {

// The answers of the dialogue, in the user's unit and in the widths the dialogue
// stores them: written only by the dialogue, read by everything after it.  The
// grid scale and every length in cells are in the layout made from these answers
// (field/grid_layout.h).  Printed results depend on the rounding to these widths,
// so do not widen or narrow them.
struct CoilDesign {
    // Answers of the dialogue, in the order they are asked.
    float Acc = 0;          // array size: the room gets about Acc * Acc cells
    std::int32_t MultD = 0; // unit choice 1..5 (mm, cm, inches, feet, metres)
    double Mult = 0;        // inches per user unit
    float Bare = 0;         // 1 = bare secondary, 0 = terminated
    float Ceil = 0;         // ceiling height above the floor
    float Wall = 0;         // distance from the axis to the wall
    float PriH = 0;         // height of the primary's inner turn
    float PriD0 = 0;        // inner diameter of the primary
    float PriD = 0;         // outer diameter of the primary
    float PriH1 = 0;        // height of the primary's outer turn
    float StriH = 0;        // strike rail height, 0 = none
    float StriD = 0;        // strike rail diameter, 0 = none
    float SecB = 0;         // height of the secondary's first winding
    float SecD = 0;         // secondary diameter
    float SecL = 0;         // secondary winding length
    float SecT = 0;         // secondary turns
    float Sawg = 0;         // secondary wire gauge (AWG)
    float SecInd = 0;       // secondary inductance in henries
    float TermH = 0;        // centre height of the first terminal
    float TermR = 0;        // cord (or sphere) radius of the first terminal
    float TermD = 0;        // centre-to-centre diameter of the first toroid, 0 = sphere
    float TermH2 = 0;       // centre height of the second terminal
    float TermR2 = 0;       // cord (or sphere) radius of the second terminal
    float TermD2 = 0;       // centre-to-centre diameter of the second toroid, 0 = sphere
    float TermV = 0;        // top voltage in volts
};

// A bare secondary (no terminals).  The dialogue stores an accepted answer as 1
// (bare) or 0 (terminated); any other value is an answer it refused.
inline bool is_bare(const CoilDesign& design) {
    return design.Bare == 1;
}

// The one value of pi used by every calculation: the 32-bit float nearest to pi.
inline constexpr float pi = 3.1415927f;

} // namespace orvalix
