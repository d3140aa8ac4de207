#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace orvalix {

// Where orvalix-sweep reads and writes, so that tests can hand in their own.
struct SweepCommandIo {
    std::ostream& out;               // the table, the search's answer, or the usage text
    std::ostream& errors;            // messages, and the progress line
    std::filesystem::path directory; // where input.txt is read and sweep/ is written
    bool show_progress = false;      // keep one progress line on `errors` (a terminal)
    int cpus = 1;                    // the CPUs the sweep's runs share
    int columns = 0;                 // the terminal's width for the progress line; 0: unknown
};

// orvalix-sweep: calculates variants of a design, each with one or two answers of
// its input.txt replaced, several at once, and tabulates their capacitance and
// frequency; or searches the value of one answer that gives a target frequency;
// or writes the variants' folders for a batch scheduler and collects their results.
// `arguments` are the command-line arguments without the program name.  Returns the
// exit status: 0 after the table (or --help), 1 for a bad value, a variant that
// failed, a file that was not written, a target not bracketed or a collected row
// without its result, 2 for a usage error.
int run_sweep_command(const std::vector<std::string>& arguments, const SweepCommandIo& io);

} // namespace orvalix
