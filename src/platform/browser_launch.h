#pragma once

#include <string>

namespace orvalix {

// Opens `url` in the user's default browser without waiting for it: xdg-open (open
// on macOS) started directly, with the URL as its one argument; on Windows the
// shell's "open" verb, the same as `start`, with no command interpreter reading
// the URL.  Returns false when the opener cannot be started.
bool open_in_browser(const std::string& url);

} // namespace orvalix
