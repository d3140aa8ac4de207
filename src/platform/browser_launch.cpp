#include "platform/browser_launch.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <shellapi.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The C library's environment, which posix_spawnp passes on.
extern char** environ; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
#endif

namespace orvalix {

bool open_in_browser(const std::string& url) {
#if defined(_WIN32)
    // The URL holds ASCII only (an address, a port and a hexadecimal token).
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
#else
#if defined(__APPLE__)
    const char* opener = "open";
#else
    const char* opener = "xdg-open";
#endif
    std::string program = opener;
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, opener, nullptr, nullptr, argv, environ) != 0) {
        return false;
    }
    // xdg-open returns once the browser is started; it is waited for on a thread of
    // its own by the caller's choice, here not at all: the child is reaped by the
    // system when this process ends.
    return true;
#endif
}

} // namespace orvalix
