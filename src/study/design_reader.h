#pragma once

#include "base/coil_design.h"
#include "dialogue/parameter_dialogue.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The design of a coil read for a program beside orvalix, exactly as orvalix reads
// it: the answers file through the dialogue.  Answers typed at the keyboard leave no
// answers file; then the design listing at the head of orvalix's run log
// (output.txt) stands in for it, when it gives the same design back.

namespace orvalix {

// An answer a program's figures need: its question and the name messages give it.
struct NeededAnswer {
    int question;
    const char* name;
};

struct DesignRequest {
    std::filesystem::path directory; // where a relative file name is found
    std::optional<std::string> file; // the answers file named; else input.txt
    std::string missing_hint;        // follows "no input.txt to read" when there is none
    std::span<const NeededAnswer> needed;
};

struct DesignRead {
    CoilDesign design;          // as the dialogue stored it; lengths in the user's unit
    std::string source;         // the answers' file, for messages
    std::filesystem::path path; // that file
    bool from_run_log = false;  // the answers are those of output.txt's design listing
    DialogueOutcome outcome = DialogueOutcome::InputEnded;
    std::vector<int> refused; // the question of each refused answer, in order

    // Refused answers to the questions up to `question`: those that moved the later
    // answers to later lines.
    int refusals_up_to(int question) const;
};

// Reads the design; nothing when every needed answer was accepted, else the one line
// (without the program's name) that names the file and the question or answer that
// stops it.
std::optional<std::string> read_design(const DesignRequest& request, DesignRead& read);

// The answers file that the design listing of a run log's text gives back: the
// listing's values as answers, one a line, in the order the dialogue asks them.
// Nothing when the text holds no whole listing.
std::optional<std::string> answers_from_listing(const std::string& run_log);

// The secondary's winding as the programs check it, each value with the name that a
// message gives it (an option, or a file's question).
struct WindingCheck {
    double diameter;
    double length;
    double turns;
    double gauge;
    std::string diameter_name;
    std::string length_name;
    std::string turns_name;
    std::string gauge_name;
};

// "<name>: <problem>" for the first value a winding cannot have; nothing when all
// can be.
std::optional<std::string> winding_problem(const WindingCheck& winding);

} // namespace orvalix
