// The calculation as other programs call it: in a directory of their choosing,
// with or without dumps and console, several at once.

#include "base/coil_design.h"
#include "base/console_messages.h"
#include "base/field_grid.h"
#include "reports/grid_dumps.h"
#include "reports/run_log.h"
#include "solver/pass_loop.h"
#include "study/calculation.h"
#include "study/run_driver.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace orvalix {

using test_support::first_difference;
using test_support::golden_dir;
using test_support::read_file;
using test_support::TemporaryDirectory;

namespace {

// The golden case whose files a calculation of its design must reproduce.
constexpr const char* kCase = "01_bare_cm";

// The design the dialogue confirms from the case's answers.
CoilDesign golden_design() {
    CoilDesign design;
    test_support::ScriptedRun scripted(read_file(golden_dir(kCase) / "input.txt"),
                                       test_support::ScriptedRun::Source::AnswersFile);
    EXPECT_EQ(obtain_confirmed_design(design, scripted.environment()), DesignPhase::Confirmed)
        << scripted.console_text();
    return design;
}

// Counts the passes it is shown and keeps the last.
class PassCounter final : public PassObserver {
  public:
    void pass_completed(const PassResult& pass, const FieldGrid& grid) override {
        ++passes;
        last = pass;
        xsize = grid.xsize;
    }
    int passes = 0;
    PassResult last;
    std::int32_t xsize = 0;
};

int pass_lines(const std::string& run_log) {
    int lines = 0;
    for (const std::string& line : test_support::split_lines(run_log)) {
        lines += line.rfind(" ", 0) == 0 && line.find("C=") != std::string::npos ? 1 : 0;
    }
    return lines;
}

std::string last_line(const std::string& text) {
    const std::vector<std::string> lines = test_support::split_lines(text);
    return lines.empty() ? std::string() : lines.back() + "\n";
}

} // namespace

// With a console and dumps, the calculation prints and writes what the program
// does, and returns the pass its last line shows.
TEST(Calculation, WithConsoleAndDumpsItPrintsAndWritesWhatTheProgramDoes) {
    const CoilDesign design = golden_design();
    const CoilDesign before = design;
    const std::filesystem::path expected = golden_dir(kCase);
    TemporaryDirectory dir;
    std::ostringstream console;
    std::ostringstream errors;
    PassCounter counter;
    CalculationSettings settings;
    settings.directory = dir.path();
    settings.console = &console;
    settings.errors = &errors;
    settings.watcher = &counter;

    const CalculationOutcome outcome = calculate(design, settings);

    EXPECT_EQ(outcome.last_pass.end, PassLoopEnd::Converged);
    EXPECT_TRUE(outcome.files_complete);
    EXPECT_EQ(errors.str(), "");
    for (const char* file : {kRunLogName, kNodeMapName, kPotentialDumpName, kFieldDumpName}) {
        EXPECT_EQ(first_difference(read_file(expected / file), read_file(dir.path() / file)), "")
            << file;
    }
    const std::string run_log = read_file(dir.path() / kRunLogName);
    const PassResult& last = outcome.last_pass;
    EXPECT_EQ(format_pass_line(last.count, last.Cap, last.Erp, last.Fo), last_line(run_log));
    EXPECT_EQ(counter.passes, pass_lines(run_log));
    EXPECT_EQ(counter.last.count, last.count);
    EXPECT_EQ(counter.last.end, last.end);
    // The console shows the program's text from the start messages to the last pass.
    const std::string golden_console = read_file(expected / "stdout.txt");
    const std::size_t start = golden_console.find(kCalculationsUnderWay);
    ASSERT_NE(start, std::string::npos);
    EXPECT_EQ(golden_console.substr(start, console.str().size()), console.str());
    EXPECT_EQ(last_line(console.str()), last_line(run_log));
    EXPECT_EQ(design.Wall, before.Wall) << "the caller's design is not scaled";
}

// Without dumps and console, only the run log is written, the same as with them;
// dumps an earlier run left are removed all the same.
TEST(Calculation, WithoutDumpsOrConsoleOnlyTheRunLogIsWritten) {
    const CoilDesign design = golden_design();
    TemporaryDirectory dir;
    for (const char* file : {kNodeMapName, kPotentialDumpName, kFieldDumpName}) {
        test_support::write_file(dir.path() / file, "an earlier run's dump\n");
    }
    PassCounter counter;
    CalculationSettings settings;
    settings.directory = dir.path();
    settings.dumps = false;
    settings.thread_budget = 1;
    settings.watcher = &counter;

    const CalculationOutcome outcome = calculate(design, settings);

    EXPECT_EQ(outcome.last_pass.end, PassLoopEnd::Converged);
    EXPECT_TRUE(outcome.files_complete);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{kRunLogName});
    const std::string run_log = read_file(dir.path() / kRunLogName);
    EXPECT_EQ(first_difference(read_file(golden_dir(kCase) / kRunLogName), run_log), "");
    EXPECT_EQ(counter.passes, pass_lines(run_log)) << "the watcher sees every pass";
    EXPECT_GT(counter.xsize, 4) << "with the grid of the pass";
}

// Sets the stop flag once it has seen `after` passes, as another thread would.
class StoppingWatcher final : public PassObserver {
  public:
    explicit StoppingWatcher(int after) : after_(after) {}
    void pass_completed(const PassResult& pass, const FieldGrid&) override {
        ++passes;
        last = pass;
        if (passes == after_) {
            stop = true;
        }
    }
    std::atomic<bool> stop{false};
    int passes = 0;
    PassResult last;

  private:
    int after_;
};

// A stop asked for during a run ends it after the pass under way: the run log is
// the golden one cut after that pass's line, the dumps are those of a whole pass,
// and no temporary file is left.
TEST(Calculation, AStopEndsTheRunAfterThePassUnderWay) {
    const CoilDesign design = golden_design();
    for (const bool dumps : {false, true}) {
        SCOPED_TRACE(dumps ? "with dumps" : "without dumps");
        TemporaryDirectory dir;
        StoppingWatcher watcher(2);
        CalculationSettings settings;
        settings.directory = dir.path();
        settings.dumps = dumps;
        settings.thread_budget = 2;
        settings.watcher = &watcher;
        settings.stop = &watcher.stop;

        const CalculationOutcome outcome = calculate(design, settings);

        EXPECT_EQ(outcome.last_pass.end, PassLoopEnd::Stopped);
        EXPECT_FALSE(stopped_by_test(outcome.last_pass.end));
        EXPECT_TRUE(outcome.files_complete);
        const std::string run_log = read_file(dir.path() / kRunLogName);
        // The watcher of a run with dumps sees a pass once its dumps are written, while
        // the next pass relaxes: the stop then comes one pass later.
        EXPECT_EQ(outcome.last_pass.count, (dumps ? 4 : 3) * 1000);
        EXPECT_EQ(pass_lines(run_log), watcher.passes) << "every pass line is whole";
        EXPECT_EQ(watcher.last.end, PassLoopEnd::Stopped) << "the watcher is told it was the last";
        const std::string golden = read_file(golden_dir(kCase) / kRunLogName);
        EXPECT_EQ(golden.substr(0, run_log.size()), run_log);
        EXPECT_EQ(last_line(run_log),
                  format_pass_line(outcome.last_pass.count, outcome.last_pass.Cap,
                                   outcome.last_pass.Erp, outcome.last_pass.Fo));
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            EXPECT_NE(entry.path().extension(), ".part") << entry.path();
        }
        EXPECT_EQ(std::filesystem::exists(dir.path() / kPotentialDumpName), dumps);
    }
}

// Calculations on threads of their own, each in its own directory with a small
// thread budget, as a sweep runs them: each writes its own files, as alone.
TEST(Calculation, SideBySideEachWritesItsOwnFiles) {
    const CoilDesign design = golden_design();
    const std::string expected = read_file(golden_dir(kCase) / kRunLogName);
    constexpr int kRuns = 3;
    std::vector<TemporaryDirectory> dirs(kRuns);
    std::vector<CalculationOutcome> outcomes(kRuns);
    std::vector<std::thread> threads;
    for (int i = 0; i < kRuns; ++i) {
        threads.emplace_back([&, i] {
            CalculationSettings settings;
            settings.directory = dirs[static_cast<std::size_t>(i)].path();
            settings.dumps = false;
            settings.thread_budget = 2;
            outcomes[static_cast<std::size_t>(i)] = calculate(design, settings);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < kRuns; ++i) {
        SCOPED_TRACE("run " + std::to_string(i + 1));
        const auto index = static_cast<std::size_t>(i);
        EXPECT_EQ(outcomes[index].last_pass.end, PassLoopEnd::Converged);
        EXPECT_EQ(first_difference(expected, read_file(dirs[index].path() / kRunLogName)), "");
    }
}

} // namespace orvalix
