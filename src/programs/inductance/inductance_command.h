#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace orvalix {

// Where orvalix-inductance reads and writes, so that tests can hand in their own.
struct InductanceCommandIo {
    std::ostream& out;               // the figures, or the usage text
    std::ostream& errors;            // the one-line message of a bad value or usage
    std::filesystem::path directory; // where input.txt (or a relative --input) is read
};

// orvalix-inductance: the secondary's inductance from its winding.  `arguments` are
// the command-line arguments without the program name.  Reads the design from
// input.txt with the dialogue's own answer reading and validation, or takes the
// winding from options alone.  Returns the exit status: 0 after the figures (or
// --help), 1 for a bad or missing value, 2 for a usage error.
int run_inductance_command(const std::vector<std::string>& arguments, InductanceCommandIo io);

} // namespace orvalix
