#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvalix {

// The file of the running program; empty where the system does not say.
std::filesystem::path running_program_path();

// Runs the script `tool` with `arguments` and waits for it: directly where scripts
// run by their first line, through the Python launcher (py) on Windows.  A tool
// without a folder is looked up on PATH.  Its exit status, or nothing when it could
// not be started.
std::optional<int> run_tool_and_wait(const std::filesystem::path& tool,
                                     const std::vector<std::string>& arguments);

} // namespace orvalix
