#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvalix::studio {

// A request that cannot be served: the HTTP status and the message the page shows.
struct RequestError {
    RequestError(int status_code, std::string text, std::string answer_name = {},
                 std::string beside = {})
        : status(status_code), message(std::move(text)), answer(std::move(answer_name)),
          answer_message(std::move(beside)) {}

    int status = 400;
    std::string message;
    std::string answer;         // the question name of the answer refused, if one is
    std::string answer_message; // what is shown beside that answer's field
};

// One answer line of a design: the question it answers and its text as typed.
struct AnswerText {
    int question = 0;
    std::string text;
};

// The answers of a design in the dialogue's order, each as its line of input.txt.
struct DesignAnswers {
    std::vector<AnswerText> lines; // 18 lines for a bare coil, 24 for a terminated one
    bool bare = false;
};

// The answers object of a request (question names to JSON numbers or strings) as
// answer lines.  Refused: anything but an object, an unknown name, a missing
// answer (the terminals' only for a terminated coil), a value that is neither a
// number nor a string, a string that holds a line end or is longer than a line the
// dialogue reads whole, and a number beyond the range the dialogue stores (1e39).
// A string without a number is an answer that keeps the value, as the dialogue
// reads such a line.  Whether the dialogue accepts each value is not judged here.
std::optional<RequestError> decode_answers(const nlohmann::json& object, DesignAnswers& answers);

// The answers as input.txt: a comment before each part, one answer per line, the
// confirmation last.  orvalix reads it to the same run.
std::string answers_file_text(const DesignAnswers& answers);

// The answer lines alone, then the confirmation: what the dialogue reads.
std::string answer_lines_text(const DesignAnswers& answers);

// The answers object for answer lines ("array-size": "150", ...).
nlohmann::json answers_object(const DesignAnswers& answers);

// A design's name as the API takes it: 1 to 64 of letters, digits, blank, '_',
// '.', '-', starting with a letter or digit, ending in neither a blank nor a dot,
// and not a device name of Windows (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, in
// any case, with or without an extension).  Such a name is one folder directly
// under the studio's folder on every system, never a path that leaves it.
bool valid_design_name(const std::string& name);

} // namespace orvalix::studio
