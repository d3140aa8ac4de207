#pragma once

#include "base/coil_design.h"
#include "dialogue/design_summary.h"
#include "dialogue/parameter_dialogue.h"
#include "field/design_feasibility.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

// One reading of a design, as orvalix reads it: answer lines through the dialogue
// and, once it completes, the feasibility check and the confirmation.  Every
// program that reads answers (orvalix itself, the sweep's variants, the companions'
// design reader, the studio) takes what it needs from the one outcome.

namespace orvalix {

// An answer line the dialogue accepted.
struct AcceptedAnswer {
    int question = 0;
    std::size_t line = 0; // its line in the text read, from 0, comment lines counted
    std::string read;     // the line as the dialogue read it: at most 255 characters
    std::string text;     // the answer it holds: the number as typed, or the trimmed
                          // line when it holds none (the member keeps its value)
};

struct DesignReading {
    DialogueOutcome outcome = DialogueOutcome::InputEnded;
    CoilDesign design;                     // as the dialogue stored it
    std::vector<DialogueRefusal> refusals; // every refused answer, in order
    std::vector<AcceptedAnswer> accepted;  // in the order read; a question's last stands
    int last_answered = 0;                 // the last question answered
    // Once the dialogue completed: why the design cannot be calculated, the
    // summary's warnings and what the confirmation made of it.
    std::vector<DesignProblem> problems;
    std::vector<std::string> warnings;
    std::optional<Confirmation> confirmation; // nothing when not asked

    bool complete() const { return outcome == DialogueOutcome::Completed; }
    bool confirmed() const { return confirmation == Confirmation::Confirmed; }
    // The accepted answer to each question, the last line read for it.
    std::map<int, const AcceptedAnswer*> answers() const;
    // Why the design is not confirmed, one sentence each: the refusals of the
    // answers the design lacks, the problems, or the confirmation's; empty when it
    // is confirmed.
    std::vector<std::string> reasons() const;
};

struct ReadingSettings {
    bool check = true;   // check a complete design's feasibility, list its warnings
    bool confirm = true; // and read the confirmation's line after the last answer
};

// Reads a design from `io` as orvalix's dialogue does, printing what it prints,
// starting from `start` (a restarted dialogue keeps the answers stored before).
DesignReading read_answers(DialogueIo io, const CoilDesign& start = {},
                           const ReadingSettings& settings = {});

// Reads the answers file `text` (its byte-order mark skipped), printing nothing;
// each accepted answer's line is counted in `text`.
DesignReading read_answers_text(const std::string& text, const ReadingSettings& settings = {});

// The answer a line holds, as an answers file writes it again: the number at its
// start as typed; without a number, the line trimmed.
std::string answer_in_line(const std::string& line);

// `answer` as a line of an answers file that the dialogue reads as the same
// answer: one that would begin a comment ('*') gets a blank before it.
std::string answer_line_text(const std::string& answer);

} // namespace orvalix
