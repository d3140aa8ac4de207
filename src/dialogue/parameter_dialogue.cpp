#include "dialogue/parameter_dialogue.h"

#include "base/coil_design.h"
#include "base/units.h"
#include "dialogue/answer_reader.h"
#include "dialogue/questions.h"

#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace orvalix {

namespace {

constexpr const char* kNotBelowZero = " Must be greater than or equal to zero!\n";
constexpr const char* kNotBelowZeroNoLineEnd = " Must be greater than or equal to zero!";
constexpr const char* kAboveZero = " Must be greater than zero!\n";

enum class Answer { Number, NoNumber, Ended };

// One asking of a question: prints the prompt, reads an answer line and stores its
// number (if any) in the member.
class Questioner {
  public:
    Questioner(DialogueIo io, DialogueProgress* progress) : io_(io), progress_(progress) {}

    void print(const char* text) { io_.out << text; }

    // Prints the message of the refusal just judged and records it.
    void refuse(const char* message) {
        print(message);
        if (progress_ == nullptr) {
            return;
        }
        std::string_view text(message);
        while (!text.empty() && text.front() == ' ') {
            text.remove_prefix(1);
        }
        while (!text.empty() && text.back() == '\n') {
            text.remove_suffix(1);
        }
        progress_->last_refusal = DialogueRefusal{refused_question_, std::string(text)};
    }

    // Records the verdict on the answer just read to question `number`.
    void judged(int number, bool accepted) {
        if (!accepted) {
            refused_question_ = number;
        }
        if (progress_ == nullptr) {
            return;
        }
        std::string_view line(buffer_.text);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        progress_->answer_line = std::string(line);
        if (accepted) {
            progress_->last_answered = number;
        } else {
            ++progress_->refused;
        }
        if (progress_->on_answer) {
            progress_->on_answer(number, accepted);
        }
    }

    Answer read_float(float& member) { return read_number(member, parse_float_answer); }
    Answer read_int(std::int32_t& member) { return read_number(member, parse_int_answer); }

    // Asks a length or count that must not be negative until it is accepted.
    // Returns the reading of the accepted asking, or Ended.
    Answer ask_not_negative(int number, const char* prompt, float& member,
                            const char* message = kNotBelowZero) {
        for (;;) {
            print(prompt);
            const Answer answer = read_float(member);
            if (answer == Answer::Ended) {
                return answer;
            }
            const bool accepted = question(number).bounds.holds(member);
            judged(number, accepted);
            if (accepted) {
                return answer;
            }
            refuse(message);
        }
    }

  private:
    // Reads an answer line and stores its number, if it holds one, in the member.
    template <typename Number, typename Parse> Answer read_number(Number& member, Parse parse) {
        io_.out.flush();
        if (!read_answer(io_.in, buffer_)) {
            return Answer::Ended;
        }
        if (const std::optional<Number> value = parse(buffer_)) {
            member = *value;
            return Answer::Number;
        }
        return Answer::NoNumber;
    }

    DialogueIo io_;
    DialogueProgress* progress_;
    int refused_question_ = 0;
    AnswerBuffer buffer_;
};

bool ask_array_size(Questioner& q, CoilDesign& d, bool& ended) {
    q.print(" Input an ARRAY SIZE 100 (min) to 1000 (or more...).\n");
    q.print(" The higher the number, the longer it takes to calculate.\n");
    if (q.read_float(d.Acc) == Answer::Ended) {
        ended = true;
        return false;
    }
    const bool accepted = question(1).bounds.holds(d.Acc);
    q.judged(1, accepted);
    if (accepted) {
        return true;
    }
    d.Acc = std::floor(d.Acc);
    q.refuse(" Must be between 100 and 100000!\n");
    return false;
}

bool ask_units(Questioner& q, CoilDesign& d) {
    q.print(" Input the measurement UNITs you are using.\n");
    q.print(" 1 = mm\n 2 = cm\n 3 = inches\n 4 = feet\n 5 = meters\n");
    q.print(" All dimension inputs will be in these units.\n");
    for (;;) {
        q.print(" Units ");
        if (q.read_int(d.MultD) == Answer::Ended) {
            return false;
        }
        const bool accepted = question(2).bounds.holds(d.MultD);
        q.judged(2, accepted);
        if (accepted) {
            d.Mult = inches_per_unit(d.MultD);
            return true;
        }
        q.refuse(" Try again!\n");
    }
}

bool ask_coil_kind(Questioner& q, CoilDesign& d) {
    for (;;) {
        q.print(" Is the secondary BARE or TERMINATED?\n 1 = BARE\n 2 = TERMINATED\n");
        if (q.read_float(d.Bare) == Answer::Ended) {
            return false;
        }
        // 1 or 2 exactly: the bounds, and a whole number.
        q.judged(3, d.Bare == 1 || d.Bare == 2);
        if (d.Bare == 1 || d.Bare == 2) {
            if (d.Bare == 2) {
                d.Bare = 0;
            }
            return true;
        }
        q.refuse(" Must input 1 or 2!\n");
    }
}

bool ask_room(Questioner& q, CoilDesign& d) {
    for (;;) {
        q.print(" How HIGH is the CEILING?\n");
        if (q.read_float(d.Ceil) == Answer::Ended) {
            return false;
        }
        const bool accepted = question(4).bounds.holds(d.Ceil);
        q.judged(4, accepted);
        if (accepted) {
            break;
        }
        q.refuse(kAboveZero);
    }
    for (;;) {
        q.print(" How FAR are the WALLs from the coil?\n");
        if (q.read_float(d.Wall) == Answer::Ended) {
            return false;
        }
        const bool in_bounds = question(5).bounds.holds(d.Wall);
        q.judged(5, in_bounds && d.Ceil <= 2.0 * d.Wall);
        if (!in_bounds) {
            q.refuse(kAboveZero);
        } else if (!(d.Ceil <= 2.0 * d.Wall)) {
            q.refuse(" The walls are too close to the coil!\n");
        } else {
            break;
        }
    }
    return true;
}

bool ask_inductance(Questioner& q, CoilDesign& d) {
    for (;;) {
        q.print(" What is the INDUCTANCE in MILLI-HENRIES of the SECONDARY?\n");
        const Answer answer = q.read_float(d.SecInd);
        if (answer == Answer::Ended) {
            return false;
        }
        if (answer == Answer::Number) {
            d.SecInd = static_cast<float>(d.SecInd / 1000.0);
        }
        const bool accepted = question(17).bounds.holds(d.SecInd);
        q.judged(17, accepted);
        if (accepted) {
            return true;
        }
        q.refuse(kAboveZero);
    }
}

// Questions 18 to 23: the two top terminals of a terminated coil.
bool ask_terminals(Questioner& q, CoilDesign& d) {
    constexpr const char* kToroidPrompt =
        " What is the CENTER to CENTER DIAMETER of the TOROID?\n Enter 0 if it is a sphere.\n";

    if (q.ask_not_negative(
            18, " What is the HEIGHT from the floor to the CENTER of the FIRST TOP TERMINAL?\n",
            d.TermH) == Answer::Ended) {
        return false;
    }
    if (d.TermH == 0) {
        d.TermH = d.SecL + d.SecB;
    }
    Answer answer = q.ask_not_negative(
        19, " What is the DIAMETER of the FIRST TERMINAL (sphere or toroid cord)?\n", d.TermR);
    if (answer == Answer::Ended) {
        return false;
    }
    if (answer == Answer::Number) {
        d.TermR = d.TermR / 2;
    }
    if (q.ask_not_negative(20, kToroidPrompt, d.TermD) == Answer::Ended) {
        return false;
    }
    if (q.ask_not_negative(
            21, " What is the HEIGHT from the floor to the CENTER of the SECOND TOP TERMINAL?\n",
            d.TermH2, kNotBelowZeroNoLineEnd) == Answer::Ended) {
        return false;
    }
    if (d.TermH > d.TermH2) {
        d.TermH2 = d.TermH;
    }
    answer = q.ask_not_negative(
        22, " What is the DIAMETER of the SECOND TERMINAL (sphere or toroid cord)?\n", d.TermR2,
        kNotBelowZeroNoLineEnd);
    if (answer == Answer::Ended) {
        return false;
    }
    if (answer == Answer::Number) {
        d.TermR2 = d.TermR2 / 2;
    }
    return q.ask_not_negative(23, kToroidPrompt, d.TermD2) != Answer::Ended;
}

void place_bare_terminals(CoilDesign& d) {
    d.TermH = d.SecL + d.SecB;
    d.TermH2 = d.TermH;
    d.TermR = 0;
    d.TermD = 0;
    d.TermR2 = 0;
    d.TermD2 = 0;
}

bool ask_top_voltage(Questioner& q, CoilDesign& d) {
    for (;;) {
        d.TermV = 1;
        q.print(" What is the TOP VOLTAGE (enter 1 for default)?\n");
        if (q.read_float(d.TermV) == Answer::Ended) {
            return false;
        }
        const bool accepted = question(kTopVoltageQuestion).bounds.holds(d.TermV);
        q.judged(kTopVoltageQuestion, accepted);
        if (accepted) {
            return true;
        }
        q.refuse(" Must be greater than or equal to 1!\n");
    }
}

} // namespace

DialogueOutcome ask_design(CoilDesign& d, DialogueIo io, DialogueProgress* progress) {
    Questioner q(io, progress);
    bool ended = false;
    if (!ask_array_size(q, d, ended)) {
        return ended ? DialogueOutcome::InputEnded : DialogueOutcome::ArraySizeRejected;
    }
    struct LengthQuestion {
        int number;
        const char* prompt;
        float CoilDesign::*member;
        const char* message;
    };
    static constexpr LengthQuestion kPrimaryAndSecondary[] = {
        {6, " What is the HEIGHT from the floor to the INNER TURN of the PRIMARY coil?\n",
         &CoilDesign::PriH, kNotBelowZero},
        {7, " What is the INNER DIAMETER of your PRIMARY coil?\n", &CoilDesign::PriD0,
         kNotBelowZero},
        {8, " What is the OUTER DIAMETER of your PRIMARY coil?\n", &CoilDesign::PriD,
         kNotBelowZero},
        {9, " What is the HEIGHT from the floor to the OUTER TURN of the PRIMARY?\n",
         &CoilDesign::PriH1, kNotBelowZero},
        {10, " What is the HEIGHT from the floor to the STRIKE RAIL (0 if none)?\n",
         &CoilDesign::StriH, kNotBelowZero},
        {11, " What is the DIAMETER of the the STRIKE RAIL loop (0 if none)?\n", &CoilDesign::StriD,
         kNotBelowZero},
        {12, " What is the HEIGHT from the floor to the FIRST WINDING of the SECONDARY coil?\n",
         &CoilDesign::SecB, kNotBelowZero},
        {13, " What is the DIAMETER of your SECONDARY coil?\n", &CoilDesign::SecD,
         kNotBelowZeroNoLineEnd},
        {14, " What is the LENGTH of your SECONDARY coil?\n", &CoilDesign::SecL, kNotBelowZero},
        {15, " How many TURNS are on the SECONDARY coil?\n", &CoilDesign::SecT, kNotBelowZero},
        {16, " What is the WIRE AWG SIZE of your SECONDARY coil?\n", &CoilDesign::Sawg,
         kNotBelowZero},
    };
    bool complete = ask_units(q, d) && ask_coil_kind(q, d) && ask_room(q, d);
    for (const LengthQuestion& question : kPrimaryAndSecondary) {
        complete =
            complete && q.ask_not_negative(question.number, question.prompt, d.*question.member,
                                           question.message) != Answer::Ended;
    }
    complete = complete && ask_inductance(q, d);
    if (complete) {
        if (is_bare(d)) {
            place_bare_terminals(d);
        } else {
            complete = ask_terminals(q, d);
        }
    }
    complete = complete && ask_top_voltage(q, d);
    return complete ? DialogueOutcome::Completed : DialogueOutcome::InputEnded;
}

} // namespace orvalix
