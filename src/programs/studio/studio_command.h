#pragma once

#include "programs/studio/studio_api.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace orvalix::studio {

// orvalix-studio [--port N] [--no-browser] [FOLDER]: serves the page and the API
// over the designs in FOLDER until the process ends.  Prints the address to open on
// `out`; returns the exit status when it cannot start.
int run_studio_command(const std::vector<std::string>& arguments, const std::vector<PageFile>& page,
                       std::ostream& out, std::ostream& err);

} // namespace orvalix::studio
