#pragma once

#include "base/coil_design.h"
#include "programs/studio/design_answers.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

namespace orvalix::studio {

// An answer the dialogue refused, with the message it printed for it.
struct Refusal {
    int question = 0;
    std::string message;
};

// What the dialogue and the confirmation make of a design's answers.
struct DesignVerdict {
    std::vector<Refusal> refusals;     // the first refused answer; the rest is not asked
    bool complete = false;             // every question answered and accepted
    CoilDesign design;                 // as the dialogue stored it, when complete
    std::string summary;               // the design as the confirmation lists it
    std::vector<std::string> warnings; // the summary's warnings
    std::vector<std::string> errors;   // why the design cannot be calculated
};

// Runs the answers through the dialogue (ask_design) and, once it completes,
// through the confirmation with the calculation's feasibility check.
DesignVerdict check_design(const DesignAnswers& answers);

// What orvalix makes of an input.txt text: the answers it accepted, by question,
// as typed; each refused line with its message; notes on the file.
struct InputReading {
    DesignAnswers answers;
    std::vector<Refusal> refusals;
    std::vector<std::string> notes;
    bool complete = false;
};

InputReading read_input_text(const std::string& text);

// The room's section as the grid paints it, in the design's unit: the design laid
// onto the grid (its lengths rounded to cells) and measured back.  The one place
// that calls the grid's scaling.
nlohmann::json design_drawing(const CoilDesign& design, const std::vector<std::string>& errors);

// JSON of refusals: [{"question", "name", "message"}].
nlohmann::json refusals_json(const std::vector<Refusal>& refusals);

} // namespace orvalix::studio
