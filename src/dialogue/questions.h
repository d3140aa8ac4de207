#pragma once

#include <optional>
#include <string_view>
#include <vector>

// The dialogue's questions in one table: their numbers, the names programs give
// them on their command lines, what they mean, and the bounds of their answers.

namespace orvalix {

// The answers a question accepts: from `lowest` (itself excluded when
// `above_lowest`) to `highest`.  Some questions test more than these (the walls
// against the ceiling); the dialogue holds those tests.
struct AnswerBounds {
    double lowest;
    bool above_lowest;
    double highest;

    bool holds(double answer) const {
        return (above_lowest ? answer > lowest : answer >= lowest) && answer <= highest;
    }
};

struct QuestionName {
    int number;          // 1 to 24, in the order the dialogue asks
    const char* name;    // "terminal-height"
    const char* meaning; // "height of the first terminal's centre"
    bool length;         // a length in the design's unit
    AnswerBounds bounds; // of the answer as entered
};

// Every question, in the dialogue's order.
const std::vector<QuestionName>& question_names();

// The question named by `text`: its name or its number.
std::optional<QuestionName> find_question(std::string_view text);

// The question numbered `number` (1 to 24).
const QuestionName& question(int number);

} // namespace orvalix
