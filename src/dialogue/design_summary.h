#pragma once

#include "dialogue/parameter_dialogue.h"

#include <string>
#include <vector>

namespace orvalix {

struct CoilDesign;

enum class Confirmation {
    Confirmed,  // the answer held a number other than 0
    Refused,    // the answer was 0 or held no number
    Unfit,      // the design cannot be calculated; the reasons have been printed
    InputEnded, // the answers ran out before the confirmation
};

// The warnings read from the answers alone, about doubtful proportions and misplaced
// terminals, each a sentence, in the order the summary prints them after
// " WARNING! - ".  The summary prints these first, then those of the wire and of
// the grid, which its caller works out.
std::vector<std::string> design_warnings(const CoilDesign& design);

// Shows the design as entered with each of `warnings`, refuses a design that cannot
// be laid onto the grid (printing each of `problems`, one sentence per reason), and
// otherwise asks whether the design is correct.
Confirmation confirm_design(const CoilDesign& design, const std::vector<std::string>& warnings,
                            const std::vector<std::string>& problems, DialogueIo io);

} // namespace orvalix
