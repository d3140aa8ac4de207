#pragma once

#include <filesystem>
#include <string>

namespace orvalix {

// The shell that runs a prepared batch's jobs.txt.
enum class JobShell {
    Posix,   // sh, as GNU parallel runs its lines
    Windows, // cmd.exe
};

// The shell of this build's platform.
#if defined(_WIN32)
inline constexpr JobShell kJobShell = JobShell::Windows;
#else
inline constexpr JobShell kJobShell = JobShell::Posix;
#endif

// The line of jobs.txt that calculates the variant in `folder` (relative to the
// job list's folder) with `program`, its console going to `console` there and its
// input from nowhere, so that the closing prompt finds no keyboard to wait for.
std::string job_line(const std::filesystem::path& folder, const std::string& program,
                     const std::string& console, JobShell shell);

} // namespace orvalix
