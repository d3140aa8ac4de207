#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace orvalix {

// Where orvalix-primary reads and writes, so that tests can hand in their own.
struct PrimaryCommandIo {
    std::ostream& out;               // the figures, or the usage text
    std::ostream& errors;            // the one-line message of a bad value or usage
    std::filesystem::path directory; // where input.txt (or a relative --input) is read
};

// orvalix-primary: the primary's inductance, its tap for the tank capacitor and its
// coupling with the secondary.  `arguments` are the command-line arguments without
// the program name.  Returns the exit status: 0 after the figures (or --help), 1 for
// a bad or missing value, 2 for a usage error.
int run_primary_command(const std::vector<std::string>& arguments, PrimaryCommandIo io);

} // namespace orvalix
