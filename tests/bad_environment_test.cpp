// Runs the built program in hostile working directories and on designs at the
// edge of the memory: files that cannot be written, answers files that cannot be
// opened, grids too large to allocate and large grids that fit, and a process
// limit that refuses thread starts.

#include "base/coil_design.h"
#include "base/console_messages.h"
#include "base/field_grid.h"
#include "field/design_feasibility.h"
#include "field/grid_layout.h"
#include "interrupt_support.h"
#include "platform/memory_info.h"
#include "platform/run_lock.h"
#include "reports/file_writer.h"
#include "reports/grid_dumps.h"
#include "reports/run_log.h"
#include "solver/pass_loop.h"
#include "study/calculation.h"
#include "study/run_driver.h"
#include "test_support.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace orvalix {

using interrupt_support::ChildExit;
using interrupt_support::DetachedRun;
using test_support::first_difference;
using test_support::golden_dir;
using test_support::read_file;
using test_support::split_lines;
using test_support::TemporaryDirectory;

namespace {

constexpr const char* kArraySizePrompt =
    " Input an ARRAY SIZE 100 (min) to 1000 (or more...).\n"
    " The higher the number, the longer it takes to calculate.\n";

// The answers of tests/golden/01_bare_cm with another array size.
std::string bare_coil_answers(const std::string& array_size) {
    const std::string golden = read_file(golden_dir("01_bare_cm") / "input.txt");
    return array_size + golden.substr(golden.find('\n'));
}

// A working directory, the program's console output and errors beside it.
struct Sandbox {
    TemporaryDirectory dir;
    std::filesystem::path work = dir.path() / "work";
    Sandbox() { std::filesystem::create_directory(work); }
    std::string console() const { return read_file(dir.path() / "stdout.txt"); }
    std::string errors() const { return read_file(dir.path() / "stderr.txt"); }
    ChildExit run(std::chrono::minutes timeout = test_support::kPatience) const {
        DetachedRun run(interrupt_support::program_path(), work, dir.path() / "stdout.txt",
                        dir.path() / "stderr.txt");
        const std::optional<ChildExit> exit = run.wait_for(timeout);
        if (!exit) {
            ADD_FAILURE() << "the program did not end";
            return ChildExit{};
        }
        return *exit;
    }
};

// True when this process can write into a directory without write permission
// (root, or a capability that overrides permissions).
bool permissions_do_not_stop_writes(const std::filesystem::path& directory) {
    std::filesystem::permissions(directory, std::filesystem::perms::owner_read |
                                                std::filesystem::perms::owner_exec);
    const std::filesystem::path probe = directory / "probe";
    const bool written = static_cast<bool>(std::ofstream(probe));
    std::error_code ignored;
    std::filesystem::remove(probe, ignored);
    std::filesystem::permissions(directory, std::filesystem::perms::owner_all);
    return written;
}

struct Obstacle {
    const char* directory; // a directory made where the program writes a file
    const char* reported;  // the file the program must report it cannot write
};

void PrintTo(const Obstacle& obstacle, std::ostream* out) {
    *out << "directory " << obstacle.directory;
}

class UnwritableFile : public ::testing::TestWithParam<Obstacle> {};

} // namespace

// A file whose place is taken by a directory cannot be written: it is reported
// once, and the run goes on with the console output and the other files unchanged,
// then names it as missing and ends with status 1.
TEST_P(UnwritableFile, IsReportedOnceAndTheRunGoesOnUnchanged) {
    const Obstacle obstacle = GetParam();
    const std::filesystem::path golden = golden_dir("01_bare_cm");
    Sandbox box;
    std::filesystem::copy_file(golden / "input.txt", box.work / "input.txt");
    std::filesystem::create_directory(box.work / obstacle.directory);

    const ChildExit exit = box.run();

    EXPECT_TRUE(exit.exited && exit.code == 1) << describe(exit);
    const std::string console_difference =
        first_difference(read_file(golden / "stdout.txt"), box.console());
    EXPECT_TRUE(console_difference.empty())
        << "the console output differs from the golden run: " << console_difference;
    const std::vector<std::string> errors = split_lines(box.errors());
    ASSERT_EQ(errors.size(), 2u) << box.errors();
    const std::string expected = std::string("orvalix: cannot write ") + obstacle.reported + ": ";
    EXPECT_EQ(errors[0].rfind(expected, 0), 0u) << errors[0];
    EXPECT_GT(errors[0].size(), expected.size()) << "no reason given";
    EXPECT_EQ(errors[1], std::string("orvalix: files not written in full: ") + obstacle.reported +
                             " (missing)");

    for (const char* file : {"output.txt", "diag.csv", "voutput.csv", "soutput.csv"}) {
        if (file == std::string(obstacle.reported)) {
            continue;
        }
        const std::string difference =
            first_difference(read_file(golden / file), read_file(box.work / file));
        EXPECT_TRUE(difference.empty()) << file << ": " << difference;
    }
    EXPECT_TRUE(std::filesystem::is_directory(box.work / obstacle.directory));
    EXPECT_TRUE(std::filesystem::is_empty(box.work / obstacle.directory));
    for (const auto& entry : std::filesystem::directory_iterator(box.work)) {
        if (entry.path().filename() != obstacle.directory) {
            EXPECT_NE(entry.path().extension(), ".part") << entry.path().filename();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DirectoryInTheWay, UnwritableFile,
                         ::testing::Values(Obstacle{"output.txt", "output.txt"},
                                           Obstacle{"diag.csv", "diag.csv"},
                                           Obstacle{"voutput.csv", "voutput.csv"},
                                           Obstacle{"soutput.csv", "soutput.csv"},
                                           Obstacle{"voutput.csv.part", "voutput.csv"}),
                         [](const ::testing::TestParamInfo<Obstacle>& info) {
                             std::string name = info.param.directory;
                             for (char& ch : name) {
                                 ch = ch == '.' ? '_' : ch;
                             }
                             return name;
                         });

TEST(ReadOnlyWorkingDirectory, EveryFileIsReportedOnceAndTheConsoleIsUnchanged) {
    const std::filesystem::path golden = golden_dir("01_bare_cm");
    Sandbox box;
    std::filesystem::copy_file(golden / "input.txt", box.work / "input.txt");
    if (permissions_do_not_stop_writes(box.work)) {
        GTEST_SKIP() << "this process writes into read-only directories (running as root, or on "
                        "Windows, where a read-only directory takes new files): "
                        "the DirectoryInTheWay cases cover files that cannot be written";
    }
    std::filesystem::permissions(box.work, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::owner_exec);
    const ChildExit exit = box.run();
    std::filesystem::permissions(box.work, std::filesystem::perms::owner_all);

    EXPECT_TRUE(exit.exited && exit.code == 1) << describe(exit);
    const std::string console_difference =
        first_difference(read_file(golden / "stdout.txt"), box.console());
    EXPECT_TRUE(console_difference.empty()) << console_difference;
    std::vector<std::string> errors = split_lines(box.errors());
    ASSERT_EQ(errors.size(), 5u) << box.errors();
    EXPECT_EQ(errors.back(), "orvalix: files not written in full: diag.csv (missing), output.txt "
                             "(missing), soutput.csv (missing), voutput.csv (missing)");
    errors.pop_back();
    const char* names[] = {"output.txt", "diag.csv", "voutput.csv", "soutput.csv"};
    for (const char* name : names) {
        int reports = 0;
        for (const std::string& line : errors) {
            reports += line.rfind(std::string("orvalix: cannot write ") + name + ": ", 0) == 0;
        }
        EXPECT_EQ(reports, 1) << name;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(box.work),
                            std::filesystem::directory_iterator()),
              1)
        << "only input.txt";
}

namespace {

struct UnusableAnswers {
    const char* name;
    void (*make)(const std::filesystem::path& answers);
    bool needs_permissions; // unusable only where permissions are enforced
};

void PrintTo(const UnusableAnswers& answers, std::ostream* out) {
    *out << answers.name;
}

class UnusableAnswersFile : public ::testing::TestWithParam<UnusableAnswers> {};

} // namespace

// input.txt that cannot be opened falls back to the console; without one (no
// terminal) the dialogue meets the end of its input at the first question.
TEST_P(UnusableAnswersFile, FallsBackToTheConsoleAndWithoutOneTheInputEnds) {
    const UnusableAnswers answers = GetParam();
    Sandbox box;
    if (answers.needs_permissions && permissions_do_not_stop_writes(box.work)) {
        GTEST_SKIP() << "this process reads files without read permission (running as root?)";
    }
    try {
        answers.make(box.work / "input.txt");
    } catch (const std::filesystem::filesystem_error& error) {
        if (error.code() == std::errc::function_not_supported) {
            GTEST_SKIP() << "this system cannot make it: " << error.what();
        }
        throw;
    }

    const ChildExit exit = box.run();

    EXPECT_TRUE(exit.exited && exit.code == 1) << describe(exit);
    EXPECT_EQ(box.console(), std::string(kVersionLines) + kArraySizePrompt + kInputEnded);
    EXPECT_EQ(box.errors(), "");
    EXPECT_FALSE(std::filesystem::exists(box.work / "output.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnusableAnswersFile,
    ::testing::Values(UnusableAnswers{"Missing", [](const std::filesystem::path&) {}, false},
                      UnusableAnswers{"Directory",
                                      [](const std::filesystem::path& p) {
                                          std::filesystem::create_directory(p);
                                          test_support::write_file(p / "input.txt", "120\n");
                                      },
                                      false},
                      UnusableAnswers{"SymbolicLinkToItself",
                                      [](const std::filesystem::path& p) {
                                          std::filesystem::create_symlink(p.filename(), p);
                                      },
                                      false},
                      UnusableAnswers{"DanglingSymbolicLink",
                                      [](const std::filesystem::path& p) {
                                          std::filesystem::create_symlink("nowhere", p);
                                      },
                                      false},
                      UnusableAnswers{"Unreadable",
                                      [](const std::filesystem::path& p) {
                                          test_support::write_file(p, bare_coil_answers("120"));
                                          std::filesystem::permissions(
                                              p, std::filesystem::perms::none);
                                      },
                                      true}),
    [](const ::testing::TestParamInfo<UnusableAnswers>& info) { return info.param.name; });

namespace {

// Memory the bare coil's grid needs at `array_size`, as the program computes it.
std::uint64_t bare_coil_grid_bytes(const std::string& array_size) {
    CoilDesign d;
    test_support::ScriptedRun scripted(bare_coil_answers(array_size),
                                       test_support::ScriptedRun::Source::AnswersFile);
    // The answers are stored even when the design is then refused for its size.
    obtain_confirmed_design(d, scripted.environment());
    const GridLayout layout = lay_onto_grid(d);
    return calculation_memory_bytes(static_cast<std::int32_t>(layout.Wall),
                                    static_cast<std::int32_t>(layout.Ceil), true, 0);
}

} // namespace

TEST(VeryLargeDesign, AGridBeyondTheMemoryIsRefusedWithoutAllocatingIt) {
    const std::uint64_t needed = bare_coil_grid_bytes("100000");
    if (needed <= available_memory_bytes()) {
        GTEST_SKIP() << "this machine has the " << needed << " bytes the largest grid needs";
    }
    Sandbox box;
    test_support::write_file(box.work / "input.txt", bare_coil_answers("100000"));

    const ChildExit exit = box.run();

    EXPECT_TRUE(exit.exited && exit.code == 1) << describe(exit);
    const std::string console = box.console();
    const std::string refusal =
        " ERROR! - The grid needs " + std::to_string((needed + (1u << 20) - 1) >> 20) + " MiB";
    EXPECT_NE(console.find(refusal), std::string::npos) << console;
    EXPECT_NE(console.find("use a smaller array size.\n"), std::string::npos);
    EXPECT_EQ(console.find(" Is this correct"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(box.work / "output.txt"));
    // The grid would be over a hundred gigabytes; the refusal stays in the
    // program's baseline memory.
    ASSERT_GE(exit.max_rss_kib, 0) << "the peak memory of the run is not known";
    EXPECT_LT(exit.max_rss_kib, 64 * 1024) << "peak resident memory in KiB";
    std::cout << "refused in " << std::chrono::duration<double>(exit.elapsed).count()
              << " s, peak resident memory " << exit.max_rss_kib << " KiB, grid " << (needed >> 20)
              << " MiB\n";
}

// Array size 1000, ten times the smallest: a million cells, still a first pass of
// seconds where the relaxation runs on one core.
TEST(VeryLargeDesign, ALargeGridThatFitsStartsRunning) {
    const std::uint64_t needed = bare_coil_grid_bytes("1000");
    if (needed > available_memory_bytes() / 2) {
        GTEST_SKIP() << "too little memory for a grid of " << needed << " bytes";
    }
    Sandbox box;
    test_support::write_file(box.work / "input.txt", bare_coil_answers("1000"));
    DetachedRun run(interrupt_support::program_path(), box.work, box.dir.path() / "stdout.txt",
                    box.dir.path() / "stderr.txt");
    const std::string first_pass = "  1000   C=";
    // The pass line reaches the console first, then the run log: the run is ended
    // once both show it.
    const auto logged = [&] {
        const std::vector<std::string> lines = split_lines(read_file(box.work / "output.txt"));
        return lines.size() >= 28 && lines[27].rfind(first_pass, 0) == 0;
    };
    const auto deadline = std::chrono::steady_clock::now() + test_support::kPatience;
    while ((box.console().find(first_pass) == std::string::npos || !logged()) && !run.poll() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string console = box.console();
    ASSERT_NE(console.find(first_pass), std::string::npos)
        << "no pass line:\n"
        << console.substr(console.size() > 2000 ? console.size() - 2000 : 0);
    EXPECT_FALSE(run.poll().has_value()) << "the run ended after its first pass";
    run.send(SIGINT);
    const std::optional<ChildExit> exit = run.wait_for(test_support::kPatience);
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->signal, SIGINT) << describe(*exit);
    EXPECT_EQ(console.find(" ERROR! - "), std::string::npos);
    EXPECT_EQ(box.errors(), "");
    // The whole grid was allocated and touched: the potentials and node kinds.
    ASSERT_GE(exit->max_rss_kib, 0) << "the peak memory of the run is not known";
    EXPECT_GT(static_cast<std::uint64_t>(exit->max_rss_kib) * 1024, needed / 4);
    const std::vector<std::string> log = split_lines(read_file(box.work / "output.txt"));
    ASSERT_GE(log.size(), 28u);
    EXPECT_EQ(log[27].rfind(first_pass, 0), 0u);
}

// What follows needs POSIX: process limits, file-system mounts, FIFOs, signals
// and locks of another process.
#if !defined(_WIN32)

namespace {

// A run of the bare coil at array size 200 (about 40 passes) in a working directory
// shared with a second run, and an undisturbed run of the same design in a
// directory of its own beside it.  The first run is paused (SIGSTOP) once it holds
// the folder, so that it is still calculating whatever the second run takes, and
// resumed when its end is awaited.
struct SharedDirectory {
    Sandbox shared;
    Sandbox alone;
    std::optional<DetachedRun> first;
    std::optional<DetachedRun> reference;

    SharedDirectory() {
        for (const Sandbox* box : {&shared, &alone}) {
            test_support::write_file(box->work / "input.txt", bare_coil_answers("200"));
        }
    }

    // Starts both runs and returns once the first has begun its calculation, paused.
    void start_first_run() {
        first.emplace(interrupt_support::program_path(), shared.work,
                      shared.dir.path() / "stdout.txt", shared.dir.path() / "stderr.txt");
        reference.emplace(interrupt_support::program_path(), alone.work,
                          alone.dir.path() / "stdout.txt", alone.dir.path() / "stderr.txt");
        const auto deadline = std::chrono::steady_clock::now() + test_support::kPatience;
        while (!std::filesystem::exists(shared.work / kRunLogName) && !first->poll() &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        first->send(SIGSTOP);
        ASSERT_TRUE(std::filesystem::exists(shared.work / kRunLogName));
        ASSERT_FALSE(first->poll().has_value()) << "the first run ended already";
    }

    // The first run ends as if it had been alone: same console, same files, no
    // errors, nothing else left in its directory.
    void expect_first_run_undisturbed() {
        first->send(SIGCONT);
        const std::optional<ChildExit> first_exit = first->wait_for(test_support::kPatience);
        const std::optional<ChildExit> reference_exit =
            reference->wait_for(test_support::kPatience);
        ASSERT_TRUE(first_exit && reference_exit);
        EXPECT_TRUE(first_exit->exited && first_exit->code == 0) << describe(*first_exit);
        EXPECT_TRUE(reference_exit->exited && reference_exit->code == 0);
        EXPECT_EQ(shared.errors(), "");
        EXPECT_TRUE(shared.console() == alone.console()) << "the console output differs";
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(shared.work)) {
            const std::string name = entry.path().filename().string();
            names.push_back(name);
            EXPECT_TRUE(read_file(entry.path()) == read_file(alone.work / name)) << name;
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"diag.csv", "input.txt", "output.txt",
                                                   "soutput.csv", "voutput.csv"}));
    }
};

// The one line that refuses a run beside the run with process id `pid`.
void expect_refusal_naming(const std::string& errors, pid_t pid) {
    const std::vector<std::string> lines = split_lines(errors);
    ASSERT_EQ(lines.size(), 1u) << errors;
    EXPECT_EQ(lines[0].rfind("orvalix: another run (process " + std::to_string(pid) + ") ", 0), 0u)
        << lines[0];
}

} // namespace

// Two real processes in one directory: the second, started while the first
// calculates, refuses at once and writes nothing; the first goes on undisturbed.
TEST(TwoRunsInOneDirectory, ASecondRunStartedDuringTheCalculationRefusesAtOnce) {
    SharedDirectory runs;
    runs.start_first_run();
    const std::filesystem::path second_out = runs.shared.dir.path() / "second_stdout.txt";
    const std::filesystem::path second_err = runs.shared.dir.path() / "second_stderr.txt";
    DetachedRun second(interrupt_support::program_path(), runs.shared.work, second_out, second_err);
    const std::optional<ChildExit> second_exit = second.wait_for(test_support::kPatience);
    ASSERT_TRUE(second_exit.has_value());
    EXPECT_FALSE(runs.first->poll().has_value()) << "the first run ended before the refusal";

    EXPECT_TRUE(second_exit->exited && second_exit->code == 1) << describe(*second_exit);
    EXPECT_EQ(read_file(second_out), "") << "refused before the banner";
    expect_refusal_naming(read_file(second_err), runs.first->pid());
    runs.expect_first_run_undisturbed();
}

// A run whose dialogue began before the other run took the lock is refused when
// its design is confirmed, before its calculation writes anything.
TEST(TwoRunsInOneDirectory, ARunConfirmedWhileAnotherCalculatesIsRefusedThere) {
    SharedDirectory runs;
    test_support::ScriptedRun second(
        bare_coil_answers("200"), test_support::ScriptedRun::Source::AnswersFile, runs.shared.work);
    RunEnvironment& env = second.environment();
    env.attach_answers = [&runs, answers = env.attach_answers] {
        if (!runs.first) {
            runs.start_first_run();
        }
        return answers();
    };

    const int status = run_program(env);

    ASSERT_TRUE(runs.first.has_value());
    EXPECT_FALSE(runs.first->poll().has_value()) << "the first run ended before the refusal";
    EXPECT_EQ(status, 1);
    const std::string console = second.console_text();
    EXPECT_NE(console.find(" Is this correct"), std::string::npos) << "no confirmation";
    EXPECT_EQ(console.find(kCalculationsUnderWay), std::string::npos);
    expect_refusal_naming(second.error_text(), runs.first->pid());
    runs.expect_first_run_undisturbed();
}

// The lock ends with its process: a run killed while it calculates leaves its lock
// file, which does not stop the next run; that run removes it when it ends.
TEST(TwoRunsInOneDirectory, AKilledRunDoesNotBlockTheNext) {
    SharedDirectory runs;
    runs.start_first_run();
    runs.first->send(SIGKILL);
    ASSERT_TRUE(runs.first->wait_for(test_support::kPatience).has_value());
    ASSERT_TRUE(std::filesystem::exists(runs.shared.work / kRunLockName));
    runs.first.emplace(interrupt_support::program_path(), runs.shared.work,
                       runs.shared.dir.path() / "stdout.txt",
                       runs.shared.dir.path() / "stderr.txt");
    runs.expect_first_run_undisturbed();
}

namespace {

// Writes beyond a file-size limit fail as they do on a full disk, with the part of
// the text that fits written first.  Unlike a full disk it needs no privilege.
// While one lives, files of this process cannot grow beyond `bytes`.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(std::uintmax_t bytes) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        struct rlimit limit = previous_;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        ignore_.sa_handler = SIG_IGN; // a write beyond the limit fails instead of killing
        sigemptyset(&ignore_.sa_mask);
        sigaction(SIGXFSZ, &ignore_, &previous_action_);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        sigaction(SIGXFSZ, &previous_action_, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    struct rlimit previous_ = {};
    struct sigaction ignore_ = {};
    struct sigaction previous_action_ = {};
};

std::uintmax_t size_or_zero(const std::filesystem::path& file) {
    std::error_code missing;
    const std::uintmax_t size = std::filesystem::file_size(file, missing);
    return missing ? 0 : size;
}

struct LogScenario {
    const char* name;
    // For the header and then each pass: how many bytes of its text still fit,
    // or -1 for no limit.
    std::vector<int> room;
    std::vector<int> logged; // the passes (1 = count 1000) whose lines the file holds
    bool header_logged;
    const char* shortfall;
};

void PrintTo(const LogScenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

class FullDiskRunLog : public ::testing::TestWithParam<LogScenario> {};

} // namespace

// Every write of the run log meets the room the scenario gives it.  The file holds
// whole lines only; the console shows every pass; one report; the shortfall names
// the missing passes.
TEST_P(FullDiskRunLog, HoldsWholeLinesOnlyAndNamesTheMissingPasses) {
    const LogScenario scenario = GetParam();
    TemporaryDirectory dir;
    const std::filesystem::path log_file = dir.path() / kRunLogName;
    std::ostringstream console, errors;
    ReportFiles files(dir.path(), errors);
    RunLog log(files);
    CoilDesign d;
    std::vector<std::string> lines;
    for (std::size_t step = 0; step < scenario.room.size(); ++step) {
        const int room = scenario.room[step];
        std::optional<FileSizeLimit> limit;
        if (room >= 0) {
            limit.emplace(size_or_zero(log_file) + static_cast<std::uintmax_t>(room));
        }
        if (step == 0) {
            log.write_header(d);
            continue;
        }
        const auto count = static_cast<std::int32_t>(1000 * step);
        log.append_pass_line(console,
                             PassResult{count, 1e-11f * static_cast<float>(step), 5.0f, 1000.0f});
        lines.push_back(format_pass_line(count, 1e-11f * static_cast<float>(step), 5.0f, 1000.0f));
    }

    std::string all_lines;
    for (const std::string& line : lines) {
        all_lines += line;
    }
    EXPECT_EQ(console.str(), all_lines) << "the console shows every pass";
    if (scenario.header_logged) {
        std::string expected = std::string(kVersionLines);
        const std::string text = read_file(log_file);
        ASSERT_EQ(split_lines(text).size(), 27 + scenario.logged.size()) << text;
        std::string wanted_lines;
        for (const int pass : scenario.logged) {
            wanted_lines += lines[static_cast<std::size_t>(pass - 1)];
        }
        EXPECT_EQ(text.substr(text.size() - std::min(text.size(), wanted_lines.size())),
                  wanted_lines);
        EXPECT_EQ(text.rfind(expected, 0), 0u) << "the header comes first";
    } else {
        EXPECT_FALSE(std::filesystem::exists(log_file)) << "no part of a header is left";
    }
    const std::vector<std::string> reports = split_lines(errors.str());
    ASSERT_EQ(reports.size(), 1u) << errors.str();
    EXPECT_EQ(reports[0], "orvalix: cannot write output.txt: " + std::string(strerror(EFBIG)));
    EXPECT_EQ(files.shortfall(), scenario.shortfall);
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, FullDiskRunLog,
    ::testing::Values(LogScenario{"LinesCutInTheMiddle",
                                  {-1, -1, 20, 20, -1, 0, -1},
                                  {1, 4, 6},
                                  true,
                                  "output.txt (passes 2000-3000, 5000 missing)"},
                      LogScenario{"HeaderCutAndWrittenLater",
                                  {100, 0, -1, 10, -1},
                                  {2, 4},
                                  true,
                                  "output.txt (passes 1000, 3000 missing)"},
                      LogScenario{"NoRoomAtAll", {0, 0, 0}, {}, false, "output.txt (missing)"}),
    [](const ::testing::TestParamInfo<LogScenario>& info) { return info.param.name; });

namespace {

// A small file system of its own (tmpfs) on a directory, for as long as this
// lives; mounting needs root.  It can be filled to the last byte and freed again.
class SmallDisk {
  public:
    SmallDisk(const std::filesystem::path& directory, const std::string& size)
        : directory_(directory), filler_(directory / "filler") {
        if (geteuid() != 0) {
            why_not_ = "mounting a small tmpfs needs root";
        } else if (mount("tmpfs", directory.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
            why_not_ = std::string("cannot mount a tmpfs: ") + strerror(errno);
        }
    }
    ~SmallDisk() {
        stop_filling();
        if (why_not_.empty()) {
            umount2(directory_.c_str(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Empty when mounted; otherwise why not.
    const std::string& why_not() const { return why_not_; }

    // Fills the disk once, to the last byte.
    void fill() {
        const int fd = open(filler_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        static const std::string block(4096, 'x');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        while (write(fd, block.data(), 1) > 0) {
        }
        close(fd);
    }
    // Keeps the disk full, taking every byte that is freed, until stop_filling.
    void keep_full() {
        filling_ = true;
        keeper_ = std::thread([this] {
            while (filling_) {
                fill();
            }
        });
    }
    void stop_filling() {
        filling_ = false;
        if (keeper_.joinable()) {
            keeper_.join();
        }
    }
    void free_filler() {
        stop_filling();
        std::filesystem::remove(filler_);
    }

  private:
    std::filesystem::path directory_;
    std::filesystem::path filler_;
    std::string why_not_;
    std::atomic<bool> filling_{false};
    std::thread keeper_;
};

// The files a run left, input.txt and the filler excepted.
std::vector<std::string> files_left(const std::filesystem::path& work) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(work)) {
        const std::string name = entry.path().filename().string();
        if (name != "input.txt" && name != "filler") {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Nothing fits from the start: every file is reported once, the calculation and
// its console output are those of a normal run, no file is left, and the run ends
// with the summary and status 1.
TEST(FullDisk, FromTheStartEveryFileIsMissingAndTheRunEndsWithStatusOne) {
    const std::filesystem::path golden = golden_dir("01_bare_cm");
    Sandbox box;
    SmallDisk disk(box.work, "1m");
    if (!disk.why_not().empty()) {
        GTEST_SKIP() << disk.why_not();
    }
    std::filesystem::copy_file(golden / "input.txt", box.work / "input.txt");
    disk.fill();

    const ChildExit exit = box.run();

    EXPECT_TRUE(exit.exited && exit.code == 1) << describe(exit);
    EXPECT_TRUE(box.console() == read_file(golden / "stdout.txt"));
    std::vector<std::string> errors = split_lines(box.errors());
    ASSERT_EQ(errors.size(), 5u) << box.errors();
    EXPECT_EQ(errors.back(), "orvalix: files not written in full: diag.csv (missing), output.txt "
                             "(missing), soutput.csv (missing), voutput.csv (missing)");
    errors.pop_back();
    std::sort(errors.begin(), errors.end());
    const std::string full = std::string(": ") + strerror(ENOSPC);
    EXPECT_EQ(errors, (std::vector<std::string>{"orvalix: cannot write diag.csv" + full,
                                                "orvalix: cannot write output.txt" + full,
                                                "orvalix: cannot write soutput.csv" + full,
                                                "orvalix: cannot write voutput.csv" + full}));
    EXPECT_EQ(files_left(box.work), std::vector<std::string>{}) << "no empty or partial file";
}

// The disk fills while the run log crosses a page boundary and frees again: the log
// holds the header and whole pass lines in order, the lines after the freeing
// among them; the dumps end as in a normal run; the summary names exactly the
// passes that are missing; status 1.
TEST(FullDisk, FillingDuringTheRunAndFreeingAgainLeavesWholeLinesAndNamesTheGap) {
    Sandbox box;
    SmallDisk disk(box.work, "32m");
    if (!disk.why_not().empty()) {
        GTEST_SKIP() << disk.why_not();
    }
    // Array size 300: about 80 passes, a run log of about 5.8 kB that crosses the
    // page boundary at 4096 bytes near its 48th line.  The run is paused (SIGSTOP)
    // while the disk is filled, so that whatever the machine's speed the disk is
    // full from the page boundary on, for twelve passes.  It is paused only where no
    // dump is being written (.part) or removed (.old): either would free blocks
    // once the run goes on, which the run log could take before the filler does.
    const std::string answers = bare_coil_answers("300");
    test_support::write_file(box.work / "input.txt", answers);
    Sandbox alone;
    test_support::write_file(alone.work / "input.txt", answers);
    DetachedRun reference(interrupt_support::program_path(), alone.work,
                          alone.dir.path() / "stdout.txt", alone.dir.path() / "stderr.txt");
    DetachedRun run(interrupt_support::program_path(), box.work, box.dir.path() / "stdout.txt",
                    box.dir.path() / "stderr.txt");

    const auto console_passes = [&box] {
        const std::string console = box.console();
        return std::count(console.begin(), console.end(), '=') / 3;
    };
    const auto wait_until = [&run](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + test_support::kPatience;
        while (!done() && !run.poll() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return done();
    };
    const auto dump_in_flight = [&box] {
        for (const auto& entry : std::filesystem::directory_iterator(box.work)) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".part") || name.ends_with(".old")) {
                return true;
            }
        }
        return false;
    };
    bool paused = false;
    while (!paused && wait_until([&] { return size_or_zero(box.work / kRunLogName) >= 3700; })) {
        run.send(SIGSTOP);
        paused = !dump_in_flight() || run.poll().has_value();
        if (!paused) {
            run.send(SIGCONT);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    ASSERT_TRUE(paused && !run.poll()) << "the run ended before its log grew to 3700 bytes";
    ASSERT_LT(size_or_zero(box.work / kRunLogName), 4096u) << "paused past the page boundary";
    // Full before the run goes on, and kept full of whatever else is freed.
    disk.fill();
    disk.keep_full();
    const long full_from = console_passes();
    run.send(SIGCONT);
    ASSERT_TRUE(wait_until([&] { return console_passes() >= full_from + 12; }))
        << "the run ended within twelve passes of the disk filling";
    disk.free_filler();
    const std::optional<ChildExit> exit = run.wait_for(test_support::kPatience);
    const std::optional<ChildExit> reference_exit = reference.wait_for(test_support::kPatience);
    ASSERT_TRUE(exit && reference_exit);

    EXPECT_TRUE(exit->exited && exit->code == 1) << describe(*exit);
    EXPECT_TRUE(box.console() == alone.console()) << "the console output differs";
    // The log: the reference's header, then a subsequence of its pass lines.
    const std::vector<std::string> expected = split_lines(read_file(alone.work / kRunLogName));
    const std::string text = read_file(box.work / kRunLogName);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const std::vector<std::string> logged = split_lines(text);
    ASSERT_GE(logged.size(), 27u);
    EXPECT_TRUE(std::equal(logged.begin(), logged.begin() + 27, expected.begin()));
    std::vector<std::string> missing;
    std::size_t next = 27;
    for (std::size_t i = 27; i < expected.size(); ++i) {
        if (next < logged.size() && logged[next] == expected[i]) {
            ++next;
        } else {
            missing.push_back(expected[i].substr(0, 6));
        }
    }
    EXPECT_EQ(next, logged.size()) << "a line of the log is not a whole pass line in order";
    ASSERT_FALSE(missing.empty()) << "no pass line was lost: the disk was not full";
    EXPECT_EQ(logged.back(), expected.back()) << "lines after the freeing are logged";
    std::cout << missing.size() << " of " << expected.size() - 27 << " pass lines missing\n";

    for (const char* dump : {kNodeMapName, kPotentialDumpName, kFieldDumpName}) {
        EXPECT_TRUE(read_file(box.work / dump) == read_file(alone.work / dump)) << dump;
    }
    EXPECT_EQ(files_left(box.work),
              (std::vector<std::string>{"diag.csv", "output.txt", "soutput.csv", "voutput.csv"}));
    const std::vector<std::string> errors = split_lines(box.errors());
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(std::count(errors.begin(), errors.end(),
                         "orvalix: cannot write output.txt: " + std::string(strerror(ENOSPC))),
              1)
        << box.errors();
    // The summary names the missing passes as ranges of consecutive passes.
    std::string ranges;
    for (std::size_t i = 0; i < missing.size();) {
        std::size_t j = i;
        while (j + 1 < missing.size() &&
               std::stol(missing[j + 1]) == std::stol(missing[j]) + 1000) {
            ++j;
        }
        ranges += (ranges.empty() ? "" : ", ") + std::to_string(std::stol(missing[i])) +
                  (j > i ? "-" + std::to_string(std::stol(missing[j])) : "");
        i = j + 1;
    }
    EXPECT_EQ(errors.back(), "orvalix: files not written in full: output.txt (" +
                                 std::string(missing.size() > 1 ? "passes " : "pass ") + ranges +
                                 " missing)");
}

// The dumps of an earlier run of another design, and the temporary files of one
// killed while it wrote them, are gone before the new run log's header is written:
// a run stopped before its first pass leaves only files of its own.
TEST(EarlierRun, ItsDumpsAreRemovedBeforeTheNewHeaderIsWritten) {
    const std::filesystem::path golden = golden_dir("01_bare_cm");
    Sandbox box;
    for (const char* file : {"output.txt", "diag.csv", "voutput.csv", "soutput.csv"}) {
        std::filesystem::copy_file(golden / file, box.work / file);
    }
    test_support::write_file(box.work / "voutput.csv.part", "1.000000 ");
    test_support::write_file(box.work / "soutput.csv.old", read_file(golden / "soutput.csv"));
    // Array size 2000: the first pass is long, and the run is paused at its header.
    test_support::write_file(box.work / "input.txt", bare_coil_answers("2000"));
    DetachedRun run(interrupt_support::program_path(), box.work, box.dir.path() / "stdout.txt",
                    box.dir.path() / "stderr.txt");
    const auto new_header = [&box] {
        return read_file(box.work / kRunLogName).find(" Grid Size = 2000.000000\n") !=
               std::string::npos;
    };
    const auto deadline = std::chrono::steady_clock::now() + test_support::kPatience;
    while (!new_header() && !run.poll() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Paused at the header, so that the first pass cannot end before the signal
    // however long this test took to look.
    run.send(SIGSTOP);
    ASSERT_TRUE(new_header());
    const std::vector<std::string> at_header = files_left(box.work);
    run.send(SIGINT);
    run.send(SIGCONT);
    const std::optional<ChildExit> exit = run.wait_for(test_support::kPatience);
    ASSERT_TRUE(exit.has_value());

    EXPECT_EQ(exit->signal, SIGINT) << describe(*exit) << " (stopped before the first pass?)";
    EXPECT_EQ(box.console().find("  1000   C="), std::string::npos) << "a pass was calculated";
    // While the header is written, the new run may already be writing its node map.
    for (const std::string& name : at_header) {
        EXPECT_TRUE(name == "output.txt" || name == "diag.csv" || name == "diag.csv.part" ||
                    name == ".orvalix.lock")
            << name << " of the earlier run is left when the new header is written";
    }
    for (const std::string& name : files_left(box.work)) {
        EXPECT_TRUE(name == "output.txt" || name == "diag.csv" || name == ".orvalix.lock")
            << name << " is left after the run was stopped";
    }
    if (std::filesystem::exists(box.work / kNodeMapName)) {
        EXPECT_FALSE(read_file(box.work / kNodeMapName) == read_file(golden / "diag.csv"))
            << "the earlier run's node map is left";
    }
    EXPECT_EQ(split_lines(read_file(box.work / kRunLogName)).size(), 27u);
    EXPECT_EQ(box.errors(), "");
}

// A FIFO (or /dev/stdin fed by a pipe) as the answers file: the byte-order mark is
// recognised without seeking, and the whole design is read as from a file.
TEST(PipedAnswers, AFifoWorksAsTheAnswersFileWithAndWithoutAMark) {
    const std::string answers = read_file(golden_dir("01_bare_cm") / "input.txt");
    for (const std::string& mark : {std::string(), std::string("\xEF\xBB\xBF")}) {
        Sandbox box;
        const std::filesystem::path fifo = box.work / "input.txt";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
        // The writer blocks in open until the program opens the FIFO for reading.
        std::thread writer([&] { test_support::write_file(fifo, mark + answers); });
        const ChildExit exit = box.run();
        writer.join();
        EXPECT_TRUE(exit.exited && exit.code == 0) << describe(exit);
        EXPECT_EQ(box.console(), read_file(golden_dir("01_bare_cm") / "stdout.txt"))
            << "mark of " << mark.size() << " bytes";
        EXPECT_EQ(read_file(box.work / "soutput.csv"),
                  read_file(golden_dir("01_bare_cm") / "soutput.csv"));
    }
}

namespace {

// A shell script in the sandbox that runs `prelude` and then execs the program.
std::filesystem::path wrapper_script(const Sandbox& box, const std::string& prelude) {
    const std::filesystem::path script = box.dir.path() / "run.sh";
    test_support::write_file(script, "#!/bin/sh\n" + prelude + "\nexec '" +
                                         interrupt_support::program_path().string() + "'\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

// Runs the script; a run that gets as far as its first pass line is interrupted
// there (SIGINT), as the passes of a large grid would take long.
ChildExit run_wrapped(const Sandbox& box, const std::filesystem::path& script) {
    DetachedRun run(script, box.work, box.dir.path() / "stdout.txt", box.dir.path() / "stderr.txt");
    const auto deadline = std::chrono::steady_clock::now() + test_support::kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (const std::optional<ChildExit> exit = run.poll()) {
            return *exit;
        }
        if (box.console().find("  1000   C=") != std::string::npos) {
            run.send(SIGINT);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the program did not end";
    return ChildExit{};
}

// No file that a run leaves only when it breaks off in the middle of a write.
void expect_no_temporary_files(const std::filesystem::path& work) {
    for (const auto& entry : std::filesystem::directory_iterator(work)) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.ends_with(".part") || name.ends_with(".old")) << name;
    }
}

} // namespace

// A control group's memory limit is memory the process may not use, whatever the
// machine has free: the design is refused with the figures, not killed later.
TEST(MemoryLimits, AControlGroupLimitRefusesTheDesign) {
    const std::filesystem::path hierarchy = "/sys/fs/cgroup/memory";
    if (geteuid() != 0 || !std::filesystem::exists(hierarchy / "memory.limit_in_bytes")) {
        GTEST_SKIP() << "making a memory control group needs root and cgroup v1 here";
    }
    const std::filesystem::path group = hierarchy / ("orvalix-test-" + std::to_string(getpid()));
    std::filesystem::create_directory(group);
    test_support::write_file(group / "memory.limit_in_bytes", std::to_string(200 << 20));
    Sandbox box;
    test_support::write_file(box.work / "input.txt", bare_coil_answers("4000"));
    const ChildExit exit = run_wrapped(
        box, wrapper_script(box, "echo $$ > '" + (group / "cgroup.procs").string() + "'"));
    std::error_code ignored;
    std::filesystem::remove(group, ignored);
    EXPECT_TRUE(exit.exited && exit.code == 1) << describe(exit);
    EXPECT_NE(box.console().find(" ERROR! - The grid needs "), std::string::npos) << box.console();
    EXPECT_FALSE(std::filesystem::exists(box.work / "output.txt"));
}

// An address-space limit: the design is refused, or an allocation that still fails
// is reported; the program never aborts and leaves no half-written file.
TEST(MemoryLimits, AnAddressSpaceLimitNeverAborts) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves terabytes of shadow address space, which "
                    "no address-space limit of this test leaves";
#endif
    for (const int mebibytes : {120, 200, 300, 400}) {
        Sandbox box;
        test_support::write_file(box.work / "input.txt", bare_coil_answers("2000"));
        const ChildExit exit =
            run_wrapped(box, wrapper_script(box, "ulimit -v " + std::to_string(mebibytes * 1024)));
        ASSERT_TRUE(exit.exited || exit.signal == SIGINT)
            << mebibytes << " MiB: " << describe(exit) << "\n"
            << box.errors();
        if (exit.exited) {
            EXPECT_EQ(exit.code, 1) << mebibytes << " MiB";
            EXPECT_NE(box.console().find(" ERROR! - "), std::string::npos) << mebibytes << " MiB:\n"
                                                                           << box.console();
        }
        expect_no_temporary_files(box.work);
    }
}

namespace {

class ProcessLimit : public ::testing::TestWithParam<int> {};

} // namespace

// A user whose process limit leaves room for a few threads or none: the thread
// starts that fail leave the work to fewer threads, and the run completes with the
// same console output and files.
TEST_P(ProcessLimit, TheRunCompletesWithTheSameBytes) {
    const int processes = GetParam();
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the program as the user nobody (runuser) under a "
                        "process limit: as root the limit would not apply";
    }
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr) << "no user nobody";
    const std::filesystem::path golden = golden_dir("01_bare_cm");
    Sandbox box;
    // nobody runs a copy of the program beside its working directory, which it owns.
    using std::filesystem::perms;
    std::filesystem::permissions(box.dir.path(), perms::owner_all | perms::group_read |
                                                     perms::group_exec | perms::others_read |
                                                     perms::others_exec);
    const std::filesystem::path program = box.dir.path() / "orvalix";
    std::filesystem::copy_file(interrupt_support::program_path(), program);
    std::filesystem::copy_file(golden / "input.txt", box.work / "input.txt");
    ASSERT_EQ(chown(box.work.c_str(), nobody->pw_uid, nobody->pw_gid), 0);

    // The leak checker of a sanitized build needs a thread of its own at exit,
    // which this limit refuses: it is turned off (other tests check for leaks).
    DetachedRun run({"runuser", "-u", "nobody", "--", "prlimit",
                     "--nproc=" + std::to_string(processes), "env", "LSAN_OPTIONS=detect_leaks=0",
                     program.string()},
                    box.work, box.dir.path() / "stdout.txt", box.dir.path() / "stderr.txt");
    const std::optional<ChildExit> exit = run.wait_for(test_support::kPatience);
    ASSERT_TRUE(exit.has_value()) << "the run did not end within 120 s";

    EXPECT_TRUE(exit->exited && exit->code == 0) << describe(*exit) << "\n" << box.errors();
    EXPECT_EQ(box.errors(), "");
    EXPECT_TRUE(box.console() == read_file(golden / "stdout.txt"))
        << "the console output differs from the golden run";
    for (const char* file : {"output.txt", "diag.csv", "voutput.csv", "soutput.csv"}) {
        EXPECT_TRUE(std::filesystem::exists(box.work / file) &&
                    read_file(box.work / file) == read_file(golden / file))
            << file << " differs from the golden run";
    }
    for (const auto& entry : std::filesystem::directory_iterator(box.work)) {
        const std::filesystem::path extension = entry.path().extension();
        EXPECT_TRUE(extension != ".part" && extension != ".old") << entry.path().filename();
    }
}

// 1: the program's own process only, no thread can start; 3: two threads; 8: some
// of the threads each stage asks for.
INSTANTIATE_TEST_SUITE_P(Processes, ProcessLimit, ::testing::Values(1, 2, 3, 8),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "nproc_" + std::to_string(info.param);
                         });

#endif // !defined(_WIN32)

} // namespace orvalix
