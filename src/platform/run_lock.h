#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace orvalix {

// The file whose lock lets one run at a time calculate in a directory.
inline constexpr const char* kRunLockName = ".orvalix.lock";

// The lock of a directory's calculation: an operating-system lock on the file
// kRunLockName in it (fcntl on POSIX, LockFileEx on Windows).  It ends with the
// process however the process ends, so a killed run never blocks the next one.
// The file is removed when the lock is released, and by the termination cleanup,
// so that a run leaves nothing behind; a run that takes the lock checks that the
// file it locked still has its name, since a previous holder may just have
// removed it.  Locks of one process on one directory exclude each other too: the
// process keeps the directories it holds (by their canonical path) beside the
// operating system's lock, which belongs to the whole process.
class RunLock {
  public:
    enum class State {
        Held,     // this process holds the lock
        Taken,    // another process holds it
        Unlocked, // no lock can be had here (a read-only directory, say)
    };

    // Tries once, without waiting.
    explicit RunLock(const std::filesystem::path& directory);
    // Releases the lock and removes its file.
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    State state() const { return state_; }
    // The process id of the run holding the lock when Taken (this process's own when
    // another lock of it holds the directory); 0 when it cannot be told.
    long holder() const { return holder_; }

  private:
    void lock_file(const std::filesystem::path& directory); // the operating system's lock
    void release_file();

    std::filesystem::path key_; // the directory as this process keeps it
    bool claimed_ = false;      // key_ is this lock's in the process
    std::filesystem::path path_;
    State state_ = State::Unlocked;
    long holder_ = 0;
    std::intptr_t handle_ = -1; // the open lock file while Held
};

// The process id of another process that holds the lock of `directory` now (0 when
// it cannot be told), nothing when no process holds it; this process's id when a
// lock of its own holds it.  Creates no file.
std::optional<long> run_lock_holder(const std::filesystem::path& directory);

} // namespace orvalix
