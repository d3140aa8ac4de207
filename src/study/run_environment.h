#pragma once

#include "dialogue/console.h"

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>

namespace orvalix {

// Everything a run touches outside itself, so that tests can hand in their own.
struct RunEnvironment {
    std::ostream& out;               // console output
    std::ostream& errors;            // problems with the files
    std::filesystem::path directory; // where "input.txt" is read and the files are written
    std::function<AnswerSource()> attach_answers;                // the dialogue's input
    std::function<std::unique_ptr<std::istream>()> open_console; // the final prompt's input
};

// The environment of the real program: standard output and error, the working
// directory, "input.txt" or the console device.
RunEnvironment process_environment();

} // namespace orvalix
