#include "study/design_reading.h"

#include "base/console_messages.h"
#include "dialogue/console.h"
#include "dialogue/questions.h"
#include "study/design_review.h"

#include <functional>
#include <istream>
#include <ostream>
#include <streambuf>
#include <utility>

namespace orvalix {

namespace {

// Hands a text to the dialogue one character at a time and keeps the line the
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

std::string without_line_end(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

std::string question_label(int number) {
    return "Question " + std::to_string(number) + " (" + question(number).name + ")";
}

DesignReading read_with(DialogueIo io, const CoilDesign& start, const ReadingSettings& settings,
                        const std::function<std::size_t()>& current_line) {
    DesignReading reading;
    reading.design = start;
    DialogueProgress progress;
    // A refusal's message is recorded once printed, after its verdict: each is
    // taken at the next verdict, or at the end.
    bool pending = false;
    const auto take_refusal = [&] {
        if (pending && progress.last_refusal) {
            reading.refusals.push_back(*progress.last_refusal);
        }
        pending = false;
    };
    progress.on_answer = [&](int question, bool accepted) {
        take_refusal();
        pending = !accepted;
        if (accepted) {
            reading.accepted.push_back({question, current_line ? current_line() : 0,
                                        progress.answer_line,
                                        answer_in_line(progress.answer_line)});
        }
    };
    reading.outcome = ask_design(reading.design, io, &progress);
    take_refusal();
    reading.last_answered = progress.last_answered;
    if (!reading.complete() || !settings.check) {
        return reading;
    }
    DesignReview review = review_design(reading.design);
    reading.problems = std::move(review.problems);
    reading.warnings = std::move(review.warnings);
    if (settings.confirm) {
        reading.confirmation = confirm_design(reading.design, reading.warnings,
                                              problem_messages(reading.problems), io);
    } else if (!reading.problems.empty()) {
        reading.confirmation = Confirmation::Unfit;
    }
    return reading;
}

} // namespace

std::map<int, const AcceptedAnswer*> DesignReading::answers() const {
    std::map<int, const AcceptedAnswer*> by_question;
    for (const AcceptedAnswer& answer : accepted) {
        by_question[answer.question] = &answer;
    }
    return by_question;
}

std::vector<std::string> DesignReading::reasons() const {
    std::vector<std::string> why;
    if (outcome != DialogueOutcome::Completed) {
        // The refusal of the question still unanswered stopped the design.
        for (const DialogueRefusal& refusal : refusals) {
            if (refusal.question > last_answered) {
                why.push_back(question_label(refusal.question) + ": " + refusal.message);
            }
        }
        if (outcome == DialogueOutcome::ArraySizeRejected) {
            why.push_back("orvalix ends the run at a refused array size.");
        } else {
            why.push_back(without_line_end(kInputEnded).substr(1));
        }
        return why;
    }
    for (const DesignProblem& problem : problems) {
        why.push_back(problem.message);
    }
    if (!why.empty() || !confirmation) {
        return why;
    }
    if (*confirmation == Confirmation::Refused) {
        why.push_back("The confirmation, the line after the last answer, is 0 or holds no "
                      "number: orvalix does not calculate the design.");
    } else if (*confirmation == Confirmation::InputEnded) {
        why.push_back("The answers end before the confirmation, the line after the last answer "
                      "(1 = the design is correct).");
    }
    return why;
}

DesignReading read_answers(DialogueIo io, const CoilDesign& start,
                           const ReadingSettings& settings) {
    return read_with(io, start, settings, {});
}

DesignReading read_answers_text(const std::string& text, const ReadingSettings& settings) {
    TrackingInput input(text);
    std::istream in(&input);
    std::ostream nowhere(nullptr); // without a buffer it takes nothing in
    return read_with({in, nowhere}, CoilDesign{}, settings,
                     [&input] { return input.current_line(); });
}

std::string answer_in_line(const std::string& line) {
    const std::size_t begin = line.find_first_not_of(" \t\v\f\r\n");
    if (begin == std::string::npos) {
        return "";
    }
    std::size_t end = begin;
    const auto digits = [&] {
        const std::size_t from = end;
        while (end < line.size() && line[end] >= '0' && line[end] <= '9') {
            ++end;
        }
        return end > from;
    };
    if (line[end] == '+' || line[end] == '-') {
        ++end;
    }
    bool number = digits();
    if (end < line.size() && line[end] == '.') {
        ++end;
        number = digits() || number;
    }
    if (number && end < line.size() && (line[end] == 'e' || line[end] == 'E')) {
        std::size_t exponent = end + 1;
        if (exponent < line.size() && (line[exponent] == '+' || line[exponent] == '-')) {
            ++exponent;
        }
        if (exponent < line.size() && line[exponent] >= '0' && line[exponent] <= '9') {
            end = exponent;
            digits();
        }
    }
    if (number) {
        return line.substr(begin, end - begin);
    }
    std::size_t last = line.find_last_not_of(" \t\v\f\r\n");
    return line.substr(begin, last + 1 - begin);
}

std::string answer_line_text(const std::string& answer) {
    return !answer.empty() && answer.front() == '*' ? " " + answer : answer;
}

} // namespace orvalix
