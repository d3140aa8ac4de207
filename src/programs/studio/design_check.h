#pragma once

#include "base/coil_design.h"
#include "programs/studio/design_answers.h"
#include "study/design_reading.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

namespace orvalix::studio {

using Refusal = DialogueRefusal;

// What the dialogue and the confirmation make of a design's answers: one reading.
struct DesignVerdict {
    std::vector<Refusal> refusals;       // the first refused answer, which the page shows
    bool complete = false;               // every question answered and accepted
    CoilDesign design;                   // as the dialogue stored it, when complete
    std::string summary;                 // the design as the confirmation lists it
    std::vector<std::string> warnings;   // the summary's warnings
    std::vector<DesignProblem> problems; // why the design cannot be calculated
    std::vector<std::string> errors;     // the problems' sentences
};

// Reads the answers, one a line with the confirmation after them, as orvalix reads
// an answers file: the dialogue, the feasibility check and the confirmation.
DesignVerdict check_design(const DesignAnswers& answers);

// The answers of a reading as the page edits them: each accepted line's answer.
DesignAnswers reading_answers(const DesignReading& reading);

// What orvalix makes of an input.txt text: the answers it accepted, by question,
// as the dialogue read them; each refused line with its message; notes on the
// file; and the reading itself.
struct InputReading {
    DesignReading reading;
    DesignAnswers answers;
    std::vector<Refusal> refusals;
    std::vector<std::string> notes;
    bool complete = false;
};

InputReading read_input_text(const std::string& text);

// Whether an input.txt text is UTF-16, which orvalix refuses to read.
bool is_utf16_text(const std::string& text);

// The room's section as the grid paints it, in the design's unit: the design laid
// onto the grid (its lengths rounded to cells) and measured back.  The one place
// that calls the grid's scaling.
nlohmann::json design_drawing(const CoilDesign& design, const std::vector<DesignProblem>& problems);

// JSON of problems: [{"what", "message"}], "what" the part as messages name it.
nlohmann::json problems_json(const std::vector<DesignProblem>& problems);

// JSON of refusals: [{"question", "name", "message"}].
nlohmann::json refusals_json(const std::vector<Refusal>& refusals);

} // namespace orvalix::studio
