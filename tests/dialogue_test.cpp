#include "base/coil_design.h"
#include "dialogue/design_summary.h"
#include "dialogue/parameter_dialogue.h"
#include "dialogue/questions.h"
#include "study/run_driver.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace orvalix {

using test_support::ScriptedRun;

namespace {

using Lines = std::vector<std::string>;

// The questions of the dialogue in the order they are asked, and the confirmation.
// A bare coil is not asked the six terminal questions.
enum class Question {
    ArraySize,
    Units,
    CoilKind,
    Ceiling,
    Walls,
    PrimaryInnerHeight,
    PrimaryInnerDiameter,
    PrimaryOuterDiameter,
    PrimaryOuterHeight,
    StrikeRailHeight,
    StrikeRailDiameter,
    SecondaryBase,
    SecondaryDiameter,
    SecondaryLength,
    SecondaryTurns,
    WireGauge,
    Inductance,
    Terminal1Height,
    Terminal1Diameter,
    Toroid1Diameter,
    Terminal2Height,
    Terminal2Diameter,
    Toroid2Diameter,
    TopVoltage,
    Confirmation,
};

enum class Coil { Bare, Terminated };

constexpr const char* kToroidPrompt =
    " What is the CENTER to CENTER DIAMETER of the TOROID?\n Enter 0 if it is a sphere.\n";

struct QuestionInfo {
    Question question;
    const char* name;
    const char* first_prompt; // printed before the first answer
    const char* again_prompt; // printed before every further answer
    const char* bare;         // the base design's answers; nullptr: not asked
    const char* terminated;
};

// Two base designs in centimetres: a bare coil, and a terminated one with a sphere.
constexpr QuestionInfo kQuestions[] = {
    {Question::ArraySize, "array size",
     " Input an ARRAY SIZE 100 (min) to 1000 (or more...).\n"
     " The higher the number, the longer it takes to calculate.\n",
     nullptr, "120", "120"},
    {Question::Units, "units",
     " Input the measurement UNITs you are using.\n 1 = mm\n 2 = cm\n 3 = inches\n 4 = feet\n"
     " 5 = meters\n All dimension inputs will be in these units.\n Units ",
     " Units ", "2", "2"},
    {Question::CoilKind, "coil kind",
     " Is the secondary BARE or TERMINATED?\n 1 = BARE\n 2 = TERMINATED\n", nullptr, "1", "2"},
    {Question::Ceiling, "ceiling", " How HIGH is the CEILING?\n", nullptr, "250", "250"},
    {Question::Walls, "walls", " How FAR are the WALLs from the coil?\n", nullptr, "200", "200"},
    {Question::PrimaryInnerHeight, "primary inner height",
     " What is the HEIGHT from the floor to the INNER TURN of the PRIMARY coil?\n", nullptr, "15",
     "20"},
    {Question::PrimaryInnerDiameter, "primary inner diameter",
     " What is the INNER DIAMETER of your PRIMARY coil?\n", nullptr, "20", "20"},
    {Question::PrimaryOuterDiameter, "primary outer diameter",
     " What is the OUTER DIAMETER of your PRIMARY coil?\n", nullptr, "50", "50"},
    {Question::PrimaryOuterHeight, "primary outer height",
     " What is the HEIGHT from the floor to the OUTER TURN of the PRIMARY?\n", nullptr, "15", "20"},
    {Question::StrikeRailHeight, "strike rail height",
     " What is the HEIGHT from the floor to the STRIKE RAIL (0 if none)?\n", nullptr, "0", "0"},
    {Question::StrikeRailDiameter, "strike rail diameter",
     " What is the DIAMETER of the the STRIKE RAIL loop (0 if none)?\n", nullptr, "0", "0"},
    {Question::SecondaryBase, "secondary base",
     " What is the HEIGHT from the floor to the FIRST WINDING of the SECONDARY coil?\n", nullptr,
     "20", "25"},
    {Question::SecondaryDiameter, "secondary diameter",
     " What is the DIAMETER of your SECONDARY coil?\n", nullptr, "15", "15"},
    {Question::SecondaryLength, "secondary length", " What is the LENGTH of your SECONDARY coil?\n",
     nullptr, "60", "60"},
    {Question::SecondaryTurns, "secondary turns", " How many TURNS are on the SECONDARY coil?\n",
     nullptr, "1000", "1000"},
    {Question::WireGauge, "wire gauge", " What is the WIRE AWG SIZE of your SECONDARY coil?\n",
     nullptr, "26", "26"},
    {Question::Inductance, "inductance",
     " What is the INDUCTANCE in MILLI-HENRIES of the SECONDARY?\n", nullptr, "30", "30"},
    {Question::Terminal1Height, "terminal 1 height",
     " What is the HEIGHT from the floor to the CENTER of the FIRST TOP TERMINAL?\n", nullptr,
     nullptr, "95"},
    {Question::Terminal1Diameter, "terminal 1 diameter",
     " What is the DIAMETER of the FIRST TERMINAL (sphere or toroid cord)?\n", nullptr, nullptr,
     "20"},
    {Question::Toroid1Diameter, "toroid 1 diameter", kToroidPrompt, nullptr, nullptr, "0"},
    {Question::Terminal2Height, "terminal 2 height",
     " What is the HEIGHT from the floor to the CENTER of the SECOND TOP TERMINAL?\n", nullptr,
     nullptr, "0"},
    {Question::Terminal2Diameter, "terminal 2 diameter",
     " What is the DIAMETER of the SECOND TERMINAL (sphere or toroid cord)?\n", nullptr, nullptr,
     "0"},
    {Question::Toroid2Diameter, "toroid 2 diameter", kToroidPrompt, nullptr, nullptr, "0"},
    {Question::TopVoltage, "top voltage", " What is the TOP VOLTAGE (enter 1 for default)?\n",
     nullptr, "1", "1"},
    // The summary of the design comes before this question.
    {Question::Confirmation, "confirmation", " Is this correct (y=1/n=0) ?\n", nullptr, "1", "1"},
};

constexpr bool listed_in_order() {
    if (std::size(kQuestions) != static_cast<std::size_t>(Question::Confirmation) + 1) {
        return false;
    }
    for (int i = 0; i < static_cast<int>(std::size(kQuestions)); ++i) {
        if (static_cast<int>(kQuestions[i].question) != i) {
            return false;
        }
    }
    return true;
}
static_assert(listed_in_order(), "kQuestions holds every question at its place in the order");

const QuestionInfo& info(Question question) {
    return kQuestions[static_cast<int>(question)];
}

const char* again_prompt(Question question) {
    return info(question).again_prompt ? info(question).again_prompt : info(question).first_prompt;
}

bool asked(Question question, Coil coil) {
    return (coil == Coil::Bare ? info(question).bare : info(question).terminated) != nullptr;
}

// The answers file (or keyboard input) of one dialogue and its confirmation: the
// base design's answer to every question asked for the coil, or the lines a test
// gives for a question by its name.
class Answers {
  public:
    explicit Answers(Coil coil) : coil_(coil) {}

    // The lines read for the question: answers it rejects, then the one it accepts.
    Answers& set(Question question, Lines lines) {
        changed_[question] = std::move(lines);
        return *this;
    }

    // An empty line for every design question, which keeps what a previous dialogue
    // stored; the confirmation stays "1".
    Answers& keeping_every_value() {
        keep_ = true;
        return *this;
    }

    // The whole dialogue and its confirmation.
    Lines lines() const { return lines_up_to(Question::Confirmation, true); }

    // The lines for the questions asked before `question`.
    Lines lines_before(Question question) const { return lines_up_to(question, false); }

  private:
    Lines lines_up_to(Question last, bool including_last) const {
        Lines lines;
        for (const QuestionInfo& q : kQuestions) {
            if (q.question == last && !including_last) {
                break;
            }
            if (!asked(q.question, coil_)) {
                continue;
            }
            if (const auto changed = changed_.find(q.question); changed != changed_.end()) {
                lines.insert(lines.end(), changed->second.begin(), changed->second.end());
            } else if (keep_ && q.question != Question::Confirmation) {
                lines.emplace_back("");
            } else {
                lines.emplace_back(coil_ == Coil::Bare ? q.bare : q.terminated);
            }
            if (q.question == last) {
                break;
            }
        }
        return lines;
    }

    Coil coil_;
    bool keep_ = false;
    std::map<Question, Lines> changed_;
};

Lines with(Lines lines, const Lines& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

std::string join(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

struct DialogueRun {
    CoilDesign design;
    DesignPhase phase;
    std::string console;
};

DialogueRun run_dialogue(const Lines& answers, ScriptedRun::Source source) {
    ScriptedRun run(join(answers), source);
    DialogueRun result{};
    result.phase = obtain_confirmed_design(result.design, run.environment());
    result.console = run.console_text();
    return result;
}

DialogueRun from_file(const Lines& answers) {
    return run_dialogue(answers, ScriptedRun::Source::AnswersFile);
}
DialogueRun from_file(const Answers& answers) {
    return from_file(answers.lines());
}
DialogueRun from_keyboard(const Lines& answers) {
    return run_dialogue(answers, ScriptedRun::Source::Keyboard);
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The console text of a question (after the array size) that rejects `rejections`
// answers with `message` and then accepts one: from the previous question's prompt
// to the next one's, or for the top voltage to the summary.
std::string console_of_question(Question question, Coil coil, std::size_t rejections,
                                const std::string& message) {
    int previous = static_cast<int>(question) - 1;
    while (!asked(static_cast<Question>(previous), coil)) {
        --previous;
    }
    int next = static_cast<int>(question) + 1;
    while (!asked(static_cast<Question>(next), coil)) {
        ++next;
    }
    std::string text = again_prompt(static_cast<Question>(previous));
    text += info(question).first_prompt;
    for (std::size_t i = 0; i < rejections; ++i) {
        text += message + again_prompt(question);
    }
    text += question == Question::TopVoltage ? " Grid Size = "
                                             : info(static_cast<Question>(next)).first_prompt;
    return text;
}

// A member of the design, whatever its width.
using Member = std::variant<float CoilDesign::*, double CoilDesign::*, std::int32_t CoilDesign::*>;

struct Stored {
    const char* name;
    Member member;
    double value; // float and integer members compare exactly as doubles
};

double value_of(const CoilDesign& design, const Member& member) {
    return std::visit([&](auto pointer) { return static_cast<double>(design.*pointer); }, member);
}

struct QuestionCase {
    Question question;
    Lines rejected;             // answers rejected one after the other
    std::string message;        // shown after each rejected answer
    const char* accepted;       // the answer that ends the question
    std::vector<Stored> stored; // what the design then holds
    const char* shown = "";     // a line of the summary that shows it
};

std::string golden_dialogue(const std::string& name) {
    const std::string stdout_text =
        test_support::read_file(test_support::golden_dir(name) / "stdout.txt");
    const std::string banner = " ORVALIX  V6.20C  Sept. 22, 2005 \n  \n";
    const std::string question = " Is this correct (y=1/n=0) ?\n";
    EXPECT_EQ(stdout_text.rfind(banner, 0), 0u);
    const auto end = stdout_text.find(question);
    EXPECT_NE(end, std::string::npos);
    return stdout_text.substr(banner.size(), end + question.size() - banner.size());
}

} // namespace

TEST(Dialogue, ReproducesTheRecordedTranscripts) {
    for (const char* name :
         {"01_bare_cm", "03_toroid_inches", "08_comments_cm", "09_rejections_inches"}) {
        const std::string answers =
            test_support::read_file(test_support::golden_dir(name) / "input.txt");
        ScriptedRun run(answers, ScriptedRun::Source::AnswersFile);
        CoilDesign design;
        EXPECT_EQ(obtain_confirmed_design(design, run.environment()), DesignPhase::Confirmed)
            << name;
        const std::string difference =
            test_support::first_difference(golden_dialogue(name), run.console_text());
        EXPECT_TRUE(difference.empty()) << name << ": " << difference;
    }
}

TEST(Dialogue, StoresEveryAnswerInItsStoredForm) {
    const DialogueRun run = from_file(Answers(Coil::Terminated));
    ASSERT_EQ(run.phase, DesignPhase::Confirmed);
    const CoilDesign& d = run.design;
    EXPECT_EQ(d.Acc, 120.0f);
    EXPECT_EQ(d.MultD, 2);
    EXPECT_EQ(d.Mult, 0.393700787402);
    EXPECT_EQ(d.Bare, 0.0f) << "TERMINATED (2) is stored as 0";
    EXPECT_EQ(d.Ceil, 250.0f);
    EXPECT_EQ(d.SecInd, 0.03f);
    EXPECT_LT(d.SecInd, 0.03) << "the float nearest 0.03 lies below it";
    EXPECT_EQ(d.TermH, 95.0f);
    EXPECT_EQ(d.TermR, 10.0f) << "the diameter 20 is stored as the radius";
    EXPECT_EQ(d.TermH2, 95.0f) << "a second terminal height of 0 takes the first's";
    EXPECT_EQ(d.TermV, 1.0f);
    EXPECT_TRUE(contains(run.console, " Secondary Inductance (mH) = 29.999999\n"));
    EXPECT_TRUE(contains(run.console, " Terminal-1 Cord Diameter = 20.000000\n"));
}

// One question at a time, in an otherwise unchanged design (the terminal questions
// in the terminated coil, the others in the bare one).
TEST(Dialogue, EachQuestionRejectsItsWrongAnswersAndStoresTheAccepted) {
    constexpr const char* kNotBelowZeroNoLineEnd = " Must be greater than or equal to zero!";
    const QuestionCase cases[] = {
        // The menu is shown once; only " Units " is asked again.
        {Question::Units,
         {"0", "6", "cm"},
         " Try again!\n",
         "3.7",
         {{"MultD", &CoilDesign::MultD, 3}, {"Mult", &CoilDesign::Mult, 1.0}},
         " Scale Multiplier = 1.000000\n"},
        {Question::CoilKind,
         {"1.5", "3"},
         " Must input 1 or 2!\n",
         "1.0",
         {{"Bare", &CoilDesign::Bare, 1.0f}}},
        // Three messages have no line end: the question follows on the same line.
        {Question::SecondaryDiameter,
         {"-15"},
         kNotBelowZeroNoLineEnd,
         "12.5",
         {{"SecD", &CoilDesign::SecD, 12.5f}}},
        {Question::Terminal2Height,
         {"-1"},
         kNotBelowZeroNoLineEnd,
         "40", // below the first terminal: takes the first's height
         {{"TermH2", &CoilDesign::TermH2, 95.0f}}},
        {Question::Terminal2Diameter,
         {"-2"},
         kNotBelowZeroNoLineEnd,
         "4",
         {{"TermR2", &CoilDesign::TermR2, 2.0f}}},
        // The inductance is shown from its stored float in henries.
        {Question::Inductance,
         {},
         "",
         "30",
         {{"SecInd", &CoilDesign::SecInd, 0.03f}},
         " Secondary Inductance (mH) = 29.999999\n"},
        {Question::Inductance,
         {},
         "",
         "45",
         {{"SecInd", &CoilDesign::SecInd, 0.045f}},
         " Secondary Inductance (mH) = 45.000002\n"},
        {Question::Inductance,
         {},
         "",
         "12.5",
         {{"SecInd", &CoilDesign::SecInd, 0.0125f}},
         " Secondary Inductance (mH) = 12.500000\n"},
        // A terminal height of 0 is the top of the winding, 25 + 60; the second
        // terminal's 0 then takes that height too.
        {Question::Terminal1Height,
         {},
         "",
         "0",
         {{"TermH", &CoilDesign::TermH, 85.0f}, {"TermH2", &CoilDesign::TermH2, 85.0f}}},
        {Question::Terminal1Diameter,
         {},
         "",
         "20",
         {{"TermR", &CoilDesign::TermR, 10.0f}},
         " Terminal-1 Cord Diameter = 20.000000\n"},
        // The default 1 is set again at every asking: an empty answer after a
        // rejected one is 1.
        {Question::TopVoltage,
         {"0.5"},
         " Must be greater than or equal to 1!\n",
         "",
         {{"TermV", &CoilDesign::TermV, 1.0f}}},
    };
    for (const QuestionCase& c : cases) {
        const Coil coil = asked(c.question, Coil::Bare) ? Coil::Bare : Coil::Terminated;
        SCOPED_TRACE(std::string(info(c.question).name) + " answered \"" + c.accepted + "\"");
        const DialogueRun run =
            from_file(Answers(coil).set(c.question, with(c.rejected, {c.accepted})));
        ASSERT_EQ(run.phase, DesignPhase::Confirmed);
        const std::string asking =
            console_of_question(c.question, coil, c.rejected.size(), c.message);
        EXPECT_TRUE(contains(run.console, asking)) << "the console does not show\n" << asking;
        for (const Stored& stored : c.stored) {
            EXPECT_EQ(value_of(run.design, stored.member), stored.value) << stored.name;
        }
        if (*c.shown != '\0') {
            EXPECT_TRUE(contains(run.console, c.shown)) << c.shown;
        }
    }
}

// A number beyond the float range reads as infinite.  The question's own test
// judges it; a design that holds it after the summary is refused with a line naming
// the answer, so nothing is calculated from it, nor from a value kept instead.
TEST(Dialogue, AnAnswerBeyondTheFloatRangeIsInfiniteAndTheDesignIsRefused) {
    struct InfiniteCase {
        Question question;
        const char* summary_name; // as the summary shows it
    };
    const InfiniteCase cases[] = {
        {Question::Walls, "Wall Distance"},
        {Question::PrimaryInnerHeight, "Primary Height (Inner Turn)"},
        {Question::PrimaryInnerDiameter, "Primary Inner Diameter"},
        {Question::PrimaryOuterDiameter, "Primary Outer Diameter"},
        {Question::PrimaryOuterHeight, "Primary Height (Outer Turn)"},
        {Question::StrikeRailHeight, "Strike Rail Height"},
        {Question::StrikeRailDiameter, "Strike Rail Diameter"},
        {Question::SecondaryBase, "Secondary Base Height"},
        {Question::SecondaryDiameter, "Secondary Diameter"},
        {Question::SecondaryLength, "Secondary Length"},
        {Question::SecondaryTurns, "Secondary Turns"},
        {Question::WireGauge, "Secondary Wire AWG Size"},
        {Question::Inductance, "Secondary Inductance (mH)"},
        {Question::Terminal1Height, "Terminal-1 Height (center)"},
        {Question::Terminal1Diameter, "Terminal-1 Cord Diameter"},
        {Question::Toroid1Diameter, "Terminal-1 C-C Diameter (toroid only)"},
        {Question::Terminal2Height, "Terminal-2 Height (center)"},
        {Question::Terminal2Diameter, "Terminal-2 Cord Diameter"},
        {Question::Toroid2Diameter, "Terminal-2 C-C Diameter (toroid only)"},
        {Question::TopVoltage, "Top Voltage"},
    };
    for (const InfiniteCase& c : cases) {
        for (const Coil coil : {Coil::Bare, Coil::Terminated}) {
            if (!asked(c.question, coil)) {
                continue;
            }
            SCOPED_TRACE(std::string(info(c.question).name) + " answered 1e39, " +
                         (coil == Coil::Bare ? "bare" : "terminated"));
            const DialogueRun run = from_file(Answers(coil).set(c.question, {"1e39"}));
            EXPECT_EQ(run.phase, DesignPhase::Ended);
            EXPECT_TRUE(contains(run.console,
                                 std::string(" ERROR! - The ") + c.summary_name + " is too large"))
                << run.console;
            EXPECT_FALSE(contains(run.console, " Is this correct")) << "asked to confirm";
            EXPECT_EQ(occurrences(run.console, " ERROR! - "),
                      c.question == Question::Terminal1Height ? 2 : 1)
                << "the first terminal's height is the second's too";
        }
    }
}

// The ceiling's own tests meet an infinite ceiling: it is above zero, and then no
// wall distance is far enough.  A negative overflow is below zero.
TEST(Dialogue, AnInfiniteAnswerMeetsTheQuestionsOwnTests) {
    const DialogueRun ceiling = from_file(Answers(Coil::Bare).set(Question::Ceiling, {"1e39"}));
    EXPECT_EQ(ceiling.phase, DesignPhase::Ended);
    EXPECT_TRUE(contains(ceiling.console,
                         " How HIGH is the CEILING?\n How FAR are the WALLs from the coil?\n"))
        << "the ceiling was not accepted at once";
    EXPECT_TRUE(contains(ceiling.console, " The walls are too close to the coil!\n"));
    EXPECT_FALSE(contains(ceiling.console, " Grid Size")) << "the dialogue reached the summary";

    const DialogueRun negative =
        from_file(Answers(Coil::Bare).set(Question::SecondaryLength, {"-1e39", "60"}));
    ASSERT_EQ(negative.phase, DesignPhase::Confirmed);
    EXPECT_TRUE(
        contains(negative.console, console_of_question(Question::SecondaryLength, Coil::Bare, 1,
                                                       " Must be greater than or equal "
                                                       "to zero!\n")));
    EXPECT_EQ(negative.design.SecL, 60.0f);

    // The array size 1e39 is out of range; its floor stays infinite.
    const DialogueRun array = from_file(Answers(Coil::Bare).set(Question::ArraySize, {"1e39"}));
    EXPECT_EQ(array.phase, DesignPhase::Ended);
    EXPECT_TRUE(contains(array.console, " Must be between 100 and 100000!\n"));
}

// The progress names each answer line by its question's number and verdict, in the
// order of the lines; comment lines are none.
TEST(DialogueProgress, ReportsEveryAnswerByQuestionAndVerdict) {
    using Answer = std::pair<int, bool>;
    const auto number = [](Question q) { return static_cast<int>(q) + 1; };
    struct ProgressCase {
        const char* name;
        Lines lines; // the dialogue's lines, without the confirmation
        DialogueOutcome outcome;
        std::vector<Answer> answers;
        int last_answered;
    };
    // Every question the coil is asked, each accepted at once.
    const auto all_accepted = [&](Coil coil) {
        std::vector<Answer> answers;
        for (const QuestionInfo& q : kQuestions) {
            if (q.question != Question::Confirmation && asked(q.question, coil)) {
                answers.emplace_back(number(q.question), true);
            }
        }
        return answers;
    };
    const Answers refusing = Answers(Coil::Terminated)
                                 .set(Question::Units, {"0", "6", "2"})
                                 .set(Question::Walls, {"-3", info(Question::Walls).terminated})
                                 .set(Question::Inductance, {"0", "30"})
                                 .set(Question::Terminal2Height, {"-1", "40"})
                                 .set(Question::TopVoltage, {"0.5", "1"});
    std::vector<Answer> refused_answers;
    for (const Answer& answer : all_accepted(Coil::Terminated)) {
        const int refusals = answer.first == number(Question::Units) ? 2
                             : answer.first == number(Question::Walls) ||
                                     answer.first == number(Question::Inductance) ||
                                     answer.first == number(Question::Terminal2Height) ||
                                     answer.first == number(Question::TopVoltage)
                                 ? 1
                                 : 0;
        refused_answers.insert(refused_answers.end(), static_cast<std::size_t>(refusals),
                               Answer{answer.first, false});
        refused_answers.push_back(answer);
    }
    Lines commented = Answers(Coil::Bare).lines_before(Question::Confirmation);
    commented.insert(commented.begin() + 3, "* a comment line is no answer");
    commented.insert(commented.begin(), "*");
    std::vector<Answer> up_to_diameter;
    for (int n = 1; n <= number(Question::SecondaryDiameter); ++n) {
        up_to_diameter.emplace_back(n, true);
    }
    const ProgressCase cases[] = {
        {"bare coil", Answers(Coil::Bare).lines_before(Question::Confirmation),
         DialogueOutcome::Completed, all_accepted(Coil::Bare), kTopVoltageQuestion},
        {"terminated coil", Answers(Coil::Terminated).lines_before(Question::Confirmation),
         DialogueOutcome::Completed, all_accepted(Coil::Terminated), kTopVoltageQuestion},
        {"refusals", refusing.lines_before(Question::Confirmation), DialogueOutcome::Completed,
         refused_answers, kTopVoltageQuestion},
        {"comment lines", commented, DialogueOutcome::Completed, all_accepted(Coil::Bare),
         kTopVoltageQuestion},
        {"ends after the secondary's diameter",
         Answers(Coil::Bare).lines_before(Question::SecondaryLength), DialogueOutcome::InputEnded,
         up_to_diameter, number(Question::SecondaryDiameter)},
        {"array size refused", {"50"}, DialogueOutcome::ArraySizeRejected, {{1, false}}, 0},
        {"no answer at all", {}, DialogueOutcome::InputEnded, {}, 0},
    };
    for (const ProgressCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(join(c.lines));
        std::ostringstream out;
        CoilDesign design;
        std::vector<Answer> answers;
        DialogueProgress progress;
        progress.on_answer = [&answers](int question, bool accepted) {
            answers.emplace_back(question, accepted);
        };
        EXPECT_EQ(ask_design(design, DialogueIo{in, out}, &progress), c.outcome);
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(progress.last_answered, c.last_answered);
        int refused = 0;
        for (const Answer& answer : c.answers) {
            refused += answer.second ? 0 : 1;
        }
        EXPECT_EQ(progress.refused, refused);
    }
}

// The question table's bounds are those the dialogue holds each answer to, and
// those its refusals state: at each finite bound, the bound itself and a step beyond.
TEST(QuestionTable, BoundsAreTheDialoguesOwn) {
    const auto printed = [](double value) {
        std::ostringstream text;
        text << value;
        return text.str();
    };
    for (const QuestionName& entry : question_names()) {
        // The coil kind also needs a whole number; the walls also the ceiling.
        if (entry.number == 3 || entry.number == 5) {
            continue;
        }
        SCOPED_TRACE(entry.name);
        const Question question = static_cast<Question>(entry.number - 1);
        const std::string accepted = info(question).terminated;
        const double step = entry.number <= 2 ? 1 : 0.001;
        struct Trial {
            double answer;
            bool accepted;
        };
        std::vector<Trial> trials = {{entry.bounds.lowest, !entry.bounds.above_lowest},
                                     {entry.bounds.lowest - step, false}};
        if (entry.bounds.above_lowest) {
            trials.push_back({entry.bounds.lowest + step, true});
        }
        if (std::isfinite(entry.bounds.highest)) {
            trials.push_back({entry.bounds.highest, true});
            trials.push_back({entry.bounds.highest + step, false});
        }
        for (const Trial& trial : trials) {
            SCOPED_TRACE(printed(trial.answer));
            Lines lines = {printed(trial.answer)};
            if (!trial.accepted) {
                lines.push_back(accepted);
            }
            std::istringstream in(join(Answers(Coil::Terminated)
                                           .set(question, lines)
                                           .lines_before(Question::Confirmation)));
            std::ostringstream out;
            CoilDesign design;
            std::vector<bool> verdicts;
            DialogueProgress progress;
            progress.on_answer = [&](int number, bool verdict) {
                if (number == entry.number) {
                    verdicts.push_back(verdict);
                }
            };
            ask_design(design, DialogueIo{in, out}, &progress);
            ASSERT_FALSE(verdicts.empty());
            EXPECT_EQ(verdicts.front(), trial.accepted);
            EXPECT_EQ(entry.bounds.holds(trial.answer), trial.accepted);
            // The units' refusal names no bound ("Try again!").
            if (!trial.accepted && entry.number != 2) {
                const AnswerBounds& b = entry.bounds;
                const std::string lowest = b.lowest == 0 ? "zero" : printed(b.lowest);
                const std::string stated =
                    std::isfinite(b.highest) ? "Must be between " + printed(b.lowest) + " and " +
                                                   printed(b.highest) + "!"
                    : b.above_lowest ? "Must be greater than " + lowest + "!"
                                     : "Must be greater than or equal to " + lowest + "!";
                ASSERT_TRUE(progress.last_refusal);
                EXPECT_EQ(progress.last_refusal->message, stated);
            }
        }
    }
}

// The progress carries the message of the last refused answer, as printed.
TEST(DialogueProgress, CarriesTheMessageOfTheLastRefusal) {
    const auto number = [](Question q) { return static_cast<int>(q) + 1; };
    struct RefusalCase {
        const char* name;
        Lines lines;
        std::optional<DialogueRefusal> refusal;
    };
    const auto refusing = [](Question question, Lines answers) {
        return Answers(Coil::Terminated)
            .set(question, std::move(answers))
            .lines_before(Question::Confirmation);
    };
    const RefusalCase cases[] = {
        {"none", Answers(Coil::Terminated).lines_before(Question::Confirmation), std::nullopt},
        {"array size", {"50"}, DialogueRefusal{1, "Must be between 100 and 100000!"}},
        {"units", refusing(Question::Units, {"0", "2"}), DialogueRefusal{2, "Try again!"}},
        {"coil kind", refusing(Question::CoilKind, {"3", "2"}),
         DialogueRefusal{3, "Must input 1 or 2!"}},
        {"walls", refusing(Question::Walls, {"-3", info(Question::Walls).terminated}),
         DialogueRefusal{5, "Must be greater than zero!"}},
        {"inductance", refusing(Question::Inductance, {"0", "30"}),
         DialogueRefusal{number(Question::Inductance), "Must be greater than zero!"}},
        {"terminal height", refusing(Question::Terminal2Height, {"-1", "40"}),
         DialogueRefusal{number(Question::Terminal2Height),
                         "Must be greater than or equal to zero!"}},
        {"the last of two", refusing(Question::TopVoltage, {"0.5", "0", "1"}),
         DialogueRefusal{kTopVoltageQuestion, "Must be greater than or equal to 1!"}},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(join(c.lines));
        std::ostringstream out;
        CoilDesign design;
        DialogueProgress progress;
        ask_design(design, DialogueIo{in, out}, &progress);
        ASSERT_EQ(progress.last_refusal.has_value(), c.refusal.has_value());
        if (c.refusal) {
            EXPECT_EQ(progress.last_refusal->question, c.refusal->question);
            EXPECT_EQ(progress.last_refusal->message, c.refusal->message);
            EXPECT_NE(out.str().find(" " + c.refusal->message), std::string::npos);
        }
    }
}

TEST(Dialogue, RejectedAnswersUseUpTheirLine) {
    // The walls must be at least half the ceiling away: the ceiling as answered on
    // the line after its rejected answer.
    const DialogueRun run = from_file(Answers(Coil::Bare)
                                          .set(Question::Ceiling, {"-1", "100"})
                                          .set(Question::Walls, {"49.9", "0", "50"}));
    ASSERT_EQ(run.phase, DesignPhase::Confirmed);
    EXPECT_EQ(run.design.Ceil, 100.0f);
    EXPECT_EQ(run.design.Wall, 50.0f);
    EXPECT_TRUE(contains(run.console, " How HIGH is the CEILING?\n Must be greater than zero!\n"
                                      " How HIGH is the CEILING?\n How FAR"));
    EXPECT_TRUE(contains(run.console,
                         " How FAR are the WALLs from the coil?\n The walls are too close to the "
                         "coil!\n How FAR are the WALLs from the coil?\n Must be greater than "
                         "zero!\n How FAR are the WALLs from the coil?\n What is the HEIGHT"));
    EXPECT_EQ(occurrences(run.console, " How HIGH is the CEILING?\n"), 2);
}

TEST(Dialogue, ArraySizeLimits) {
    const std::pair<const char*, bool> cases[] = {
        {"100", true}, {"100000", true},    {"99.999999", true}, {"250.5", true},
        {"99", false}, {"100000.5", false}, {"1e6", false},      {"-5", false},
    };
    for (const auto& [size, accepted] : cases) {
        // An accepted size completes the dialogue (the largest grids are then
        // refused for their memory, after the summary).
        const DialogueRun run = from_file(Answers(Coil::Bare).set(Question::ArraySize, {size}));
        EXPECT_EQ(contains(run.console, " Grid Size = "), accepted) << size;
        EXPECT_EQ(contains(run.console, " Must be between 100 and 100000!\n"), !accepted) << size;
    }
}

TEST(Dialogue, ConfirmationAcceptsOnlyANumberOtherThanZero) {
    const std::pair<const char*, bool> cases[] = {
        {"1", true},    {"2", true}, {"-1", true}, {"0.5", true},  {"0", false},
        {"0.0", false}, {"", false}, {"y", false}, {"yes", false}, {"-0", false},
    };
    for (const auto& [answer, confirmed] : cases) {
        const DialogueRun run =
            from_file(Answers(Coil::Bare).set(Question::Confirmation, {answer}));
        EXPECT_EQ(run.phase == DesignPhase::Confirmed, confirmed) << '"' << answer << '"';
    }
}

TEST(Dialogue, WarningsAreTestedOnTheirOwnAtTheirBoundaries) {
    struct Case {
        const char* ceiling;
        const char* walls;
        const char* primary_height;
        const char* base;
        const char* length;
        bool walls_warning, length_warning, primary_warning;
    };
    const Case cases[] = {
        {"100", "100", "10", "10", "25", false, false, false},
        {"100", "150", "10", "10", "20", true, true, false},
        {"100", "150", "30", "10", "20", true, true, true},
        {"100", "60", "10", "10", "24.9", false, true, false},
    };
    for (const Case& c : cases) {
        const std::string console =
            from_file(Answers(Coil::Bare)
                          .set(Question::Ceiling, {c.ceiling})
                          .set(Question::Walls, {c.walls})
                          .set(Question::PrimaryInnerHeight, {c.primary_height})
                          .set(Question::PrimaryOuterHeight, {c.primary_height})
                          .set(Question::SecondaryBase, {c.base})
                          .set(Question::SecondaryLength, {c.length})
                          .set(Question::Confirmation, {"0"}))
                .console;
        EXPECT_EQ(contains(console, " WARNING! - Walls are further than the ceiling height.\n"),
                  c.walls_warning);
        EXPECT_EQ(contains(console, " WARNING! - Coil is less than 1/4 of the room height.\n"),
                  c.length_warning);
        EXPECT_EQ(contains(console,
                           " WARNING! - Primary height is greater than secondary base height.\n"),
                  c.primary_warning);
    }
}

// A terminal where none can stand is warned of, the answers kept as they are: a
// first terminal height of 0 is the top of the winding.
TEST(Dialogue, TerminalsWhereNoTerminalCanStandAreWarnedOf) {
    struct Case {
        const char* what;
        std::vector<const char*> terminal1; // centre height, cord diameter, ring diameter
        std::vector<const char*> terminal2;
        std::vector<const char*> rail; // height, diameter
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"the bundled toroid", {"38", "4", "16"}, {"0", "0", "0"}, {"0", "0"}, {}},
        {"a toroid in the primary, below the winding",
         {"8", "4", "16"},
         {"0", "0", "0"},
         {"0", "0"},
         {"Terminal-1 center is below the top of the secondary.",
          "Terminal-1 overlaps the primary.",
          "Terminal-1 reaches the measuring circle: the capacitance is not the coil's (a higher "
          "ceiling gives a larger circle)."}},
        {"a small sphere at the top of the winding",
         {"0", "4", "0"},
         {"0", "0", "0"},
         {"0", "0"},
         {}},
        {"a sphere wider than the winding at its top",
         {"0", "8", "0"},
         {"0", "0", "0"},
         {"0", "0"},
         {"Terminal-1 overlaps the secondary winding."}},
        {"a cord just touching the strike rail",
         {"38", "4", "16"},
         {"0", "0", "0"},
         {"36", "16"},
         {}},
        {"a cord round the strike rail",
         {"38", "4", "16"},
         {"0", "0", "0"},
         {"37", "16"},
         {"Terminal-1 overlaps the strike rail."}},
        {"the second terminal on the strike rail",
         {"38", "4", "16"},
         {"46", "4", "16"},
         {"45", "16"},
         {"Terminal-2 overlaps the strike rail."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string console =
            from_file(Answers(Coil::Terminated)
                          .set(Question::PrimaryInnerHeight, {"8"})
                          .set(Question::PrimaryInnerDiameter, {"8"})
                          .set(Question::PrimaryOuterDiameter, {"24"})
                          .set(Question::PrimaryOuterHeight, {"8"})
                          .set(Question::StrikeRailHeight, {c.rail[0]})
                          .set(Question::StrikeRailDiameter, {c.rail[1]})
                          .set(Question::SecondaryBase, {"10"})
                          .set(Question::SecondaryDiameter, {"6"})
                          .set(Question::SecondaryLength, {"24"})
                          .set(Question::Terminal1Height, {c.terminal1[0]})
                          .set(Question::Terminal1Diameter, {c.terminal1[1]})
                          .set(Question::Toroid1Diameter, {c.terminal1[2]})
                          .set(Question::Terminal2Height, {c.terminal2[0]})
                          .set(Question::Terminal2Diameter, {c.terminal2[1]})
                          .set(Question::Toroid2Diameter, {c.terminal2[2]})
                          .set(Question::Confirmation, {"0"}))
                .console;
        std::vector<std::string> warnings;
        const std::string marker = " WARNING! - Terminal-";
        for (std::size_t at = console.find(marker); at != std::string::npos;
             at = console.find(marker, at + 1)) {
            const std::size_t start = at + std::string(" WARNING! - ").size();
            warnings.push_back(console.substr(start, console.find('\n', at) - start));
        }
        EXPECT_EQ(warnings, c.warnings);
        EXPECT_TRUE(contains(console, " Is this correct (y=1/n=0) ?\n"))
            << "a warning refuses nothing";
    }
}

// The bundled toroid example (inches, array size 150) with the answers of a case.
Answers toroid_example() {
    return Answers(Coil::Terminated)
        .set(Question::ArraySize, {"150"})
        .set(Question::Units, {"3"})
        .set(Question::Ceiling, {"96"})
        .set(Question::Walls, {"72"})
        .set(Question::PrimaryInnerHeight, {"8"})
        .set(Question::PrimaryInnerDiameter, {"8"})
        .set(Question::PrimaryOuterDiameter, {"24"})
        .set(Question::PrimaryOuterHeight, {"8"})
        .set(Question::SecondaryBase, {"10"})
        .set(Question::SecondaryDiameter, {"6"})
        .set(Question::SecondaryLength, {"24"})
        .set(Question::SecondaryTurns, {"900"})
        .set(Question::WireGauge, {"24"})
        .set(Question::Inductance, {"25"})
        .set(Question::Terminal1Height, {"38"})
        .set(Question::Terminal1Diameter, {"4"})
        .set(Question::Toroid1Diameter, {"16"})
        .set(Question::Confirmation, {"0"});
}

// Every " WARNING! - " line of a console text, without its marker.
std::vector<std::string> warnings_in(const std::string& console) {
    std::vector<std::string> warnings;
    const std::string marker = " WARNING! - ";
    for (std::size_t at = console.find(marker); at != std::string::npos;
         at = console.find(marker, at + 1)) {
        const std::size_t start = at + marker.size();
        warnings.push_back(console.substr(start, console.find('\n', at) - start));
    }
    return warnings;
}

// What the grid cannot hold of the design, and a winding the wire table cannot
// give, are warned of in the summary; the design is still calculated.
TEST(Dialogue, WhatTheGridOrTheWireTableCannotHoldIsWarnedOf) {
    const std::string reaches = "Terminal-1 reaches the measuring circle: the capacitance is not "
                                "the coil's (a higher ceiling gives a larger circle).";
    struct Case {
        const char* what;
        std::vector<std::pair<Question, const char*>> answers;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"the bundled toroid", {}, {}},
        {"a toroid of 64 inside the circle", {{Question::Toroid1Diameter, "64"}}, {}},
        {"a toroid of 80 through the circle", {{Question::Toroid1Diameter, "80"}}, {reaches}},
        {"a terminal of no size",
         {{Question::Terminal1Diameter, "0"}, {Question::Toroid1Diameter, "0"}},
         {"Terminal-1 has no size: it is painted as the one cell at its centre and adds "
          "nothing to the coil."}},
        {"a 0.5 in sphere at array size 150",
         {{Question::Terminal1Diameter, "0.5"}, {Question::Toroid1Diameter, "0"}},
         {"Terminal-1 is smaller than a grid cell: it is painted as the one cell at its "
          "centre and adds nothing to the coil; use a larger array size."}},
        {"a 0.5 in sphere at array size 300",
         {{Question::ArraySize, "300"},
          {Question::Terminal1Diameter, "0.5"},
          {Question::Toroid1Diameter, "0"}},
         {}},
        {"a toroid of cord 0",
         {{Question::Terminal1Diameter, "0"}},
         {"Terminal-1's cord diameter is 0: the toroid is painted as a flat disc one cell "
          "thick."}},
        {"a strike rail in the toroid's plane",
         {{Question::StrikeRailHeight, "38"}, {Question::StrikeRailDiameter, "10"}},
         {"The strike rail lies on Terminal-1, which is painted over it: the rail is dropped "
          "from the grid."}},
        {"a strike rail inside the toroid's tube, warned of once",
         {{Question::StrikeRailHeight, "38"}, {Question::StrikeRailDiameter, "16"}},
         {"Terminal-1 overlaps the strike rail."}},
        {"a strike rail on the winding",
         {{Question::StrikeRailHeight, "20"}, {Question::StrikeRailDiameter, "6"}},
         {"The strike rail lies on the secondary winding, which is painted over it: the rail "
          "is dropped from the grid."}},
        {"a strike rail on the floor",
         {{Question::StrikeRailDiameter, "30"}},
         {"The strike rail lies on the floor, which is grounded already: the rail is dropped "
          "from the grid."}},
        {"AWG 60",
         {{Question::WireGauge, "60"}},
         {"The wire gauge 60 lies outside the wire table, from 0000 (-3) to 56."}},
        {"AWG 100",
         {{Question::WireGauge, "100"}},
         {"The wire gauge 100 lies outside the wire table, from 0000 (-3) to 56."}},
        {"AWG 56, the table's thinnest", {{Question::WireGauge, "56"}}, {}},
        // 0000 in an answers file is the number 0, gauge 0 (4/0 would need 414 in).
        {"900 turns of 0000 on 24 in",
         {{Question::WireGauge, "0000"}},
         {"The turns cannot fit on the winding length: 900 turns of AWG 0 need at least 292.4 "
          "in of winding, the Secondary Length is 24 in."}},
        {"1000 turns of AWG 0 on 24 in",
         {{Question::SecondaryTurns, "1000"}, {Question::WireGauge, "0"}},
         {"The turns cannot fit on the winding length: 1000 turns of AWG 0 need at least 324.9 "
          "in of winding, the Secondary Length is 24 in."}},
        // 73 turns of the 0.3249 in wire fill 23.72 in.
        {"73 turns of AWG 0 on 24 in",
         {{Question::SecondaryTurns, "73"}, {Question::WireGauge, "0"}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Answers answers = toroid_example();
        for (const auto& [question, answer] : c.answers) {
            answers.set(question, {answer});
        }
        const std::string console = from_file(answers).console;
        EXPECT_EQ(warnings_in(console), c.warnings);
        EXPECT_TRUE(contains(console, " Is this correct (y=1/n=0) ?\n"))
            << "a warning refuses nothing";
    }
}

TEST(Dialogue, BareCoilSummaryShowsTheTopOfTheWindingAndNoTerminal) {
    const std::string console = from_file(Answers(Coil::Bare)
                                              .set(Question::SecondaryBase, {"10"})
                                              .set(Question::SecondaryLength, {"40"}))
                                    .console;
    EXPECT_TRUE(contains(console, " Terminal-1 Height (center) = 50.000000\n"
                                  " Terminal-1 Cord Diameter = 0.000000\n"
                                  " Terminal-1 C-C Diameter (toroid only) = 0.000000\n"
                                  " Terminal-2 Height (center) = 50.000000\n"
                                  " Terminal-2 Cord Diameter = 0.000000\n"
                                  " Terminal-2 C-C Diameter (toroid only) = 0.000000\n"));
}

TEST(KeyboardRestart, RefusalBringsBackTheFirstQuestionAndKeepsEveryValue) {
    // The terminal diameters 40 and 4 become radii 20 and 2; the second dialogue
    // answers nothing but the coil kind, whose kept 0 (terminated) is rejected.
    const Lines first = Answers(Coil::Terminated)
                            .set(Question::Terminal1Diameter, {"40"})
                            .set(Question::Terminal2Diameter, {"4"})
                            .set(Question::Confirmation, {"0"})
                            .lines();
    const Lines second =
        Answers(Coil::Terminated).keeping_every_value().set(Question::CoilKind, {"", "2"}).lines();
    const DialogueRun run = from_keyboard(with(first, second));
    ASSERT_EQ(run.phase, DesignPhase::Confirmed);
    EXPECT_EQ(run.design.TermR, 20.0f) << "a kept radius is never halved again";
    EXPECT_EQ(run.design.TermR2, 2.0f);
    EXPECT_EQ(run.design.SecInd, 0.03f) << "kept henries are not divided again";
    EXPECT_EQ(run.design.Acc, 120.0f);
    EXPECT_EQ(occurrences(run.console, " Input an ARRAY SIZE 100"), 2);
    EXPECT_EQ(occurrences(run.console, " Terminal-2 Cord Diameter = 4.000000\n"), 2);
    EXPECT_EQ(occurrences(run.console, " Must input 1 or 2!\n"), 1);
}

TEST(KeyboardRestart, RejectedArraySizeIsCutDownAndKept) {
    // The first dialogue ends at its rejected array size; the second keeps it.  The
    // grid of this size is then refused for its memory before the confirmation, and
    // the keyboard ends.
    const Lines second =
        Answers(Coil::Bare).set(Question::ArraySize, {""}).lines_before(Question::Confirmation);
    const DialogueRun run = from_keyboard(with({"100000.5"}, second));
    EXPECT_EQ(run.design.Acc, 100000.0f);
    EXPECT_TRUE(contains(run.console, " Must be between 100 and 100000!\n Input an ARRAY SIZE"));
    EXPECT_TRUE(contains(run.console, " Grid Size = 100000.000000\n"));
}

TEST(KeyboardRestart, BareCoilAfterTerminatedClearsTheTerminals) {
    const DialogueRun run =
        from_keyboard(with(Answers(Coil::Terminated).set(Question::Confirmation, {"0"}).lines(),
                           Answers(Coil::Bare).lines()));
    ASSERT_EQ(run.phase, DesignPhase::Confirmed);
    const CoilDesign& d = run.design;
    EXPECT_EQ(d.Bare, 1.0f);
    EXPECT_EQ(d.TermR, 0.0f);
    EXPECT_EQ(d.TermD, 0.0f);
    EXPECT_EQ(d.TermR2, 0.0f);
    EXPECT_EQ(d.TermD2, 0.0f);
    EXPECT_EQ(d.TermH, 80.0f);
    EXPECT_EQ(d.TermH2, 80.0f);
}

TEST(AnswersFile, RestartsEndTheRunInsteadOfRepeating) {
    const std::string repeat = " The answers in input.txt lead back to the first question; "
                               "correct the file and run again.\n";
    const Lines refused = Answers(Coil::Bare).set(Question::Confirmation, {"0"}).lines();
    const Lines rejected_size = {"99"};
    for (const Lines& answers : {refused, rejected_size}) {
        ScriptedRun run(join(answers), ScriptedRun::Source::AnswersFile);
        CoilDesign design;
        EXPECT_EQ(obtain_confirmed_design(design, run.environment()), DesignPhase::Ended);
        EXPECT_EQ(run.attachments(), 1);
        const std::string console = run.console_text();
        ASSERT_GE(console.size(), repeat.size());
        EXPECT_EQ(console.substr(console.size() - repeat.size()), repeat);
    }
}

TEST(AnswersFile, EndOfInputEndsTheDialogueWithAMessage) {
    const std::string ended = " The input ended before the design was complete.\n";
    const Answers bare(Coil::Bare);
    const Lines cases[] = {
        {},                                                // nothing at all
        bare.lines_before(Question::CoilKind),             // mid-dialogue
        with(bare.lines_before(Question::Ceiling), {"0"}), // a rejected ceiling, then nothing
        bare.lines_before(Question::Confirmation),         // no confirmation answer
    };
    for (const Lines& answers : cases) {
        for (auto source : {ScriptedRun::Source::AnswersFile, ScriptedRun::Source::Keyboard}) {
            const DialogueRun run = run_dialogue(answers, source);
            EXPECT_EQ(run.phase, DesignPhase::Ended);
            ASSERT_GE(run.console.size(), ended.size());
            EXPECT_EQ(run.console.substr(run.console.size() - ended.size()), ended);
        }
    }
}

} // namespace orvalix
