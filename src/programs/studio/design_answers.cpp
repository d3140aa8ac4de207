#include "programs/studio/design_answers.h"

#include "dialogue/answer_lines.h"
#include "dialogue/answer_reader.h"
#include "study/design_reading.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <set>

namespace orvalix::studio {

namespace {

using nlohmann::json;

constexpr int kFirstTerminalQuestion = 18;
constexpr int kLastTerminalQuestion = 23;
// A line the dialogue reads whole: shorter than its 255-character pieces.
constexpr std::size_t kLongestAnswer = AnswerBuffer::kCapacity - 2;

bool terminal_question(int number) {
    return number >= kFirstTerminalQuestion && number <= kLastTerminalQuestion;
}

// The number at the start of `text` as the dialogue reads it, if any.
std::optional<float> dialogue_reading(const std::string& text) {
    AnswerBuffer buffer;
    const std::size_t length = std::min(text.size(), std::size_t{AnswerBuffer::kCapacity - 2});
    std::memcpy(buffer.text, text.data(), length);
    buffer.text[length] = '\n';
    buffer.text[length + 1] = '\0';
    return parse_float_answer(buffer);
}

// The text of one answer, or why it is refused.
std::optional<RequestError> answer_text(const char* name, const json& value, std::string& text) {
    const std::string what = std::string("The answer \"") + name + "\"";
    const auto refused = [&](const std::string& message, const std::string& beside) {
        return RequestError{400, what + message, name, beside};
    };
    if (value.is_number()) {
        text = value.dump();
    } else if (value.is_string()) {
        text = value.get<std::string>();
    } else {
        return refused(" must be a number.", "Must be a number.");
    }
    if (text.size() > kLongestAnswer) {
        return refused(" is too long.", "Too long.");
    }
    if (text.find_first_of("\r\n") != std::string::npos) {
        return refused(" must be one line.", "Must be one line.");
    }
    // A line without a number is an answer that keeps the value before it, as the
    // dialogue reads it.
    const std::optional<float> reading = dialogue_reading(text);
    if (reading && !std::isfinite(*reading)) {
        return refused(" is beyond the range of numbers the calculation holds: " + text + ".",
                       "Beyond the range of numbers the calculation holds.");
    }
    return std::nullopt;
}

const char* comment_before(int question) {
    switch (question) {
    case 1:
        return "* Array size (100 to 100000)";
    case 2:
        return "* Units: 1 = mm, 2 = cm, 3 = inches, 4 = feet, 5 = meters";
    case 3:
        return "* 1 = bare secondary, 2 = terminated";
    case 4:
        return "* Room: ceiling height, distance from the axis to the walls";
    case 6:
        return "* Primary: inner turn's height, inner diameter, outer diameter, outer turn's "
               "height";
    case 10:
        return "* Strike rail: height and diameter (0 and 0 if none)";
    case 12:
        return "* Secondary: base height, diameter, winding length, turns, wire gauge (AWG)";
    case 17:
        return "* Secondary inductance in millihenries";
    case 18:
        return "* First terminal: centre height, cord diameter, toroid diameter (0 = sphere)";
    case 21:
        return "* Second terminal: centre height, cord diameter, toroid diameter (0 = sphere)";
    case 24:
        return "* Top voltage (1 for the default)";
    default:
        return nullptr;
    }
}

} // namespace

std::optional<RequestError> decode_answers(const json& object, DesignAnswers& answers) {
    if (!object.is_object()) {
        return RequestError{400, "\"answers\" must be an object of answers by question name."};
    }
    std::set<std::string> known;
    for (const QuestionName& question : question_names()) {
        known.insert(question.name);
    }
    for (const auto& item : object.items()) {
        if (known.count(item.key()) == 0) {
            return RequestError{400, "Unknown answer \"" + item.key() + "\"."};
        }
    }
    DesignAnswers decoded;
    const auto kind = object.find("coil-kind");
    if (kind != object.end()) {
        std::string text;
        if (auto error = answer_text("coil-kind", *kind, text)) {
            return error;
        }
        const std::optional<float> kind_answer = dialogue_reading(text);
        decoded.bare = kind_answer && *kind_answer == 1;
    }
    for (const QuestionName& question : question_names()) {
        if (decoded.bare && terminal_question(question.number)) {
            continue;
        }
        const auto value = object.find(question.name);
        if (value == object.end()) {
            return RequestError{400, std::string("The answer \"") + question.name +
                                         "\" (question " + std::to_string(question.number) +
                                         ") is missing."};
        }
        AnswerText line{question.number, {}};
        if (auto error = answer_text(question.name, *value, line.text)) {
            return error;
        }
        decoded.lines.push_back(std::move(line));
    }
    if (kind == object.end()) {
        return RequestError{400, "The answer \"coil-kind\" (question 3) is missing."};
    }
    answers = std::move(decoded);
    return std::nullopt;
}

std::string answer_lines_text(const DesignAnswers& answers) {
    std::string text;
    for (const AnswerText& line : answers.lines) {
        text += answer_line_text(line.text) + "\n";
    }
    return text + "1\n";
}

std::string answers_file_text(const DesignAnswers& answers) {
    std::string text = answers.bare ? "* A bare secondary.\n" : "* A terminated secondary.\n";
    text += "* One answer per line in the order of the questions; lines that begin with \"*\"\n"
            "* are comments.\n";
    for (const AnswerText& line : answers.lines) {
        if (const char* comment = comment_before(line.question)) {
            text += std::string(comment) + "\n";
        }
        text += answer_line_text(line.text) + "\n";
    }
    return text + "* Confirmation: 1 = correct\n1\n";
}

json answers_object(const DesignAnswers& answers) {
    json object = json::object();
    for (const AnswerText& line : answers.lines) {
        for (const QuestionName& question : question_names()) {
            if (question.number == line.question) {
                object[question.name] = line.text;
            }
        }
    }
    return object;
}

bool valid_design_name(const std::string& name) {
    if (name.empty() || name.size() > 64 || name == "." || name == "..") {
        return false;
    }
    const auto alnum = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    if (!alnum(name[0])) {
        return false;
    }
    for (const char c : name) {
        if (!alnum(c) && c != ' ' && c != '_' && c != '.' && c != '-') {
            return false;
        }
    }
    // Windows drops a trailing blank or dot from a folder's name.
    if (name.back() == ' ' || name.back() == '.') {
        return false;
    }
    // Nor may a folder be named after a device of Windows, with an extension or
    // without, in any case: refused everywhere, so that a folder of designs moves
    // between systems.
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') {
        stem.pop_back();
    }
    for (char& c : stem) {
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") {
        return false;
    }
    return !(stem.size() == 4 &&
             (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '1' &&
             stem[3] <= '9');
}

} // namespace orvalix::studio
