#include "dialogue/answer_lines.h"

#include "base/coil_design.h"
#include "dialogue/console.h"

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
    // Past the byte-order mark, which the answers file's reader skips.
    explicit TrackingInput(const std::string& text)
        : text_(text), position_(byte_order_mark_length(text)) {}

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
    std::size_t position_;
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
    if (line == 0) {
        replaced += file_text.substr(0, byte_order_mark_length(file_text));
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
