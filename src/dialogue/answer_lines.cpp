#include "dialogue/answer_lines.h"

#include "base/coil_design.h"

#include <istream>
#include <sstream>
#include <streambuf>
#include <utility>

namespace orvalix {

namespace {

// Hands the file to the dialogue one character at a time and keeps the line the
// dialogue began to read last.
class TrackingInput : public std::streambuf {
  public:
    explicit TrackingInput(const std::string& text) : text_(text) {
        if (text_.rfind("\xEF\xBB\xBF", 0) == 0) {
            position_ = 3; // the byte-order mark, which the answers file's reader skips
        }
    }

    // The line that the last character read belongs to.
    std::size_t current_line() const { return started_line_; }

  protected:
    int_type underflow() override {
        if (position_ >= text_.size()) {
            return traits_type::eof();
        }
        return traits_type::to_int_type(text_[position_]);
    }
    int_type uflow() override {
        if (position_ >= text_.size()) {
            return traits_type::eof();
        }
        if (at_line_start_) {
            started_line_ = line_;
            at_line_start_ = false;
        }
        const char ch = text_[position_++];
        if (ch == '\n') {
            ++line_;
            at_line_start_ = true;
        }
        return traits_type::to_int_type(ch);
    }

  private:
    const std::string& text_;
    std::size_t position_ = 0;
    std::size_t line_ = 0;
    std::size_t started_line_ = 0;
    bool at_line_start_ = true;
};

std::size_t line_begin(const std::string& text, std::size_t line) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < line && at != std::string::npos; ++i) {
        at = text.find('\n', at);
        if (at != std::string::npos) {
            ++at;
        }
    }
    return at == std::string::npos ? text.size() : at;
}

} // namespace

const std::vector<QuestionName>& question_names() {
    static const std::vector<QuestionName> kNames = {
        {1, "array-size", "array size (the room spans about its square in cells)", false},
        {2, "units", "units: 1 = mm, 2 = cm, 3 = inches, 4 = feet, 5 = meters", false},
        {3, "coil-kind", "1 = bare secondary, 2 = terminated", false},
        {4, "ceiling", "ceiling height", true},
        {5, "wall", "distance from the coil's axis to the walls", true},
        {6, "primary-height", "height of the primary's inner turn", true},
        {7, "primary-inner-diameter", "inner diameter of the primary", true},
        {8, "primary-outer-diameter", "outer diameter of the primary", true},
        {9, "primary-outer-height", "height of the primary's outer turn", true},
        {10, "strike-rail-height", "height of the strike rail (0 if none)", true},
        {11, "strike-rail-diameter", "diameter of the strike rail loop (0 if none)", true},
        {12, "secondary-base", "height of the secondary's first winding", true},
        {13, "secondary-diameter", "diameter of the secondary", true},
        {14, "secondary-length", "winding length of the secondary", true},
        {15, "turns", "turns on the secondary", false},
        {16, "wire-gauge", "wire gauge (AWG) of the secondary", false},
        {17, "inductance", "inductance of the secondary in millihenries", false},
        {18, "terminal-height", "height of the first terminal's centre (0 = top of the winding)",
         true},
        {19, "terminal-diameter", "diameter of the first terminal (sphere, or toroid cord)", true},
        {20, "toroid-diameter", "centre-to-centre diameter of the first toroid (0 = sphere)", true},
        {21, "terminal2-height", "height of the second terminal's centre", true},
        {22, "terminal2-diameter", "diameter of the second terminal (sphere, or toroid cord)",
         true},
        {23, "toroid2-diameter", "centre-to-centre diameter of the second toroid (0 = sphere)",
         true},
        {24, "top-voltage", "top voltage (1 for the default)", false},
    };
    return kNames;
}

std::optional<QuestionName> find_question(std::string_view text) {
    for (const QuestionName& question : question_names()) {
        if (text == question.name || text == std::to_string(question.number)) {
            return question;
        }
    }
    return std::nullopt;
}

AnswerLines locate_answer_lines(const std::string& file_text) {
    TrackingInput input(file_text);
    std::istream in(&input);
    std::ostringstream printed;
    CoilDesign design;
    AnswerLines result;
    // The dialogue judges each answer line right after reading it: the line read
    // last is the answer judged.  The last accepted one of a question stands.
    DialogueProgress progress;
    progress.on_answer = [&](int question, bool accepted) {
        if (accepted) {
            result.accepted_line[question] = input.current_line();
        }
    };
    result.outcome = ask_design(design, DialogueIo{in, printed}, &progress);
    result.bare = is_bare(design);
    return result;
}

std::string replace_line(const std::string& file_text, std::size_t line,
                         const std::string& answer) {
    const std::size_t begin = line_begin(file_text, line);
    const std::size_t end = begin + line_length(file_text, line);
    std::string replaced = file_text.substr(0, begin);
    if (line == 0 && file_text.rfind("\xEF\xBB\xBF", 0) == 0) {
        replaced += "\xEF\xBB\xBF";
    }
    replaced += answer;
    replaced += file_text.substr(end);
    return replaced;
}

std::size_t line_length(const std::string& file_text, std::size_t line) {
    const std::size_t begin = line_begin(file_text, line);
    std::size_t end = file_text.find('\n', begin);
    if (end == std::string::npos) {
        end = file_text.size();
    } else if (end > begin && file_text[end - 1] == '\r') {
        --end;
    }
    return end - begin;
}

} // namespace orvalix
