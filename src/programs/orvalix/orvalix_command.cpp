#include "programs/orvalix/orvalix_command.h"

#include "base/console_messages.h"

#include <string_view>

namespace orvalix {

namespace {

constexpr const char* kUsage =
    "Usage: orvalix\n"
    "       orvalix --help | --version\n"
    "\n"
    "Predicts the resonant frequency of a Tesla coil's secondary from its geometry.\n"
    "It reads the design from input.txt in the working directory, one answer a line\n"
    "(lines that begin with \"*\" are skipped), or asks for it at the console when there\n"
    "is no input.txt; shows the design with its warnings and asks to confirm it; then\n"
    "calculates in passes of 1000 sweeps until the capacitance settles, and writes\n"
    "into the working directory:\n"
    "  output.txt   the design and one line per pass: sweeps, C (pF), change (%),\n"
    "               F (Hz)\n"
    "  diag.csv     the node map of the grid\n"
    "  voutput.csv  the potentials of the last pass (volts)\n"
    "  soutput.csv  the field strength of the last pass (volts per inch)\n"
    "CONTROL-C stops a run; the files keep its last whole pass.\n"
    "\n"
    "Programs beside it, on the same input.txt:\n"
    "  orvalix-inductance  the secondary's inductance from its winding\n"
    "  orvalix-primary     the primary's tap for a tank capacitor, and the coupling\n"
    "  orvalix-sweep       a design with one answer varied, or searched for a frequency\n"
    "  orvalix-resonance   the winding's own resonances\n"
    "  orvalix-studio      the design page in a browser\n"
    "\n"
    "Exit status: 0 when the stop test ended the run and every file was written, 1\n"
    "when the run could not be finished (the answers end, a file cannot be written,\n"
    "another run is calculating in the folder), 2 for an argument it does not take.\n";

// The banner's version line without its blanks.
std::string_view version_line() {
    std::string_view line = kVersionLines;
    line = line.substr(0, line.find('\n'));
    const std::size_t first = line.find_first_not_of(' ');
    const std::size_t last = line.find_last_not_of(' ');
    return first == std::string_view::npos ? line : line.substr(first, last - first + 1);
}

} // namespace

std::optional<int> answer_command_line(const std::vector<std::string>& arguments, std::ostream& out,
                                       std::ostream& errors) {
    if (arguments.empty()) {
        return std::nullopt;
    }
    bool help = false;
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            help = true;
        } else if (argument != "--version") {
            errors << "orvalix: unexpected argument '" << argument
                   << "': orvalix reads its answers from input.txt or the console and takes "
                      "no argument but --help and --version\n";
            return 2;
        }
    }
    if (help) {
        out << kUsage;
    } else {
        out << version_line() << "\n";
    }
    out.flush();
    return 0;
}

} // namespace orvalix
