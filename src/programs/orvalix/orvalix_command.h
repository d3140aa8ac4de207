#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orvalix {

// orvalix's command line.  The program reads its answers from input.txt or the
// console and takes no argument but --help (or -h) and --version.  Nothing when
// there are no arguments: the run goes on.  Otherwise the exit status once the
// arguments are answered: 0 after the usage or the version on `out`, 2 after one
// line on `errors` for any other argument.  No file is read or written.
std::optional<int> answer_command_line(const std::vector<std::string>& arguments, std::ostream& out,
                                       std::ostream& errors);

} // namespace orvalix
