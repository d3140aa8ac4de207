#include "platform/run_lock.h"

#include "platform/termination_cleanup.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvalix {

namespace {

// A lock file that its holder removed between our opening and our locking it is
// tried again; the tries end, as they always do at once, unless runs keep
// starting and ending in the directory at the same moment.
constexpr int kTries = 100;

// The directories that locks of this process hold, so that two threads of it
// cannot both calculate in one.
std::mutex& held_mutex() {
    static std::mutex mutex;
    return mutex;
}
std::set<std::filesystem::path>& held_directories() {
    static std::set<std::filesystem::path> held;
    return held;
}

std::filesystem::path directory_key(const std::filesystem::path& directory) {
    std::error_code error;
    std::filesystem::path key = std::filesystem::weakly_canonical(directory, error);
    if (error) {
        key = std::filesystem::absolute(directory, error).lexically_normal();
    }
    return key;
}

bool held_here(const std::filesystem::path& key) {
    const std::lock_guard<std::mutex> lock(held_mutex());
    return held_directories().count(key) > 0;
}

long this_process_id();

// The holder of the operating system's lock of `directory`, as run_lock_holder
// tells it, without the locks of this process.
std::optional<long> file_lock_holder(const std::filesystem::path& directory);

} // namespace

RunLock::RunLock(const std::filesystem::path& directory)
    : key_(directory_key(directory)), path_(directory / kRunLockName) {
    {
        const std::lock_guard<std::mutex> lock(held_mutex());
        claimed_ = held_directories().insert(key_).second;
    }
    if (!claimed_) {
        state_ = State::Taken;
        holder_ = this_process_id();
        return;
    }
    lock_file(directory);
    if (state_ != State::Held) {
        const std::lock_guard<std::mutex> lock(held_mutex());
        held_directories().erase(key_);
        claimed_ = false;
    }
}

RunLock::~RunLock() {
    release_file();
    if (claimed_) {
        const std::lock_guard<std::mutex> lock(held_mutex());
        held_directories().erase(key_);
    }
}

#ifdef _WIN32

namespace {
long this_process_id() {
    return static_cast<long>(GetCurrentProcessId());
}
} // namespace

// The lock covers one byte far beyond the end of the file, so that the rest of it
// stays readable: it holds the holder's process id, for the run that is refused.

namespace {

OVERLAPPED locked_byte() {
    OVERLAPPED at = {};
    at.OffsetHigh = 1;
    return at;
}

long read_holder(HANDLE file) {
    char text[32] = {};
    DWORD read = 0;
    OVERLAPPED at = {};
    if (!ReadFile(file, text, sizeof text - 1, &read, &at)) {
        return 0;
    }
    return std::strtol(text, nullptr, 10);
}

} // namespace

void RunLock::lock_file(const std::filesystem::path& /*directory*/) {
    for (int attempt = 0; attempt < kTries; ++attempt) {
        TerminationHold hold;
        // DELETE access lets the release remove the file through this handle.
        const HANDLE file = CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            // A file whose removal is pending cannot be opened for a moment.
            if (GetLastError() == ERROR_ACCESS_DENIED && attempt + 1 < kTries) {
                Sleep(1);
                continue;
            }
            state_ = State::Unlocked;
            return;
        }
        OVERLAPPED at = locked_byte();
        if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
            const DWORD error = GetLastError();
            state_ = error == ERROR_LOCK_VIOLATION ? State::Taken : State::Unlocked;
            holder_ = state_ == State::Taken ? read_holder(file) : 0;
            CloseHandle(file);
            return;
        }
        FILE_STANDARD_INFO info = {};
        if (GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info) &&
            info.DeletePending) {
            CloseHandle(file);
            continue;
        }
        const std::string pid = std::to_string(GetCurrentProcessId());
        DWORD written = 0;
        OVERLAPPED start = {};
        WriteFile(file, pid.data(), static_cast<DWORD>(pid.size()), &written, &start);
        hold.remove_on_termination(path_);
        handle_ = reinterpret_cast<std::intptr_t>(file);
        state_ = State::Held;
        return;
    }
}

void RunLock::release_file() {
    if (state_ != State::Held) {
        return;
    }
    TerminationHold hold;
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    // Marked for removal while still locked, as on POSIX; should the handle lack
    // DELETE access after all, the file is removed by its name.
    FILE_DISPOSITION_INFO remove = {};
    remove.DeleteFile = TRUE;
    if (!SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove)) {
        DeleteFileW(path_.c_str());
    }
    OVERLAPPED at = locked_byte();
    UnlockFileEx(file, 0, 1, 0, &at);
    CloseHandle(file);
    hold.forget(path_);
}

namespace {
std::optional<long> file_lock_holder(const std::filesystem::path& directory) {
    const std::filesystem::path path = directory / kRunLockName;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::optional<long> holder;
    OVERLAPPED at = locked_byte();
    if (LockFileEx(file, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        UnlockFileEx(file, 0, 1, 0, &at);
    } else if (GetLastError() == ERROR_LOCK_VIOLATION) {
        holder = read_holder(file);
    }
    CloseHandle(file);
    return holder;
}
} // namespace

#else

namespace {

long this_process_id() {
    return static_cast<long>(getpid());
}

struct flock whole_file(short type) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return lock;
}

// The lock that another process holds on the file of `fd`: false when there is
// none or it cannot be told; `pid` is its holder (0 when hidden, as across pid
// namespaces).
bool find_holder(int fd, long& pid) {
    struct flock probe = whole_file(F_WRLCK);
    if (fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) {
        return false;
    }
    pid = probe.l_pid > 0 ? static_cast<long>(probe.l_pid) : 0L;
    return true;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

void RunLock::lock_file(const std::filesystem::path& directory) {
    for (int attempt = 0; attempt < kTries; ++attempt) {
        TerminationHold hold;
        const int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            // The file cannot be created or written here; a run of another user may
            // still hold it.
            const std::optional<long> other = file_lock_holder(directory);
            state_ = other ? State::Taken : State::Unlocked;
            holder_ = other.value_or(0);
            return;
        }
        struct flock lock = whole_file(F_WRLCK);
        if (fcntl(fd, F_SETLK, &lock) != 0) {
            const int error = errno;
            struct flock probe = whole_file(F_WRLCK);
            const bool told = fcntl(fd, F_GETLK, &probe) == 0;
            close(fd);
            if (error != EACCES && error != EAGAIN) {
                state_ = State::Unlocked; // a file system without locks
                return;
            }
            if (told && probe.l_type == F_UNLCK) {
                continue; // released in the meantime
            }
            state_ = State::Taken;
            holder_ = told && probe.l_pid > 0 ? static_cast<long>(probe.l_pid) : 0L;
            return;
        }
        struct stat opened = {};
        struct stat named = {};
        if (fstat(fd, &opened) != 0 || stat(path_.c_str(), &named) != 0 ||
            !same_file(opened, named)) {
            close(fd); // locked a file that its holder has just removed
            continue;
        }
        hold.remove_on_termination(path_);
        handle_ = fd;
        state_ = State::Held;
        return;
    }
    state_ = State::Unlocked;
}

void RunLock::release_file() {
    if (state_ != State::Held) {
        return;
    }
    // Removed while still locked: a run that opened the file before its removal
    // and locks it after our close sees that it has lost its name.
    TerminationHold hold;
    unlink(path_.c_str());
    close(static_cast<int>(handle_));
    hold.forget(path_);
}

namespace {
std::optional<long> file_lock_holder(const std::filesystem::path& directory) {
    const std::filesystem::path path = directory / kRunLockName;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    long pid = 0;
    const bool held = find_holder(fd, pid);
    close(fd);
    if (!held) {
        return std::nullopt;
    }
    return pid;
}
} // namespace

#endif

std::optional<long> run_lock_holder(const std::filesystem::path& directory) {
    if (held_here(directory_key(directory))) {
        return this_process_id();
    }
    return file_lock_holder(directory);
}

} // namespace orvalix
