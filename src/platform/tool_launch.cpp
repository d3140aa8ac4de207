#include "platform/tool_launch.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <process.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The C library's environment, which posix_spawnp passes on.
extern char** environ; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
#endif

#include <cerrno>

namespace orvalix {

std::filesystem::path running_program_path() {
#if defined(_WIN32)
    std::wstring buffer(32768, L'\0');
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 || length >= buffer.size()) {
        return {};
    }
    buffer.resize(length);
    return std::filesystem::path(buffer);
#elif defined(__linux__)
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
#else
    return {};
#endif
}

std::optional<int> run_tool_and_wait(const std::filesystem::path& tool,
                                     const std::vector<std::string>& arguments) {
#if defined(_WIN32)
    std::vector<std::wstring> words{L"py", tool.wstring()};
    for (const std::string& argument : arguments) {
        words.push_back(std::filesystem::path(argument).wstring());
    }
    std::vector<const wchar_t*> argv;
    argv.reserve(words.size() + 1);
    for (const std::wstring& word : words) {
        argv.push_back(word.c_str());
    }
    argv.push_back(nullptr);
    const intptr_t status = _wspawnvp(_P_WAIT, L"py", argv.data());
    if (status == -1) {
        return std::nullopt;
    }
    return static_cast<int>(status);
#else
    std::vector<std::string> words{tool.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return std::nullopt;
    }
    int status = 0;
    while (waitpid(child, &status, 0) == -1) {
        if (errno != EINTR) {
            return std::nullopt;
        }
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
#endif
}

} // namespace orvalix
