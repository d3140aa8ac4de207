#include "programs/sweep/job_list.h"

namespace orvalix {

namespace {

std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char ch : text) {
        if (ch == '\'') {
            quoted += "'\\''";
        } else {
            quoted += ch;
        }
    }
    return quoted + "'";
}

// cmd.exe takes everything between double quotes as it stands; a double quote
// cannot stand in a file name on Windows.
std::string cmd_quoted(const std::string& text) {
    return "\"" + text + "\"";
}

} // namespace

std::string job_line(const std::filesystem::path& folder, const std::string& program,
                     const std::string& console, JobShell shell) {
    if (shell == JobShell::Windows) {
        std::string windows_folder = folder.generic_string();
        for (char& ch : windows_folder) {
            if (ch == '/') {
                ch = '\\';
            }
        }
        return "cd /d " + cmd_quoted(windows_folder) + " && " + cmd_quoted(program) + " < NUL > " +
               console + " 2>&1\n";
    }
    // setsid detaches the run from any terminal, so that orvalix's closing prompt
    // cannot read the keyboard.
    return "cd " + shell_quoted(folder.generic_string()) + " && setsid -w " +
           shell_quoted(program) + " >" + console + " 2>&1 </dev/null\n";
}

} // namespace orvalix
