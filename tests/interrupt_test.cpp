// Interrupts runs of the built program (SIGINT, as CONTROL-C sends it, SIGTERM and
// SIGHUP) at many random moments and checks that whatever it leaves behind is
// complete and consistent: the run log is its header plus whole pass lines, every
// dump present is byte for byte the dump of one pass, the last logged or the one
// before, and no temporary file, replaced dump or lock file is left.
//
// The dumps of every pass are recomputed in this process by the calculation the
// program runs, watched pass by pass; their pass lines must match the program's
// run log, which ties the recomputation to the program.

#include "base/coil_design.h"
#include "base/console_messages.h"
#include "base/field_grid.h"
#include "interrupt_support.h"
#include "reports/grid_dumps.h"
#include "reports/run_log.h"
#include "solver/pass_loop.h"
#include "study/calculation.h"
#include "study/run_driver.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace orvalix {

using interrupt_support::ChildExit;
using interrupt_support::DetachedRun;
using test_support::read_file;
using test_support::split_lines;
using test_support::TemporaryDirectory;

namespace {

// The bare coil of tests/golden/01_bare_cm at the smallest array size: 11 passes.
constexpr const char* kAnswers = "100\n2\n1\n250\n200\n15\n20\n50\n15\n0\n0\n20\n15\n60\n1000\n"
                                 "26\n30\n1\n1\n";

struct PassFiles {
    std::string line; // the pass line of the run log
    std::string potentials;
    std::string fields;
};

// What an uninterrupted run writes, pass by pass.
struct Reference {
    std::string header;
    std::string node_map;
    std::vector<PassFiles> passes;
    int wall = 0; // room size in cells
    int ceil = 0;
};

// Copies the files of every pass as the calculation leaves them.
class PassRecorder final : public PassObserver {
  public:
    PassRecorder(const std::filesystem::path& directory, Reference& reference)
        : directory_(directory), reference_(reference) {}
    void pass_completed(const PassResult& pass, const FieldGrid& grid) override {
        if (reference_.passes.empty()) {
            reference_.wall = static_cast<int>(grid.xsize) - 4;
            reference_.ceil = static_cast<int>(grid.ysize) - 4;
        }
        reference_.passes.push_back({format_pass_line(pass.count, pass.Cap, pass.Erp, pass.Fo),
                                     read_file(directory_ / kPotentialDumpName),
                                     read_file(directory_ / kFieldDumpName)});
    }

  private:
    std::filesystem::path directory_;
    Reference& reference_;
};

// Runs the calculation in this process, through the real pass loop, recording
// the files after every pass.
Reference compute_reference() {
    Reference ref;
    TemporaryDirectory dir;
    CoilDesign d;
    test_support::ScriptedRun scripted(kAnswers, test_support::ScriptedRun::Source::AnswersFile,
                                       dir.path());
    if (obtain_confirmed_design(d, scripted.environment()) != DesignPhase::Confirmed) {
        ADD_FAILURE() << "the test design is not accepted:\n" << scripted.console_text();
        return ref;
    }
    PassRecorder recorder(dir.path(), ref);
    CalculationSettings settings;
    settings.directory = dir.path();
    settings.console = &scripted.environment().out;
    settings.errors = &scripted.environment().errors;
    settings.watcher = &recorder;
    calculate(d, settings);
    const std::string log = read_file(dir.path() / kRunLogName);
    std::string lines;
    for (const PassFiles& pass : ref.passes) {
        lines += pass.line;
    }
    EXPECT_GE(log.size(), lines.size());
    ref.header = log.substr(0, log.size() - std::min(log.size(), lines.size()));
    EXPECT_EQ(ref.header + lines, log) << "the run log is its header and the pass lines";
    ref.node_map = read_file(dir.path() / kNodeMapName);
    EXPECT_EQ(scripted.error_text(), "");
    return ref;
}

// Empty when `text` is a complete dump of `rows` lines of `values` blank-terminated
// values, each line mirrored about its middle; otherwise what is wrong.
std::string dump_shape_problem(const std::string& text, std::size_t rows, std::size_t values) {
    if (text.empty() || text.back() != '\n') {
        return "does not end with a line end";
    }
    const std::vector<std::string> lines = split_lines(text);
    if (lines.size() != rows) {
        return std::to_string(lines.size()) + " lines instead of " + std::to_string(rows);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::istringstream in(lines[i]);
        std::vector<std::string> items;
        for (std::string item; in >> item;) {
            items.push_back(item);
        }
        if (items.size() != values || lines[i].back() != ' ') {
            return "line " + std::to_string(i + 1) + " has " + std::to_string(items.size()) +
                   " values instead of " + std::to_string(values);
        }
        if (!std::equal(items.begin(), items.end(), items.rbegin())) {
            return "line " + std::to_string(i + 1) + " is not mirrored";
        }
    }
    return "";
}

// How many of the pass lines, in order, the console shows.
std::size_t console_pass_lines(const std::string& console, const Reference& ref) {
    std::size_t count = 0;
    for (const PassFiles& pass : ref.passes) {
        if (console.find(pass.line) == std::string::npos) {
            break;
        }
        ++count;
    }
    return count;
}

// One uninterrupted run of the program: what it prints and leaves, and how long a
// whole run takes here, which spreads the interrupts over the run.
struct FullRun {
    std::optional<ChildExit> exit;
    std::string console;
    std::string errors;
    std::map<std::string, std::string> files; // every file left, input.txt excepted
};

FullRun run_uninterrupted() {
    FullRun full;
    TemporaryDirectory dir;
    std::filesystem::create_directory(dir.path() / "work");
    test_support::write_file(dir.path() / "work" / "input.txt", kAnswers);
    DetachedRun run(interrupt_support::program_path(), dir.path() / "work",
                    dir.path() / "stdout.txt", dir.path() / "stderr.txt");
    full.exit = run.wait_for(test_support::kPatience);
    full.console = read_file(dir.path() / "stdout.txt");
    full.errors = read_file(dir.path() / "stderr.txt");
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "work")) {
        if (entry.path().filename() != "input.txt") {
            full.files[entry.path().filename().string()] = read_file(entry.path());
        }
    }
    return full;
}

const Reference& reference() {
    static const Reference ref = compute_reference();
    return ref;
}

const FullRun& full_run() {
    static const FullRun full = run_uninterrupted();
    return full;
}

std::string join_pass_lines(const Reference& ref, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += ref.passes[i].line;
    }
    return text;
}

// What one interrupted run left behind.
struct Outcome {
    std::size_t logged_passes = 0; // pass lines in output.txt
};

// Checks the working directory of a run that was sent `signal_number`, ended with
// `exit` and printed `console`: only complete files, each consistent with the run
// log.
Outcome check_left_files(const std::filesystem::path& work, const std::string& console,
                         const ChildExit& exit, int signal_number, const Reference& ref) {
    Outcome outcome;
    const bool interrupted = !exit.exited;
    if (interrupted) {
        EXPECT_EQ(exit.signal, signal_number) << "ended by another signal";
    } else {
        EXPECT_EQ(exit.code, 0);
    }
    const std::string& full_console = full_run().console;
    EXPECT_EQ(console, full_console.substr(0, console.size()))
        << "the console output is not a beginning of the uninterrupted run's";

    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(work)) {
        const std::string name = entry.path().filename().string();
        if (name == "input.txt") {
            continue;
        }
#if defined(_WIN32)
        // The run is ended by TerminateProcess here, which no program can clean up
        // after (CONTROL-C at a console reaches its handler, which the terminal
        // test shows): its temporary files and its lock may be left, and the run
        // log may have been created and not yet written, as nothing waits for the
        // one write of its header.  The files under the dumps' names must be whole.
        if (name.ends_with(".part") || name.ends_with(".old") || name == ".orvalix.lock") {
            continue;
        }
        if (interrupted && name == kRunLogName && std::filesystem::is_empty(entry.path())) {
            continue;
        }
#endif
        EXPECT_TRUE(name == kRunLogName || name == kNodeMapName || name == kPotentialDumpName ||
                    name == kFieldDumpName)
            << "unexpected file " << name;
        files[name] = read_file(entry.path());
    }

    // The run log: its header and whole pass lines, no more than the console shows.
    if (files.count(kRunLogName) != 0) {
        const std::string& log = files[kRunLogName];
        EXPECT_EQ(log.substr(0, ref.header.size()), ref.header) << "incomplete run log header";
        bool matched = false;
        for (std::size_t k = 0; k <= ref.passes.size() && !matched; ++k) {
            if (log == ref.header + join_pass_lines(ref, k)) {
                matched = true;
                outcome.logged_passes = k;
            }
        }
        EXPECT_TRUE(matched) << "the run log is not its header plus whole pass lines:\n" << log;
        const std::size_t shown = console_pass_lines(console, ref);
        EXPECT_TRUE(shown == outcome.logged_passes || shown == outcome.logged_passes + 1)
            << shown << " pass lines on the console, " << outcome.logged_passes << " logged";
    }

    const std::size_t rows = static_cast<std::size_t>(ref.ceil) + 1;
    const std::size_t values = 2 * static_cast<std::size_t>(ref.wall) + 1;
    if (files.count(kNodeMapName) != 0) {
        EXPECT_EQ(dump_shape_problem(files[kNodeMapName], rows, values), "") << "diag.csv";
        EXPECT_TRUE(files[kNodeMapName] == ref.node_map) << "diag.csv differs from the node map";
        EXPECT_EQ(files.count(kRunLogName), 1u) << "diag.csv without output.txt";
    } else {
        EXPECT_EQ(outcome.logged_passes, 0u) << "passes logged but no diag.csv";
    }

    // A dump is rewritten after its pass line is logged: it belongs to the last pass
    // logged, or to the one before while it was being replaced.
    const auto check_dump = [&](const char* name, std::size_t dump_rows, std::size_t dump_values,
                                std::string PassFiles::*member) {
        if (files.count(name) == 0) {
            return;
        }
        const std::string& text = files[name];
        EXPECT_EQ(dump_shape_problem(text, dump_rows, dump_values), "") << name;
        const std::size_t k = outcome.logged_passes;
        const bool last = k >= 1 && text == ref.passes[k - 1].*member;
        const bool before = k >= 2 && text == ref.passes[k - 2].*member;
        EXPECT_TRUE(last || before) << name << " is not the dump of pass " << k << " or "
                                    << (k > 0 ? k - 1 : 0) << " (the last pass logged)";
    };
    check_dump(kPotentialDumpName, rows, values, &PassFiles::potentials);
    check_dump(kFieldDumpName, rows - 2, values - 3, &PassFiles::fields);

    if (!interrupted) {
        EXPECT_EQ(outcome.logged_passes, ref.passes.size()) << "a finished run logged too few";
        EXPECT_EQ(files.size(), 4u) << "a finished run did not leave all four files";
    }
    return outcome;
}

bool part_file_exists(const std::filesystem::path& work) {
    for (const char* name : {"diag.csv.part", "voutput.csv.part", "soutput.csv.part"}) {
        if (std::filesystem::exists(work / name)) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(InterruptedRuns, TheRecomputedPassesMatchAnUninterruptedRunThatLeavesNoPartFile) {
    const Reference& ref = reference();
    const FullRun& full = full_run();
    ASSERT_FALSE(ref.passes.empty());
    ASSERT_TRUE(full.exit.has_value()) << "the uninterrupted run did not end within 60 s";
    EXPECT_TRUE(full.exit->exited && full.exit->code == 0) << describe(*full.exit);
    EXPECT_EQ(full.errors, "");

    // The recomputation is the program's calculation: same run log, same dumps.
    ASSERT_EQ(full.files.count(kRunLogName), 1u);
    EXPECT_EQ(full.files.at(kRunLogName), ref.header + join_pass_lines(ref, ref.passes.size()));
    EXPECT_EQ(split_lines(ref.header).size(), 27u);
    // Beside input.txt a finished run leaves the four files and nothing else: no
    // temporary file, replaced dump or lock file.
    std::vector<std::string> names;
    for (const auto& [name, text] : full.files) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{kNodeMapName, kRunLogName, kFieldDumpName,
                                               kPotentialDumpName}));
    EXPECT_TRUE(full.files.count(kNodeMapName) && full.files.at(kNodeMapName) == ref.node_map);
    EXPECT_TRUE(full.files.count(kPotentialDumpName) &&
                full.files.at(kPotentialDumpName) == ref.passes.back().potentials);
    EXPECT_TRUE(full.files.count(kFieldDumpName) &&
                full.files.at(kFieldDumpName) == ref.passes.back().fields);
    EXPECT_EQ(full.console.substr(full.console.size() - std::string(kFinalPrompt).size()),
              kFinalPrompt);

    // The shape every left file is checked against holds for the real dumps.
    const auto rows = static_cast<std::size_t>(ref.ceil) + 1;
    const auto values = 2 * static_cast<std::size_t>(ref.wall) + 1;
    EXPECT_EQ(dump_shape_problem(ref.node_map, rows, values), "");
    for (const PassFiles& pass : ref.passes) {
        EXPECT_EQ(dump_shape_problem(pass.potentials, rows, values), "");
        EXPECT_EQ(dump_shape_problem(pass.fields, rows - 2, values - 3), "");
    }
    // Consecutive dumps differ, so matching one tells which pass it belongs to.
    for (std::size_t i = 1; i < ref.passes.size(); ++i) {
        EXPECT_NE(ref.passes[i].potentials, ref.passes[i - 1].potentials) << "pass " << i + 1;
    }
}

TEST(InterruptedRuns, EveryFileLeftAtARandomInterruptIsCompleteAndBelongsToTheLoggedPasses) {
    const Reference& ref = reference();
    const FullRun& full = full_run();
    ASSERT_FALSE(ref.passes.empty());
    ASSERT_TRUE(full.exit.has_value() && full.exit->exited && full.exit->code == 0);
    const double whole_run = std::chrono::duration<double>(full.exit->elapsed).count();

    // The moments fall into the first 40 % of a whole run: its start, the header,
    // the node map and the first few passes with their dumps, which is every kind
    // of moment a run has, at a fraction of the cost of whole runs.  Half of the
    // interrupts fall at a uniformly random moment; the other half right after a
    // dump's temporary file appears, so that some catch a dump half-written.  The
    // signals take turns, each at both kinds of moment.
    constexpr int kInterrupts = 48;
#if defined(_WIN32)
    constexpr int kSignals[] = {SIGINT}; // CONTROL-C, the one way to end a console program
#else
    constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
#endif
    constexpr unsigned kSeed = 20050922;
    std::mt19937 random(kSeed);
    std::uniform_real_distribution<double> moment(0.0, 0.4 * whole_run);
    std::uniform_int_distribution<int> after_part_us(0, 400);

    int in_passes = 0;
    int finished = 0;
    int on_part = 0;
    for (int i = 0; i < kInterrupts; ++i) {
        const bool wait_for_part = i % 2 == 1;
        const int signal_number = kSignals[(i / 2) % 3];
        const double at = moment(random);
        const int extra_us = after_part_us(random);
        SCOPED_TRACE("interrupt " + std::to_string(i) + " by signal " +
                     std::to_string(signal_number) + " at " + std::to_string(at) + " s" +
                     (wait_for_part ? " then at the next .part file" : ""));
        TemporaryDirectory dir;
        const std::filesystem::path work = dir.path() / "work";
        std::filesystem::create_directory(work);
        test_support::write_file(work / "input.txt", kAnswers);
        DetachedRun run(interrupt_support::program_path(), work, dir.path() / "stdout.txt",
                        dir.path() / "stderr.txt");
        std::this_thread::sleep_for(std::chrono::duration<double>(at));
        if (wait_for_part) {
            const auto deadline = std::chrono::steady_clock::now() + test_support::kPatience;
            while (!part_file_exists(work) && !run.poll() &&
                   std::chrono::steady_clock::now() < deadline) {
            }
            if (part_file_exists(work)) {
                ++on_part;
                const auto until =
                    std::chrono::steady_clock::now() + std::chrono::microseconds(extra_us);
                while (std::chrono::steady_clock::now() < until) {
                }
            }
        }
        run.send(signal_number);
        const std::optional<ChildExit> exit = run.wait_for(test_support::kPatience);
        ASSERT_TRUE(exit.has_value()) << "the program did not end after the signal";
        const Outcome outcome =
            check_left_files(work, read_file(dir.path() / "stdout.txt"), *exit, signal_number, ref);
        EXPECT_EQ(read_file(dir.path() / "stderr.txt"), "");
        in_passes += !exit->exited && outcome.logged_passes >= 1;
        finished += exit->exited;
        if (HasFailure()) {
            break;
        }
    }
    std::cout << "interrupts: " << kInterrupts << " (seed " << kSeed << "), whole run " << whole_run
              << " s; during the passes " << in_passes << ", right after a .part "
              << "file appeared " << on_part << ", run already finished " << finished << "\n";
    // Most moments fall inside the passes.  Few would mean the runs did not stop
    // at the signals (they finished instead), or that the moments missed the passes.
    EXPECT_GE(in_passes, kInterrupts / 4);
}

#if !defined(_WIN32)
// A run started with SIGHUP ignored, as `nohup` starts it, goes on through a
// hangup to the end of its calculation.
TEST(InterruptedRuns, AnIgnoredHangupDoesNotEndTheRun) {
    const FullRun& full = full_run();
    TemporaryDirectory dir;
    const std::filesystem::path work = dir.path() / "work";
    std::filesystem::create_directory(work);
    test_support::write_file(work / "input.txt", kAnswers);
    DetachedRun run(interrupt_support::program_path(), work, dir.path() / "stdout.txt",
                    dir.path() / "stderr.txt", {SIGHUP});
    const auto deadline = std::chrono::steady_clock::now() + test_support::kPatience;
    while (read_file(dir.path() / "stdout.txt").find(kPassTableHeader) == std::string::npos &&
           !run.poll() && std::chrono::steady_clock::now() < deadline) {
    }
    run.send(SIGHUP);
    const std::optional<ChildExit> exit = run.wait_for(test_support::kPatience);
    ASSERT_TRUE(exit.has_value());
    EXPECT_TRUE(exit->exited && exit->code == 0) << describe(*exit);
    EXPECT_TRUE(read_file(dir.path() / "stdout.txt") == full.console) << "the console differs";
    EXPECT_TRUE(read_file(work / kRunLogName) == full.files.at(kRunLogName)) << "the log differs";
}
#endif

} // namespace orvalix
