#include "programs/studio/design_check.h"

#include "dialogue/answer_lines.h"
#include "dialogue/console.h"
#include "dialogue/design_listing.h"
#include "dialogue/design_summary.h"
#include "dialogue/parameter_dialogue.h"
#include "field/grid_layout.h"
#include "reports/figure_text.h"
#include "study/calculation.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <sstream>
#include <streambuf>

namespace orvalix::studio {

namespace {

using nlohmann::json;

// Hands text to the dialogue one character at a time, and nothing once it is
// closed: the dialogue then sees its answers end.
class ClosableInput : public std::streambuf {
  public:
    explicit ClosableInput(const std::string& text) : text_(text) {}
    void close() { closed_ = true; }

  protected:
    int_type underflow() override {
        if (closed_ || position_ >= text_.size()) {
            return traits_type::eof();
        }
        return traits_type::to_int_type(text_[position_]);
    }
    int_type uflow() override {
        const int_type next = underflow();
        if (next != traits_type::eof()) {
            ++position_;
        }
        return next;
    }

  private:
    const std::string& text_;
    std::size_t position_ = 0;
    bool closed_ = false;
};

// The lines of `text` that begin with `prefix`, without it.
const char* question_name(int number) {
    for (const QuestionName& question : question_names()) {
        if (question.number == number) {
            return question.name;
        }
    }
    return "confirmation";
}

// The number at the start of an answer line as typed, or the trimmed line.
std::string answer_as_typed(const std::string& line) {
    std::size_t begin = line.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        return "";
    }
    std::size_t end = begin;
    const auto digits = [&] {
        while (end < line.size() && line[end] >= '0' && line[end] <= '9') {
            ++end;
        }
    };
    if (end < line.size() && (line[end] == '+' || line[end] == '-')) {
        ++end;
    }
    digits();
    if (end < line.size() && line[end] == '.') {
        ++end;
        digits();
    }
    if (end < line.size() && (line[end] == 'e' || line[end] == 'E')) {
        std::size_t exponent = end + 1;
        if (exponent < line.size() && (line[exponent] == '+' || line[exponent] == '-')) {
            ++exponent;
        }
        if (exponent < line.size() && line[exponent] >= '0' && line[exponent] <= '9') {
            end = exponent;
            digits();
        }
    }
    if (end == begin) {
        std::string rest = line.substr(begin);
        while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ')) {
            rest.pop_back();
        }
        return rest;
    }
    return line.substr(begin, end - begin);
}

} // namespace

DesignVerdict check_design(const DesignAnswers& answers) {
    DesignVerdict verdict;
    const std::string text = answer_lines_text(answers);
    ClosableInput source(text);
    std::istream in(&source);
    std::ostringstream out;
    DialogueProgress progress;
    // The first refusal ends the check: the dialogue would ask that question again.
    progress.on_answer = [&](int /*question*/, bool accepted) {
        if (!accepted) {
            source.close();
        }
    };
    const DialogueOutcome outcome = ask_design(verdict.design, {in, out}, &progress);
    if (progress.last_refusal) {
        verdict.refusals.push_back(
            {progress.last_refusal->question, progress.last_refusal->message});
        return verdict;
    }
    if (outcome != DialogueOutcome::Completed) {
        return verdict;
    }
    verdict.complete = true;
    verdict.summary = design_listing(verdict.design, ListingStyle::ConsoleSummary);
    verdict.warnings = design_warnings(verdict.design);
    verdict.errors = find_calculation_problems(verdict.design, CalculationSettings{});
    return verdict;
}

InputReading read_input_text(const std::string& text) {
    InputReading reading;
    std::istringstream in(text);
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
        reading.notes.push_back("The file begins with a byte-order mark, which is skipped.");
    }
    skip_byte_order_mark(in);
    std::ostringstream out;
    DialogueProgress progress;
    // The dialogue records a refusal's message once it has printed it, after the
    // verdict: each one is taken at the next verdict, or at the end.
    bool pending = false;
    const auto take_refusal = [&] {
        if (pending && progress.last_refusal) {
            reading.refusals.push_back(
                {progress.last_refusal->question, progress.last_refusal->message});
        }
        pending = false;
    };
    progress.on_answer = [&](int /*question*/, bool accepted) {
        take_refusal();
        pending = !accepted;
    };
    CoilDesign design;
    const DialogueOutcome outcome = ask_design(design, {in, out}, &progress);
    take_refusal();
    if (!reading.refusals.empty()) {
        reading.notes.push_back(
            "The dialogue refused " + std::to_string(reading.refusals.size()) +
            " answer line(s) and read the next line in the place of each, as orvalix does.");
    }
    const AnswerLines located = locate_answer_lines(text);
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> all;
        std::istringstream split(text);
        for (std::string line; std::getline(split, line);) {
            all.push_back(line);
        }
        if (!all.empty() && all[0].rfind("\xEF\xBB\xBF", 0) == 0) {
            all[0].erase(0, 3);
        }
        return all;
    }();
    reading.answers.bare = located.bare;
    for (const auto& [question, line] : located.accepted_line) {
        if (line < lines.size()) {
            reading.answers.lines.push_back({question, answer_as_typed(lines[line])});
        }
    }
    reading.complete = outcome == DialogueOutcome::Completed;
    if (outcome == DialogueOutcome::ArraySizeRejected) {
        reading.notes.push_back("orvalix ends the run here: the array size is refused.");
    } else if (outcome == DialogueOutcome::InputEnded) {
        reading.notes.push_back("The file ends before the last question (" +
                                std::to_string(progress.last_answered) + " questions answered).");
    } else {
        std::ostringstream shown;
        const Confirmation confirmation = confirm_design(
            design, find_calculation_problems(design, CalculationSettings{}), {in, shown});
        if (confirmation == Confirmation::InputEnded) {
            reading.notes.push_back("The file has no confirmation line after the last answer.");
        } else if (confirmation == Confirmation::Refused) {
            reading.notes.push_back(
                "The file's confirmation is 0: orvalix would not calculate it.");
        }
    }
    return reading;
}

json refusals_json(const std::vector<Refusal>& refusals) {
    json list = json::array();
    for (const Refusal& refusal : refusals) {
        list.push_back({{"question", refusal.question},
                        {"name", question_name(refusal.question)},
                        {"message", refusal.message}});
    }
    return list;
}

json design_drawing(const CoilDesign& entered, const std::vector<std::string>& errors) {
    const GridLayout d = lay_onto_grid(entered);
    const double per_cell = 1.0 / d.AcF; // the design's unit per cell
    // Millionths of the unit: far below a cell, and free of binary fractions' tails.
    const auto length = [per_cell](double cells) {
        return std::round(cells * per_cell * 1e6) / 1e6;
    };
    json drawing;
    drawing["unit"] = unit_name(entered.MultD);
    drawing["cell"] = std::round(per_cell * 1e9) / 1e9;
    drawing["ceiling"] = length(d.Ceil);
    drawing["wall"] = length(d.Wall);
    drawing["primary"] = {{"inner_height", length(d.PriH)},
                          {"inner_radius", length(d.PriD0 / 2.0)},
                          {"outer_radius", length(d.PriD / 2.0)},
                          {"outer_height", length(d.PriH1)}};
    drawing["strike_rail"] = nullptr;
    if (d.StriH > 0 && d.StriD > 0) {
        drawing["strike_rail"] = {{"height", length(d.StriH)}, {"radius", length(d.StriD / 2.0)}};
    }
    drawing["winding"] = {{"base", length(d.SecB)},
                          {"top", length(static_cast<double>(d.SecB) + d.SecL)},
                          {"radius", length(d.SecD / 2.0)}};
    json terminals = json::array();
    if (!is_bare(entered)) {
        terminals.push_back({{"height", length(d.TermH)},
                             {"cord_radius", length(d.TermR)},
                             {"ring_radius", length(d.TermD / 2.0)}});
        if (d.TermR2 > 0) {
            terminals.push_back({{"height", length(d.TermH2)},
                                 {"cord_radius", length(d.TermR2)},
                                 {"ring_radius", length(d.TermD2 / 2.0)}});
        }
    }
    drawing["terminals"] = terminals;
    drawing["circle"] = {{"centre", length(d.y_zero)}, {"radius", length(d.g0)}};
    json problems = json::array();
    for (const std::string& error : errors) {
        // The part a message is about is its subject, the first part it names ("The
        // measuring circle ... does not fit; lower the primary" is the circle's).
        std::string what = "design";
        std::size_t first = std::string::npos;
        for (const char* part : {"primary", "strike rail", "secondary winding", "first terminal",
                                 "second terminal", "measuring circle", "room", "memory"}) {
            const std::size_t at = error.find(part);
            if (at < first) {
                first = at;
                what = part;
            }
        }
        if (what == "first terminal") {
            what = "terminal 1";
        } else if (what == "second terminal") {
            what = "terminal 2";
        }
        problems.push_back({{"what", what}, {"message", error}});
    }
    drawing["problems"] = problems;
    return drawing;
}

} // namespace orvalix::studio
