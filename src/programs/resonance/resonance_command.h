#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace orvalix {

// Where orvalix-resonance reads and writes, so that tests can hand in their own.
struct ResonanceCommandIo {
    std::ostream& out;               // the report, or the usage text
    std::ostream& errors;            // the one-line message of a bad value or usage
    std::filesystem::path directory; // where input.txt is read and resonance.csv written
    std::filesystem::path program;   // this program's file: --plot looks for its tool beside it
};

// orvalix-resonance: the winding's quarter-wave resonance and its overtones.
// `arguments` are the command-line arguments without the program name.  Returns the
// exit status: 0 after the report (or --help), 1 for a bad or missing value or a
// design that cannot be calculated, 2 for a usage error.
int run_resonance_command(const std::vector<std::string>& arguments, ResonanceCommandIo io);

} // namespace orvalix
