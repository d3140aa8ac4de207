#include "programs/studio/design_check.h"

#include "dialogue/answer_lines.h"
#include "dialogue/console.h"
#include "dialogue/design_listing.h"
#include "dialogue/design_summary.h"
#include "dialogue/parameter_dialogue.h"
#include "field/grid_layout.h"
#include "reports/figure_text.h"
#include "study/design_review.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <sstream>
#include <streambuf>
#include <utility>

namespace orvalix::studio {

namespace {

using nlohmann::json;

// The lines of `text` that begin with `prefix`, without it.
const char* question_name(int number) {
    for (const QuestionName& question : question_names()) {
        if (question.number == number) {
            return question.name;
        }
    }
    return "confirmation";
}

} // namespace

DesignVerdict check_design(const DesignAnswers& answers) {
    DesignVerdict verdict;
    const DesignReading reading = read_answers_text(answer_lines_text(answers));
    // A refused answer makes the dialogue read the next line in its place: the
    // answers as given stop at the first.
    if (!reading.refusals.empty()) {
        verdict.refusals.push_back(reading.refusals.front());
        return verdict;
    }
    if (!reading.complete()) {
        return verdict;
    }
    verdict.complete = true;
    verdict.design = reading.design;
    verdict.summary = design_listing(verdict.design, ListingStyle::ConsoleSummary);
    verdict.warnings = reading.warnings;
    verdict.problems = reading.problems;
    verdict.errors = problem_messages(reading.problems);
    return verdict;
}

DesignAnswers reading_answers(const DesignReading& reading) {
    DesignAnswers answers;
    answers.bare = is_bare(reading.design);
    for (const auto& [question, answer] : reading.answers()) {
        answers.lines.push_back({question, answer->text});
    }
    return answers;
}

bool is_utf16_text(const std::string& text) {
    return text.rfind("\xFF\xFE", 0) == 0 || text.rfind("\xFE\xFF", 0) == 0;
}

InputReading read_input_text(const std::string& text) {
    InputReading in;
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
        in.notes.push_back("The file begins with a byte-order mark, which is skipped.");
    }
    in.reading = read_answers_text(text);
    const DesignReading& reading = in.reading;
    in.refusals = reading.refusals;
    in.answers = reading_answers(reading);
    in.complete = reading.complete();
    const bool array_size_refused = reading.outcome == DialogueOutcome::ArraySizeRejected;
    const std::size_t passed_over = reading.refusals.size() - (array_size_refused ? 1 : 0);
    if (passed_over > 0) {
        in.notes.push_back("The dialogue refused " + std::to_string(passed_over) +
                           " answer line(s) and read the next line in the place of each, as "
                           "orvalix does.");
    }
    if (array_size_refused) {
        in.notes.push_back("orvalix ends the run here: the array size is refused.");
    } else if (reading.outcome == DialogueOutcome::InputEnded) {
        in.notes.push_back("The file ends before the last question (" +
                           std::to_string(reading.last_answered) + " questions answered).");
    } else if (reading.confirmation == Confirmation::InputEnded) {
        in.notes.push_back("The file has no confirmation line after the last answer.");
    } else if (reading.confirmation == Confirmation::Refused) {
        in.notes.push_back("The file's confirmation is 0 or holds no number: orvalix would not "
                           "calculate it.");
    } else if (reading.confirmation == Confirmation::Unfit) {
        in.notes.push_back("orvalix refuses to calculate the design: " +
                           reading.problems.front().message);
    }
    return in;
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

json problems_json(const std::vector<DesignProblem>& problems) {
    json list = json::array();
    for (const DesignProblem& problem : problems) {
        list.push_back({{"what", design_part_name(problem.part)}, {"message", problem.message}});
    }
    return list;
}

json design_drawing(const CoilDesign& entered, const std::vector<DesignProblem>& problems) {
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
    drawing["problems"] = problems_json(problems);
    return drawing;
}

} // namespace orvalix::studio
