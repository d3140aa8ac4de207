// The operating system behind the platform layer: files by any name, replacing a
// file, the available memory.

#include "platform/file_access.h"
#include "platform/memory_info.h"
#include "platform/run_lock.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace orvalix {

using test_support::read_file;
using test_support::TemporaryDirectory;
using test_support::write_file;

namespace {

bool write_with_open_file(const std::filesystem::path& path, const std::string& text) {
    std::FILE* file = open_file(path, "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

// The name's UTF-8 bytes.
std::string utf8_name(const std::filesystem::path& path) {
    const std::u8string name = path.filename().u8string();
    return std::string(name.begin(), name.end());
}

} // namespace

// A working directory may be named in any script; on Windows only the UTF-16 name
// reaches every file.
TEST(OpenFile, OpensAndCreatesFilesNamedOutsideAscii) {
    TemporaryDirectory dir;
    const std::filesystem::path folder = dir.path() / std::filesystem::path(u8"Spulen ü 線圈");
    std::filesystem::create_directory(folder);
    const std::filesystem::path file = folder / std::filesystem::path(u8"voutput ñ.csv");

    ASSERT_TRUE(write_with_open_file(file, "1 2 1 \n")) << std::strerror(errno);

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(utf8_name(entry.path()));
    }
    EXPECT_EQ(names, std::vector<std::string>{utf8_name(file)});
    EXPECT_EQ(utf8_name(file), "voutput \xC3\xB1.csv");
    EXPECT_EQ(read_file(file), "1 2 1 \n");
    std::FILE* again = open_file(file, "ab");
    ASSERT_NE(again, nullptr);
    std::fputs("3 \n", again);
    std::fclose(again);
    EXPECT_EQ(read_file(file), "1 2 1 \n3 \n");
}

TEST(OpenFile, AFileInAMissingDirectoryCannotBeOpened) {
    TemporaryDirectory dir;
    errno = 0;
    EXPECT_EQ(open_file(dir.path() / "missing" / "output.txt", "wb"), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

// The termination cleanup removes a temporary file while another thread writes it:
// the removal must succeed (on Windows the file goes when its last handle closes)
// and the name must not come back.
TEST(OpenFile, AFileBeingWrittenCanBeRemoved) {
    TemporaryDirectory dir;
    const std::filesystem::path file = dir.path() / "voutput.csv.part";
    std::FILE* open = open_file(file, "wb");
    ASSERT_NE(open, nullptr);
    std::fputs("1 2 1 \n", open);
    std::fflush(open);
    std::error_code error;
    EXPECT_TRUE(std::filesystem::remove(file, error)) << error.message();
    std::fputs("3 \n", open);
    std::fclose(open);
    EXPECT_FALSE(std::filesystem::exists(file));
}

// A refused open sets the errno that the C library's own open gives.
TEST(OpenFile, ADirectoryUnderTheNameIsRefusedWithPermissionDenied) {
    TemporaryDirectory dir;
    std::filesystem::create_directory(dir.path() / "output.txt");
    errno = 0;
    EXPECT_EQ(open_file(dir.path() / "output.txt", "ab"), nullptr);
    EXPECT_TRUE(errno == EACCES || errno == EISDIR) << std::strerror(errno);
    EXPECT_EQ(open_file(dir.path() / "missing.txt", "rb"), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

// A run leaves no lock file: releasing the lock removes it.
TEST(RunLock, IsHeldWhileItLivesAndItsFileGoesWithIt) {
    TemporaryDirectory dir;
    {
        const RunLock lock(dir.path());
        ASSERT_EQ(lock.state(), RunLock::State::Held);
        EXPECT_TRUE(std::filesystem::exists(dir.path() / kRunLockName));
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / kRunLockName));
    const RunLock again(dir.path());
    EXPECT_EQ(again.state(), RunLock::State::Held) << "the next run takes the lock";
}

// Threads of one process exclude each other as processes do, however they name
// the directory; the lock is free again once its holder lets go.
TEST(RunLock, ExcludesAnotherThreadOfTheSameProcess) {
    TemporaryDirectory dir;
    std::filesystem::create_directories(dir.path() / "sub");
    const std::filesystem::path names[] = {dir.path(), dir.path() / "sub" / "..", dir.path() / "."};
    for (const std::filesystem::path& other_name : names) {
        std::optional<RunLock> first(std::in_place, dir.path());
        ASSERT_EQ(first->state(), RunLock::State::Held) << other_name;
        RunLock::State seen = RunLock::State::Held;
        long holder = 0;
        std::optional<long> probed;
        std::thread other([&] {
            const RunLock second(other_name);
            seen = second.state();
            holder = second.holder();
            probed = run_lock_holder(other_name);
        });
        other.join();
        EXPECT_EQ(seen, RunLock::State::Taken) << other_name;
        EXPECT_GT(holder, 0) << other_name;
        EXPECT_TRUE(probed.has_value()) << other_name;
        // Probing from within the holding process leaves its lock in place.
        EXPECT_TRUE(std::filesystem::exists(dir.path() / kRunLockName));
        first.reset();
        std::thread after([&] { seen = RunLock(other_name).state(); });
        after.join();
        EXPECT_EQ(seen, RunLock::State::Held) << other_name;
    }
}

// Of many threads that try at once, one holds the lock at any moment.
TEST(RunLock, OneOfManyThreadsAtOnce) {
    TemporaryDirectory dir;
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::atomic<int> held{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                const RunLock lock(dir.path());
                if (lock.state() != RunLock::State::Held) {
                    continue;
                }
                ++held;
                const int now = ++inside;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                --inside;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(most.load(), 1);
    EXPECT_GT(held.load(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / kRunLockName));
}

TEST(FileReplacement, PutsTheNewFileUnderTheNameWhetherOrNotItExists) {
    TemporaryDirectory dir;
    const std::filesystem::path target = dir.path() / std::filesystem::path(u8"soutput é.csv");
    for (const char* text : {"first \n", "second \n"}) {
        const std::filesystem::path source = dir.path() / "soutput.csv.part";
        write_file(source, text);
        std::error_code error;
        EXPECT_EQ(replace_file(source, target, error), ReplaceOutcome::Replaced) << error.message();
        EXPECT_FALSE(error);
        EXPECT_EQ(read_file(target), text);
        EXPECT_FALSE(std::filesystem::exists(source));
    }
}

TEST(FileReplacement, ADirectoryInTheWayFailsAndKeepsTheNewFile) {
    TemporaryDirectory dir;
    const std::filesystem::path source = dir.path() / "voutput.csv.part";
    const std::filesystem::path target = dir.path() / "voutput.csv";
    write_file(source, "1 \n");
    std::filesystem::create_directory(target);
    std::error_code error;
    EXPECT_EQ(replace_file(source, target, error), ReplaceOutcome::Failed);
    EXPECT_TRUE(error);
    EXPECT_FALSE(error.message().empty());
    EXPECT_EQ(read_file(source), "1 \n");
    EXPECT_TRUE(std::filesystem::is_directory(target));
}

#if defined(_WIN32)
// A spreadsheet showing a dump holds it open without sharing it for deletion: the
// dump cannot be replaced until the program lets go of it.
TEST(FileReplacement, AFileOpenInAnotherProgramIsReportedInUseAndReplacedOnceReleased) {
    TemporaryDirectory dir;
    const std::filesystem::path source = dir.path() / "voutput.csv.part";
    const std::filesystem::path target = dir.path() / "voutput.csv";
    write_file(target, "old \n");
    write_file(source, "new \n");
    const HANDLE held = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::error_code error;
    const ReplaceOutcome outcome = replace_file(source, target, error);
    CloseHandle(held);
    EXPECT_EQ(outcome, ReplaceOutcome::InUse) << error.message();
    EXPECT_TRUE(error);
    EXPECT_EQ(read_file(target), "old \n");
    EXPECT_EQ(read_file(source), "new \n");

    EXPECT_EQ(replace_file(source, target, error), ReplaceOutcome::Replaced) << error.message();
    EXPECT_EQ(read_file(target), "new \n");
}

TEST(AvailableMemory, IsWhatWindowsReports) {
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof status;
    ASSERT_NE(GlobalMemoryStatusEx(&status), 0);
    const std::uint64_t available = available_memory_bytes();
    EXPECT_LE(available, status.ullTotalPhys);
    // Other processes change it between the two readings, not by half.
    EXPECT_GT(available, status.ullAvailPhys / 2);
    EXPECT_LT(available, status.ullAvailPhys * 2);
}
#endif

TEST(AvailableMemory, IsKnownAndNonZero) {
    const std::uint64_t available = available_memory_bytes();
    EXPECT_GT(available, 0u);
    EXPECT_LT(available, std::numeric_limits<std::uint64_t>::max()) << "not found out";
}

TEST(MemoryReadings, MemAvailableIsReadInKibibytes) {
    EXPECT_EQ(parse_meminfo_available("MemTotal:       24000000 kB\n"
                                      "MemFree:          100 kB\n"
                                      "MemAvailable:   2048 kB\n"),
              2048u * 1024);
    EXPECT_EQ(parse_meminfo_available("MemTotal: 1 kB\n"), std::nullopt);
    EXPECT_EQ(parse_meminfo_available("MemAvailable: lots kB\n"), std::nullopt);
    EXPECT_EQ(parse_meminfo_available(""), std::nullopt);
}

TEST(MemoryReadings, GroupLimitsOfBothHierarchies) {
    struct Case {
        const char* limit;
        const char* usage;
        bool limited;
        std::uint64_t bytes;
    };
    const Case cases[] = {
        {"209715200\n", "1048576\n", true, 209715200}, // v1 or v2, a limit in bytes
        {"max\n", "1048576\n", false, 0},              // v2 without a limit
        {"9223372036854771712\n", "5\n", false, 0},    // v1 without a limit
        {"", "", false, 0},                            // no such file
        {"12x\n", "0\n", false, 0},
    };
    for (const Case& c : cases) {
        const auto group = parse_group_limit(c.limit, c.usage);
        EXPECT_EQ(group.has_value(), c.limited) << c.limit;
        if (group) {
            EXPECT_EQ(group->limit, c.bytes);
            EXPECT_EQ(group->usage, 1048576u);
        }
    }
}

TEST(MemoryReadings, FindsTheMemoryGroupInEachHierarchy) {
    const auto groups = parse_memory_groups("12:pids:/user.slice\n"
                                            "7:cpu,cpuacct:/x\n"
                                            "4:memory:/user.slice/session-3.scope\n"
                                            "0::/user.slice/user-0.slice\n");
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0], std::make_pair(false, std::string("/user.slice/session-3.scope")));
    EXPECT_EQ(groups[1], std::make_pair(true, std::string("/user.slice/user-0.slice")));
    EXPECT_TRUE(parse_memory_groups("").empty());
}

TEST(MemoryReadings, TheSmallestRoomCounts) {
    MemoryReadings r;
    EXPECT_EQ(usable_memory_bytes(r), std::numeric_limits<std::uint64_t>::max());
    r.machine_available = 8000;
    EXPECT_EQ(usable_memory_bytes(r), 8000u);
    r.groups.push_back({5000, 1000}); // the group above
    r.groups.push_back({9000, 1000});
    EXPECT_EQ(usable_memory_bytes(r), 4000u);
    r.address_space_limit = 6000;
    r.address_space_used = 3000;
    EXPECT_EQ(usable_memory_bytes(r), 3000u);
    r.data_limit = 2500;
    r.data_used = 500;
    EXPECT_EQ(usable_memory_bytes(r), 2000u);
    r.groups.push_back({1000, 2000}); // a group already over its limit
    EXPECT_EQ(usable_memory_bytes(r), 0u);
}

} // namespace orvalix
