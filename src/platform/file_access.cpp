#include "platform/file_access.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#endif

namespace orvalix {

#if defined(_WIN32)

namespace {

// How often and how far apart a replacement refused for sharing is tried.
constexpr int kReplaceAttempts = 10;
constexpr auto kReplaceRetryDelay = std::chrono::milliseconds(20);

// Whether MoveFileExW failed because the target is open elsewhere.  Access is also
// denied for a target that is a directory or read-only: those are not retried.
bool held_by_another_program(DWORD error, const std::filesystem::path& target) {
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
        return true;
    }
    if (error != ERROR_ACCESS_DENIED) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(target.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
}

// errno for the reason CreateFileW gave, as the C library maps it.
int errno_of(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_FILENAME_EXCED_RANGE:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    default:
        return EINVAL;
    }
}

} // namespace

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
    // Opened through CreateFileW rather than _wfopen, which does not share the file
    // for deletion: the termination cleanup must be able to remove a temporary
    // file that another thread is writing.
    const char kind = mode[0];
    const DWORD access = kind == 'r' ? GENERIC_READ : GENERIC_WRITE;
    const DWORD disposition = kind == 'r'   ? OPEN_EXISTING
                              : kind == 'a' ? OPEN_ALWAYS
                                            : CREATE_ALWAYS;
    const HANDLE handle =
        CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errno_of(GetLastError());
        return nullptr;
    }
    const int flags = _O_BINARY | (kind == 'r'   ? _O_RDONLY
                                   : kind == 'a' ? _O_WRONLY | _O_APPEND
                                                 : _O_WRONLY);
    const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), flags);
    if (descriptor < 0) {
        CloseHandle(handle);
        errno = EMFILE;
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, mode);
    if (file == nullptr) {
        _close(descriptor);
    }
    return file;
}

ReplaceOutcome replace_file(const std::filesystem::path& source,
                            const std::filesystem::path& target, std::error_code& error) {
    error.clear();
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) {
            return ReplaceOutcome::Replaced;
        }
        const DWORD last_error = GetLastError();
        const bool in_use = held_by_another_program(last_error, target);
        if (!in_use || attempt == kReplaceAttempts) {
            error.assign(static_cast<int>(last_error), std::system_category());
            return in_use ? ReplaceOutcome::InUse : ReplaceOutcome::Failed;
        }
        std::this_thread::sleep_for(kReplaceRetryDelay);
    }
}

#else

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

ReplaceOutcome replace_file(const std::filesystem::path& source,
                            const std::filesystem::path& target, std::error_code& error) {
    std::filesystem::rename(source, target, error);
    return error ? ReplaceOutcome::Failed : ReplaceOutcome::Replaced;
}

#endif

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
    std::FILE* file = open_file(path, "rb");
    if (file == nullptr) {
        return std::nullopt;
    }
    std::string text;
    char block[65536];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        text.append(block, got);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        return std::nullopt;
    }
    return text;
}

} // namespace orvalix
