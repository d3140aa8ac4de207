#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

namespace orvalix {

struct CoilDesign;

// Where the dialogue reads its answers and writes its questions.
struct DialogueIo {
    std::istream& in;
    std::ostream& out;
};

enum class DialogueOutcome {
    Completed,         // every answer member holds a validated value in its stored form
    ArraySizeRejected, // the array size was out of range; its message has been printed
    InputEnded,        // the answers ran out before the dialogue was complete
};

// The questions are numbered in the order they are asked: 1 the array size, 2 the
// units, 3 bare or terminated, 4 and 5 the room, 6 to 16 the primary, strike rail
// and secondary, 17 the inductance, 18 to 23 the terminals (a terminated coil
// only) and 24 the top voltage.
inline constexpr int kTopVoltageQuestion = 24;

// A refused answer: its question and the message the dialogue printed for it,
// without the leading blank and the line end ("Must be greater than zero!").
struct DialogueRefusal {
    int question = 0;
    std::string message;
};

// How far a dialogue got, kept up to date as it reads its answers.
struct DialogueProgress {
    // The number of the last question whose answer was accepted; 0 before the first.
    int last_answered = 0;
    // Answers refused (each makes its question be asked again on the next line).
    int refused = 0;
    // The last refusal, once its message is printed; nothing before the first.
    std::optional<DialogueRefusal> last_refusal;
    // The answer line last judged as the dialogue read it: at most 255 characters
    // (a longer line is read in pieces, each an answer line), without its line end.
    std::string answer_line;
    // When set, called for every answer line the dialogue reads, once it has judged
    // it: the question's number and whether the answer was accepted.  Comment lines
    // are no answers; the confirmation's answer comes after question 24.
    std::function<void(int question, bool accepted)> on_answer;
};

// Asks the whole design, question by question, validating each answer and storing
// it in its stored form.  Members keep their values when an answer line holds no
// number, so a restarted dialogue keeps what the previous one stored.  `progress`,
// when given, is updated answer by answer.
DialogueOutcome ask_design(CoilDesign& design, DialogueIo io, DialogueProgress* progress = nullptr);

} // namespace orvalix
