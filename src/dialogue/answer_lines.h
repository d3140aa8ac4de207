#pragma once

#include "dialogue/parameter_dialogue.h"
#include "dialogue/questions.h" // the question table, which the sweep reads with the lines

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalix {

// Where the answers of an answers file stand, found by running the dialogue on it:
// for each question it asked, the line (counted from 0, comment lines included)
// whose answer it accepted.  A refused answer uses up its line, so the accepted
// answer is the last line read for the question.
struct AnswerLines {
    DialogueOutcome outcome = DialogueOutcome::InputEnded;
    std::map<int, std::size_t> accepted_line; // question number -> line
    bool bare = false;                        // the dialogue took the coil for a bare one
};

AnswerLines locate_answer_lines(const std::string& file_text);

// `file_text` with line `line` (counted from 0) replaced by `answer`; the line
// keeps its line end.
std::string replace_line(const std::string& file_text, std::size_t line, const std::string& answer);

// The length of line `line` without its line end.
std::size_t line_length(const std::string& file_text, std::size_t line);

} // namespace orvalix
