#pragma once

#include "programs/studio/studio_api.h"

#include <vector>

namespace orvalix::studio {

// The page's files compiled into the program, each by the path it is served at
// ("/index.html", "/app.js"); generated from the page's folder at build time.
const std::vector<PageFile>& page_files();

} // namespace orvalix::studio
