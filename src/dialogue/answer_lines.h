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

// `file_text` with line `line` (counted from 0) replaced by `answer`; the line
// keeps its line end.
std::string replace_line(const std::string& file_text, std::size_t line, const std::string& answer);

// The length of line `line` without its line end.
std::size_t line_length(const std::string& file_text, std::size_t line);

} // namespace orvalix
