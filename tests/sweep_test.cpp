#include "dialogue/answer_lines.h"
#include "interrupt_support.h"
#include "platform/run_lock.h"
#include "programs/sweep/job_list.h"
#include "programs/sweep/sweep_command.h"
#include "study/cpu_budget.h"
#include "study/design_reading.h"
#include "study/variant_batch.h"
#include "study/variant_run.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace orvalix {

using interrupt_support::DetachedRun;
using test_support::read_file;
using test_support::split_lines;
using test_support::TemporaryDirectory;
using test_support::write_file;

namespace fs = std::filesystem;

namespace {

// The bundled toroid coil at the smallest array size, so that a variant takes a
// fraction of a second.
std::string small_toroid() {
    std::string text =
        read_file(fs::path(ORVALIX_SOURCE_DIR) / "examples" / "toroid_coil" / "input.txt");
    const std::string size = "\n150\n";
    text.replace(text.find(size), size.size(), "\n100\n");
    return text;
}

struct SweepRun {
    int status = -1;
    std::string out;
    std::string errors;
};

SweepRun sweep(const fs::path& directory, const std::vector<std::string>& arguments, int cpus = 4) {
    std::ostringstream out;
    std::ostringstream errors;
    SweepRun run;
    run.status = orvalix::run_sweep_command(arguments, {out, errors, directory, false, cpus});
    run.out = out.str();
    run.errors = errors.str();
    return run;
}

// The last line of a run log, and the words of a table row.
std::string last_line(const std::string& text) {
    const std::vector<std::string> lines = split_lines(text);
    return lines.empty() ? std::string() : lines.back();
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> result;
    for (std::string word; in >> word;) {
        result.push_back(word);
    }
    return result;
}

// The row of the table whose first word is `value`.
std::vector<std::string> row_of(const std::string& table, const std::string& value) {
    for (const std::string& line : split_lines(table)) {
        const std::vector<std::string> row = words(line);
        if (!row.empty() && row[0] == value) {
            return row;
        }
    }
    return {};
}

// Runs the real orvalix on `answers` in a folder of its own; returns its run log.
std::string orvalix_run_log(const fs::path& folder, const std::string& answers) {
    fs::create_directories(folder);
    write_file(folder / "input.txt", answers);
    DetachedRun run(interrupt_support::program_path(), folder, folder / "console.txt",
                    folder / "errors.txt");
    const auto exit = run.wait_for(test_support::kPatience);
    EXPECT_TRUE(exit && exit->exited && exit->code == 0)
        << (exit ? interrupt_support::describe(*exit) : "still running");
    return read_file(folder / "output.txt");
}

// ------------------------------------------------------------------ answer lines

TEST(AnswerLines, FindTheLineTheDialogueAccepts) {
    struct Case {
        const char* what;
        std::string text;
        int question;
        int line; // -1: the question is not asked
    };
    const std::string bare =
        "100\n2\n1\n100\n100\n0\n0\n0\n0\n0\n0\n5\n10\n50\n800\n24\n20\n1\n1\n";
    const std::string toroid = small_toroid();
    const Case cases[] = {
        {"first terminal height of the example", toroid, 18, 31},
        {"array size, after the leading comments", toroid, 1, 4},
        {"the second toroid, not the first", toroid, 23, 37},
        {"top voltage after the second terminal", toroid, 24, 39},
        {"the first toroid", toroid, 20, 33},
        {"units", toroid, 2, 6},
        {"a bare coil is not asked for terminals", bare, 18, -1},
        {"a bare coil's top voltage", bare, 24, 17},
        {"a refused ceiling uses up its line",
         "100\n2\n1\n-1\n100\n100\n0\n0\n0\n0\n0\n0\n5\n10\n50\n800\n24\n20\n1\n1\n", 4, 4},
        {"the walls after a refused ceiling",
         "100\n2\n1\n-1\n100\n100\n0\n0\n0\n0\n0\n0\n5\n10\n50\n800\n24\n20\n1\n1\n", 5, 5},
        {"a comment between answers",
         "100\n2\n1\n* ceiling\n100\n100\n0\n0\n0\n0\n0\n0\n5\n10\n50\n800\n24\n20\n1\n1\n", 5, 5},
        {"a byte-order mark before the first answer", "\xEF\xBB\xBF" + bare, 1, 0},
        {"a refused unit answer", "100\n9\n2\n1\n100\n100\n", 2, 2},
        {"line ends CR LF", "100\r\n2\r\n1\r\n100\r\n100\r\n", 5, 4},
    };
    for (const Case& c : cases) {
        const orvalix::DesignReading reading = orvalix::read_answers_text(c.text);
        const auto answers = reading.answers();
        const auto found = answers.find(c.question);
        if (c.line < 0) {
            EXPECT_EQ(found, answers.end()) << c.what;
        } else {
            ASSERT_NE(found, answers.end()) << c.what;
            EXPECT_EQ(found->second->line, static_cast<std::size_t>(c.line)) << c.what;
        }
    }
}

TEST(AnswerLines, ReplacingALineKeepsTheRestAndItsLineEnd) {
    EXPECT_EQ(orvalix::replace_line("a\r\nb\r\nc", 1, "42"), "a\r\n42\r\nc");
    EXPECT_EQ(orvalix::replace_line("a\nb", 1, "42"), "a\n42");
    EXPECT_EQ(orvalix::replace_line("\xEF\xBB\xBF"
                                    "a\nb\n",
                                    0, "7"),
              "\xEF\xBB\xBF"
              "7\nb\n");
}

TEST(QuestionNames, NameAndNumberFindTheSameQuestion) {
    ASSERT_TRUE(orvalix::find_question("terminal-height"));
    EXPECT_EQ(orvalix::find_question("terminal-height")->number, 18);
    EXPECT_EQ(orvalix::find_question("18")->name, std::string("terminal-height"));
    EXPECT_FALSE(orvalix::find_question("25"));
    EXPECT_FALSE(orvalix::find_question("height"));
}

// ------------------------------------------------------------------ run logs

TEST(RunLogResult, KilohertzKeepTheDigitsOfTheHertz) {
    const std::pair<const char*, const char*> cases[] = {
        {"196543.21", "196.54321"}, {"1234567.89", "1234.56789"}, {"999.50", "0.99950"},
        {"5.00", "0.00500"},        {"0.00", "0.00000"},          {"-12.5", "-0.0125"}};
    for (const auto& [hertz, kilohertz] : cases) {
        EXPECT_EQ(orvalix::hertz_to_kilohertz(hertz), kilohertz) << hertz;
    }
}

TEST(RunLogResult, OnlyAFinishedRunCounts) {
    const std::string header =
        " ORVALIX\n Pass     Ccalc (pF)          Change            Fcalc (Hz)\n";
    const std::string first = "  1000   C=10.00000       Err%=999999.000000       F=100.00\n";
    struct Case {
        const char* what;
        std::string last;
        bool finished;
        orvalix::VariantEnd end;
    };
    const Case cases[] = {
        {"converged", "  2000   C=10.00001       Err%=0.000099       F=200.00\n", true,
         orvalix::VariantEnd::Converged},
        {"no growth", "  2000   C=10.00000       Err%=0.000000       F=200.00\n", true,
         orvalix::VariantEnd::Converged},
        {"falling", "  2000   C=9.99999       Err%=-0.000001       F=200.00\n", true,
         orvalix::VariantEnd::Falling},
        // The run that printed it stopped there, or it would have printed another line.
        {"a printed 0.000100 ends the run",
         "  2000   C=10.00001       Err%=0.000100       F=200.00\n", true,
         orvalix::VariantEnd::Converged},
        {"a printed 0.000101 does not", "  2000   C=10.00001       Err%=0.000101       F=200.00\n",
         false, orvalix::VariantEnd::Unfinished},
        {"still growing", "  2000   C=11.00000       Err%=10.000000       F=200.00\n", false,
         orvalix::VariantEnd::Unfinished},
        {"a line cut off", "  2000   C=10.00001       Err%=0.000099       F=200.", false,
         orvalix::VariantEnd::Unfinished},
    };
    for (const Case& c : cases) {
        const auto result = orvalix::finished_run_in_log(header + first + c.last);
        ASSERT_EQ(result.has_value(), c.finished) << c.what;
        if (result) {
            EXPECT_EQ(result->end, c.end) << c.what;
            EXPECT_EQ(result->passes, 2) << c.what;
            EXPECT_EQ(result->frequency_hz, "200.00") << c.what;
        }
    }
    // The first pass is compared with a placeholder: it ends a run only when it
    // measured nothing.
    EXPECT_FALSE(orvalix::finished_run_in_log(
        header + "  1000   C=0.00090       Err%=-10.000000       F=100.00\n"));
    EXPECT_TRUE(orvalix::finished_run_in_log(
        header + "  1000   C=-0.00001       Err%=-101.000000       F=0.00\n"));
    EXPECT_FALSE(orvalix::finished_run_in_log(header));
}

// ------------------------------------------------------------------ sweeps

// Every row's digits are those of orvalix itself on the variant's input.txt.
TEST(Sweep, RowsAreTheDigitsOrvalixPrints) {
    const TemporaryDirectory dir;
    write_file(dir.path() / "input.txt", small_toroid());
    const SweepRun run = sweep(dir.path(), {"--vary", "terminal-height=30:34:2"});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(split_lines(run.out).size(), 4u) << run.out;
    for (const char* value : {"30", "34"}) {
        const fs::path folder = dir.path() / "sweep" / (std::string("terminal-height=") + value);
        const std::string answers = read_file(folder / "input.txt");
        // The variant is the base file with the one answer line replaced.
        std::string expected = small_toroid();
        expected.replace(expected.find("\n38\n"), 4, std::string("\n") + value + "\n");
        EXPECT_EQ(answers, expected);
        const std::string log = orvalix_run_log(dir.path() / "reference" / value, answers);
        EXPECT_EQ(test_support::first_difference(log, read_file(folder / "output.txt")), "");
        const std::vector<std::string> pass = words(last_line(log));
        ASSERT_EQ(pass.size(), 4u);
        const std::vector<std::string> row = row_of(run.out, value);
        ASSERT_GE(row.size(), 5u) << run.out;
        EXPECT_EQ("C=" + row[1], pass[1]);
        EXPECT_EQ(orvalix::hertz_to_kilohertz(pass[3].substr(2)), row[2]);
        EXPECT_EQ(row[3], std::to_string(split_lines(log).size() - 27));
        EXPECT_NE(read_file(dir.path() / "sweep" / "sweep.csv")
                      .find(std::string("\n") + value + "," + row[1] + "," + row[2] + ","),
                  std::string::npos);
    }
    EXPECT_FALSE(fs::exists(dir.path() / "sweep" / "terminal-height=30" / "voutput.csv"));
}

TEST(CpuBudget, SharesItsCpusAndLetsABatchWaitForOne) {
    orvalix::CpuBudget budget(4);
    EXPECT_EQ(budget.fair_share(), 4);
    EXPECT_EQ(budget.take_now(3), 3);
    EXPECT_EQ(budget.fair_share(), 2);
    // More than is free: what is free; nothing free: one, overdrawn.
    EXPECT_EQ(budget.take_now(4), 1);
    EXPECT_EQ(budget.take_now(2), 1);
    EXPECT_EQ(budget.taken(), 5);
    EXPECT_EQ(budget.fair_share(), 1);
    budget.give_back(1);
    budget.give_back(1);
    EXPECT_EQ(budget.taken(), 3);
    EXPECT_EQ(budget.take_when_free(4, nullptr), 1);

    // A batch's take waits for a CPU given back, or ends at its stop.
    std::atomic<int> granted{-1};
    std::thread waiting([&] { granted = budget.take_when_free(2, nullptr); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(granted, -1) << "took a CPU while none was free";
    budget.give_back(3);
    waiting.join();
    EXPECT_EQ(granted, 2);
    EXPECT_EQ(budget.take_now(1), 1); // every CPU taken again
    EXPECT_EQ(budget.taken(), 4);
    std::atomic<bool> stop{false};
    std::thread stopped([&] { granted = budget.take_when_free(1, &stop); });
    stop = true;
    stopped.join();
    EXPECT_EQ(granted, 0);
}

TEST(Sweep, ABatchTakesItsCpusFromTheBudgetAndStops) {
    const TemporaryDirectory dir;
    write_file(dir.path() / "input.txt", small_toroid());
    orvalix::BaseDesign base;
    ASSERT_FALSE(orvalix::read_base(dir.path() / "input.txt", "input.txt", base));
    orvalix::Variation variation;
    ASSERT_FALSE(orvalix::parse_variation("terminal-height=30:34:2", variation));
    const fs::path root = dir.path() / "sweep";
    fs::create_directories(root);
    const auto placed = [&] {
        std::vector<orvalix::Variant> variants = orvalix::grid_of(base, {variation});
        std::ostringstream errors;
        for (orvalix::Variant& variant : variants) {
            EXPECT_EQ(orvalix::place_variant(root, variant, "orvalix-sweep", errors),
                      orvalix::Placement::Calculate);
        }
        return variants;
    };
    const auto pointers = [](std::vector<orvalix::Variant>& variants) {
        std::vector<orvalix::Variant*> list;
        for (orvalix::Variant& variant : variants) {
            list.push_back(&variant);
        }
        return list;
    };
    orvalix::BatchObserver quiet;
    orvalix::CpuBudget budget(2);

    // Every CPU held elsewhere: the batch waits, calculates nothing, and its stop
    // ends it.
    const int held = budget.take_now(2);
    std::vector<orvalix::Variant> waiting = placed();
    std::atomic<bool> stop{false};
    std::thread batch([&] {
        orvalix::run_variants(pointers(waiting), root, {2, 0, false, &budget, &stop}, quiet);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (const orvalix::Variant& variant : waiting) {
        EXPECT_FALSE(fs::exists(root / variant.folder / "output.txt")) << variant.label;
    }
    stop = true;
    batch.join();
    for (const orvalix::Variant& variant : waiting) {
        EXPECT_EQ(variant.result.end, orvalix::VariantEnd::Unfinished) << variant.label;
        EXPECT_FALSE(fs::exists(root / variant.folder / "output.txt")) << variant.label;
    }
    budget.give_back(held);

    // With the CPUs free, each variant runs and gives its CPUs back.
    std::vector<orvalix::Variant> free = placed();
    orvalix::run_variants(pointers(free), root, {2, 0, false, &budget, nullptr}, quiet);
    for (const orvalix::Variant& variant : free) {
        EXPECT_TRUE(variant.result.has_figures()) << variant.label;
    }
    EXPECT_EQ(budget.taken(), 0);
}

TEST(Sweep, ARefusedVariantIsARowThatSaysWhy) {
    const TemporaryDirectory dir;
    write_file(dir.path() / "input.txt", small_toroid());
    const SweepRun run = sweep(dir.path(), {"--vary", "array-size=50:100:50", "--dumps"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::vector<std::string> refused = row_of(run.out, "50");
    ASSERT_GE(refused.size(), 5u) << run.out;
    EXPECT_EQ(refused[1], "-");
    EXPECT_NE(run.out.find("refused: Must be between 100 and 100000!"), std::string::npos)
        << run.out;
    EXPECT_EQ(row_of(run.out, "100").at(4), "converged") << run.out;
    EXPECT_TRUE(fs::exists(dir.path() / "sweep" / "array-size=100" / "voutput.csv"));
    // A design the confirmation refuses: its ERROR lines.
    const SweepRun unfit = sweep(dir.path(), {"--vary", "secondary-diameter=0:0:1"});
    ASSERT_EQ(unfit.status, 0) << unfit.errors;
    EXPECT_NE(unfit.out.find("refused: ERROR! - "), std::string::npos) << unfit.out;
}

TEST(Sweep, TwoVariationsMakeAGrid) {
    const TemporaryDirectory dir;
    write_file(dir.path() / "input.txt", small_toroid());
    const SweepRun run =
        sweep(dir.path(), {"--vary", "terminal-height=30:34:4", "--vary=toroid-diameter=14:16:2"});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(split_lines(run.out).size(), 5u) << run.out;
    const std::string answers =
        read_file(dir.path() / "sweep" / "terminal-height=34" / "toroid-diameter=14" / "input.txt");
    const std::vector<std::string> lines = split_lines(answers);
    EXPECT_EQ(lines.at(31), "34");
    EXPECT_EQ(lines.at(33), "14");
    // The grid's folders collect to the same table.
    const SweepRun collected = sweep(dir.path(), {"--collect", "sweep"});
    ASSERT_EQ(collected.status, 0) << collected.errors;
    EXPECT_EQ(collected.out, run.out);
}

TEST(Sweep, ARerunCalculatesOnlyWhatIsNotFinished) {
    const TemporaryDirectory dir;
    write_file(dir.path() / "input.txt", small_toroid());
    ASSERT_EQ(sweep(dir.path(), {"--vary", "terminal-height=30:34:2"}).status, 0);
    const fs::path root = dir.path() / "sweep";
    const fs::path kept = root / "terminal-height=30" / "output.txt";
    const fs::path cut = root / "terminal-height=32" / "output.txt";
    const std::string finished = read_file(cut);
    // A run stopped after its first passes, and a variant never started.
    const std::vector<std::string> lines = split_lines(finished);
    std::string unfinished;
    for (std::size_t i = 0; i < 29; ++i) {
        unfinished += lines[i] + "\n";
    }
    write_file(cut, unfinished);
    fs::remove(root / "terminal-height=34" / "output.txt");
    const auto kept_time = fs::last_write_time(kept);
    const std::string kept_text = read_file(kept);
    const SweepRun rerun = sweep(dir.path(), {"--vary", "terminal-height=30:34:2"});
    ASSERT_EQ(rerun.status, 0) << rerun.errors;
    EXPECT_EQ(fs::last_write_time(kept), kept_time);
    EXPECT_EQ(read_file(cut), finished);
    EXPECT_TRUE(fs::exists(root / "terminal-height=34" / "output.txt"));
    // A changed base design is calculated anew.
    std::string changed = small_toroid();
    changed.replace(changed.find("\n25\n"), 4, "\n30\n");
    write_file(dir.path() / "input.txt", changed);
    const SweepRun third = sweep(dir.path(), {"--vary", "terminal-height=30:30:2"});
    // Its run log is written anew (compared by content: two writes within one tick of a
    // coarse file clock would leave the same time).
    EXPECT_NE(read_file(kept), kept_text);
    EXPECT_NE(row_of(third.out, "30"), row_of(rerun.out, "30"));
}

// The rows of a table as value and frequency in kHz, those without a frequency left out.
std::vector<std::pair<double, double>> frequencies_of(const std::string& table) {
    std::vector<std::pair<double, double>> rows;
    for (const std::string& line : split_lines(table)) {
        const std::vector<std::string> row = words(line);
        char* end = nullptr;
        if (row.size() >= 5 && row[2] != "-") {
            const double value = std::strtod(row[0].c_str(), &end);
            if (*end == '\0') {
                rows.emplace_back(value, std::strtod(row[2].c_str(), nullptr));
            }
        }
    }
    return rows;
}

// A bracket as the search prints it: its two values and the interpolated one.
struct PrintedBracket {
    double low;
    double high;
    double interpolated;
    std::string low_text;
};

std::vector<PrintedBracket> brackets_of(const std::string& out) {
    std::vector<PrintedBracket> brackets;
    for (const std::string& line : split_lines(out)) {
        const std::string between = "between terminal-height = ";
        const std::size_t at = line.find(between);
        if (at == std::string::npos) {
            continue;
        }
        const std::vector<std::string> w = words(line.substr(at + between.size()));
        // "LOW (F kHz) and terminal-height = HIGH (F kHz): interpolated terminal-height = V"
        // or, for one bracket, the value on the line after it.
        PrintedBracket bracket{std::strtod(w.at(0).c_str(), nullptr),
                               std::strtod(w.at(6).c_str(), nullptr), 0, w.at(0)};
        const std::size_t colon = line.find(": interpolated terminal-height = ");
        if (colon != std::string::npos) {
            bracket.interpolated = std::strtod(line.c_str() + colon + 33, nullptr);
        } else {
            const std::string once = " Interpolated between them: terminal-height = ";
            const std::size_t next = out.find(once);
            bracket.interpolated = next == std::string::npos
                                       ? -1
                                       : std::strtod(out.c_str() + next + once.size(), nullptr);
        }
        brackets.push_back(bracket);
    }
    return brackets;
}

// Over a range where F rises and falls, the search calculates every value a grid
// cell apart and reports each pair of neighbours that brackets the target: the
// pairs read off its own table, each with the value interpolated between them.
TEST(Sweep, TheSearchReportsEveryBracketOfTheWholeRange) {
    const TemporaryDirectory dir;
    write_file(dir.path() / "input.txt", small_toroid());
    const SweepRun run =
        sweep(dir.path(), {"--target-frequency", "200kHz", "--vary", "terminal-height=20:46"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::vector<std::pair<double, double>> rows = frequencies_of(run.out);
    ASSERT_GT(rows.size(), 10u) << run.out;
    // The whole lattice: both ends, and one step between every two rows.
    EXPECT_EQ(rows.front().first, 20);
    EXPECT_EQ(rows.back().first, 46);
    const double step =
        (rows.back().first - rows.front().first) / static_cast<double>(rows.size() - 1);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_NEAR(rows[i].first - rows[i - 1].first, step, 1e-3) << rows[i].first;
    }
    std::vector<PrintedBracket> expected;
    bool rises = false;
    bool falls = false;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto [v0, f0] = rows[i - 1];
        const auto [v1, f1] = rows[i];
        rises = rises || f1 > f0;
        falls = falls || f1 < f0;
        if ((f0 - 200) * (f1 - 200) < 0) {
            expected.push_back({v0, v1, v0 + (200 - f0) / (f1 - f0) * (v1 - v0), ""});
        }
    }
    ASSERT_TRUE(rises && falls) << "the fixture's F rises and falls over the range\n" << run.out;
    ASSERT_GE(expected.size(), 2u) << run.out;
    const std::vector<PrintedBracket> printed = brackets_of(run.out);
    ASSERT_EQ(printed.size(), expected.size()) << run.out;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(printed[i].low, expected[i].low) << run.out;
        EXPECT_EQ(printed[i].high, expected[i].high) << run.out;
        // The table's kHz keep every digit of the hertz; the value is given to 4 decimals.
        EXPECT_NEAR(printed[i].interpolated, expected[i].interpolated, 1e-4) << run.out;
    }
    EXPECT_NE(run.out.find(" The target 200 kHz is crossed " + std::to_string(expected.size()) +
                           " times:\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(" F is not monotonic over the range: "), std::string::npos) << run.out;
    // Each value once: a folder per row, and nothing calculated twice.
    std::size_t folders = 0;
    for (const auto& entry : fs::directory_iterator(dir.path() / "sweep")) {
        folders += entry.is_directory() ? 1 : 0;
    }
    EXPECT_EQ(folders, rows.size());
}

// Over a range where F falls all the way: one bracket, a target at either end's
// frequency is met there, and a target outside the range is a search that fails.
TEST(Sweep, TheSearchFindsTheTargetAtEitherEndAndFailsOutsideTheRange) {
    const TemporaryDirectory dir;
    write_file(dir.path() / "input.txt", small_toroid());
    const std::vector<std::string> vary = {"--vary", "terminal-height=30:46"};
    const auto search = [&](const std::string& target) {
        std::vector<std::string> arguments = {"--target-frequency", target};
        arguments.insert(arguments.end(), vary.begin(), vary.end());
        return sweep(dir.path(), arguments);
    };
    const SweepRun first = search("204kHz");
    ASSERT_EQ(first.status, 0) << first.errors;
    EXPECT_EQ(first.out.find("not monotonic"), std::string::npos) << first.out;
    const std::vector<PrintedBracket> brackets = brackets_of(first.out);
    ASSERT_EQ(brackets.size(), 1u) << first.out;
    EXPECT_LT(brackets[0].low, brackets[0].interpolated);
    EXPECT_LT(brackets[0].interpolated, brackets[0].high);
    // The row of the bracket's lower value is what orvalix gives.
    const std::string& low = brackets[0].low_text;
    const std::string log =
        orvalix_run_log(dir.path() / "reference",
                        read_file(dir.path() / "sweep" / ("terminal-height=" + low) / "input.txt"));
    EXPECT_EQ(orvalix::hertz_to_kilohertz(words(last_line(log)).at(3).substr(2)),
              row_of(first.out, low).at(2));

    const std::string at_from = row_of(first.out, "30").at(2);
    const std::string at_to = row_of(first.out, "46").at(2);
    struct Case {
        std::string target;
        int status;
        std::string answer;
    };
    const Case cases[] = {
        {at_to + "kHz", 0, " is met at terminal-height = 46 (" + at_to + " kHz).\n"},
        {at_from + "kHz", 0, " is met at terminal-height = 30 (" + at_from + " kHz).\n"},
        {"300kHz", 1,
         " The target 300 kHz lies outside the range: F lies between " + at_to +
             " kHz (terminal-height = 46) and " + at_from + " kHz (terminal-height = 30).\n"},
    };
    for (const Case& c : cases) {
        const SweepRun run = search(c.target);
        EXPECT_EQ(run.status, c.status) << c.target;
        EXPECT_NE(run.out.find(c.answer), std::string::npos) << c.target << "\n" << run.out;
        EXPECT_EQ(brackets_of(run.out).size(), 0u) << c.target << "\n" << run.out;
    }
    // Values that give no frequency are rows that say why, and no bracket is looked
    // for across them.
    struct Refused {
        const char* range;
        const char* refused; // a value the dialogue refuses
        const char* answer;
    };
    const Refused refused[] = {
        {"array-size=50:60:10", "50",
         " No value gives a frequency: the target 200 kHz is not found.\n"},
        {"array-size=90:110:10", "90", " 1 of 3 values give no frequency (their rows say why)"},
    };
    for (const auto& [range, value, answer] : refused) {
        const SweepRun run = sweep(dir.path(), {"--target-frequency", "200kHz", "--vary", range});
        EXPECT_EQ(run.status, 1) << range;
        EXPECT_NE(run.out.find(answer), std::string::npos) << range << "\n" << run.out;
        EXPECT_EQ(row_of(run.out, value).at(4), "refused:") << run.out;
    }
}

// The line of the table whose first word is `value`.
std::string line_of(const std::string& table, const std::string& value) {
    for (const std::string& line : split_lines(table)) {
        const std::vector<std::string> row = words(line);
        if (!row.empty() && row[0] == value) {
            return line;
        }
    }
    return {};
}

// An output.txt is a variant's finished run only when it lists the variant's design:
// one copied from another variant's folder is calculated again by a sweep, and
// listed again by --prepare.
TEST(Sweep, AFinishedRunOfAnotherDesignIsNotReused) {
    const TemporaryDirectory dir;
    write_file(dir.path() / "input.txt", small_toroid());
    const std::vector<std::string> vary = {"--vary", "terminal-height=30:46:8"};
    const SweepRun run = sweep(dir.path(), vary);
    ASSERT_EQ(run.status, 0) << run.errors;
    ASSERT_NE(row_of(run.out, "30").at(2), row_of(run.out, "38").at(2)) << run.out;
    const fs::path root = dir.path() / "sweep";
    const std::string own = read_file(root / "terminal-height=38" / "output.txt");
    // Copied by content: the MinGW library's copy_file does not overwrite.
    write_file(root / "terminal-height=38" / "output.txt",
               read_file(root / "terminal-height=30" / "output.txt"));
    const SweepRun again = sweep(dir.path(), vary);
    ASSERT_EQ(again.status, 0) << again.errors;
    EXPECT_EQ(again.out, run.out);
    EXPECT_EQ(read_file(root / "terminal-height=38" / "output.txt"), own);
    // Prepared again, the folder holding another design's run gets a job.
    std::vector<std::string> prepare = {"--prepare", "sweep"};
    prepare.insert(prepare.end(), vary.begin(), vary.end());
    ASSERT_EQ(sweep(dir.path(), prepare).status, 0);
    EXPECT_EQ(read_file(root / "jobs.txt"), "");
    write_file(root / "terminal-height=38" / "output.txt",
               read_file(root / "terminal-height=46" / "output.txt"));
    const SweepRun prepared = sweep(dir.path(), prepare);
    ASSERT_EQ(prepared.status, 0) << prepared.errors;
    EXPECT_EQ(read_file(root / "jobs.txt"), orvalix::job_line("terminal-height=38", "orvalix",
                                                              "console.txt", orvalix::kJobShell));
}

// --collect gives a row to every value of the sweep that the folder records, and
// tells each row whose folder does not hold a finished run of its own design.
TEST(Sweep, TheCollectedTableHasARowForEveryRecordedValue) {
    const TemporaryDirectory dir;
    write_file(dir.path() / "input.txt", small_toroid());
    const SweepRun run = sweep(dir.path(), {"--vary", "terminal-height=30:46:8"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const fs::path swept = dir.path() / "sweep";
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
        std::string row; // the end of row 38, after its value
        int status;
    };
    const auto value_folder = [](const fs::path& root, const char* value) {
        return root / (std::string("terminal-height=") + value);
    };
    const std::string again = "; run the sweep again";
    const Case cases[] = {
        {"as calculated", [](const fs::path&) {}, "", 0},
        {"the folder removed",
         [&](const fs::path& root) { fs::remove_all(value_folder(root, "38")); },
         "-  -  -  missing: run the sweep again", 1},
        {"output.txt copied from another value",
         [&](const fs::path& root) {
             write_file(value_folder(root, "38") / "output.txt",
                        read_file(value_folder(root, "30") / "output.txt"));
         },
         "-  -  -  stale: output.txt belongs to another design: its line ' Terminal-1 Height "
         "(center) = 30.000000' is ' Terminal-1 Height (center) = 38.000000' in input.txt" +
             again,
         1},
        {"input.txt edited after the run",
         [&](const fs::path& root) {
             const fs::path answers = value_folder(root, "38") / "input.txt";
             write_file(answers, orvalix::replace_line(read_file(answers), 31, "39"));
         },
         "-  -  -  stale: output.txt belongs to another design: its line ' Terminal-1 Height "
         "(center) = 38.000000' is ' Terminal-1 Height (center) = 39.000000' in input.txt" +
             again,
         1},
        // A finished run of its own input.txt, whose varied answer is another value's.
        {"the folder of another value copied over it",
         [&](const fs::path& root) {
             for (const char* file : {"input.txt", "output.txt"}) {
                 write_file(value_folder(root, "38") / file,
                            read_file(value_folder(root, "46") / file));
             }
         },
         "-  -  -  stale: input.txt is not the design of terminal-height=38: its line ' "
         "Terminal-1 Height (center) = 46.000000' is ' Terminal-1 Height (center) = "
         "38.000000' in the variant" +
             again,
         1},
        {"the varied answer written another way",
         [&](const fs::path& root) {
             const fs::path answers = value_folder(root, "38") / "input.txt";
             write_file(answers, orvalix::replace_line(read_file(answers), 31, "38 in"));
         },
         "", 0},
        {"the run cut short",
         [&](const fs::path& root) {
             const fs::path log = value_folder(root, "38") / "output.txt";
             const std::vector<std::string> lines = split_lines(read_file(log));
             std::string cut;
             for (std::size_t i = 0; i < 29; ++i) {
                 cut += lines.at(i) + "\n";
             }
             write_file(log, cut);
         },
         "-  -  -  unfinished: the run in output.txt has not finished", 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path root = dir.path() / ("case" + std::to_string(++n));
        fs::copy(swept, root, fs::copy_options::recursive);
        c.change(root);
        const SweepRun collected = sweep(dir.path(), {"--collect", root.filename().string()});
        EXPECT_EQ(collected.status, c.status) << c.what << "\n" << collected.errors;
        EXPECT_NE(collected.errors.find("the table of the sweep --vary terminal-height=30:46:8 "
                                        "(3 values)"),
                  std::string::npos)
            << c.what << "\n"
            << collected.errors;
        EXPECT_EQ(split_lines(collected.out).size(), 4u) << c.what << "\n" << collected.out;
        // The other rows are the sweep's.
        for (const char* value : {"30", "46"}) {
            EXPECT_EQ(line_of(collected.out, value), line_of(run.out, value)) << c.what;
        }
        const std::string row = line_of(collected.out, "38");
        if (c.status == 0) {
            EXPECT_EQ(collected.out, run.out) << c.what;
            EXPECT_EQ(collected.errors.find("no result"), std::string::npos) << collected.errors;
        } else {
            EXPECT_EQ(words(row), words(" 38  " + c.row)) << c.what << "\n" << collected.out;
            EXPECT_NE(collected.errors.find(": 1 of 3 rows have no result of their design yet"),
                      std::string::npos)
                << c.what << "\n"
                << collected.errors;
            EXPECT_NE(read_file(root / "sweep.csv").find("\n38,,,,"), std::string::npos) << c.what;
        }
    }
    // A prepared batch with a folder removed: its rows, and how to make them.
    const SweepRun prepared =
        sweep(dir.path(), {"--prepare", "batch", "--vary", "terminal-height=30:46:4"});
    ASSERT_EQ(prepared.status, 0) << prepared.errors;
    fs::remove_all(dir.path() / "batch" / "terminal-height=34");
    const SweepRun batch = sweep(dir.path(), {"--collect", "batch"});
    EXPECT_EQ(batch.status, 1);
    EXPECT_EQ(split_lines(batch.out).size(), 6u) << batch.out;
    EXPECT_EQ(words(line_of(batch.out, "34")), words(" 34  -  -  -  missing: run --prepare again"))
        << batch.out;
    EXPECT_EQ(words(line_of(batch.out, "30")),
              words(" 30  -  -  -  unfinished: not calculated yet"))
        << batch.out;
    EXPECT_NE(batch.errors.find("5 of 5 rows have no result of their design yet (4 unfinished, 1 "
                                "missing)"),
              std::string::npos)
        << batch.errors;
}

TEST(Sweep, BadOptionsAndValues) {
    const TemporaryDirectory dir;
    write_file(dir.path() / "input.txt", small_toroid());
    write_file(dir.path() / "bare.txt",
               read_file(fs::path(ORVALIX_SOURCE_DIR) / "examples" / "bare_coil" / "input.txt"));
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{}, 2, "give what to vary"},
        {{"--vary", "height=1:2:1"}, 2, "no question is named 'height'"},
        {{"--vary", "terminal-height=1:2"}, 2, "needs a STEP"},
        {{"--vary", "terminal-height=1:2:0"}, 1, "STEP must be greater than zero"},
        {{"--vary", "terminal-height=3:2:1"}, 1, "is below FROM"},
        {{"--vary", "terminal-height=../x:2:1"}, 1, "is not a plain decimal number"},
        {{"--vary", "terminal-height=1e3:2:1"}, 1, "is not a plain decimal number"},
        {{"--vary", "terminal-height=30:46:0.0000000001"},
         1,
         "'0.0000000001' has 10 decimals; a value takes at most 9"},
        {{"--vary", "terminal-height=1234567890123456:1234567890123457:1"},
         1,
         "has more than 15 digits; a value takes at most 15"},
        {{"--vary", "terminal-height=123456789012:123456789013:0.000000001"},
         1,
         "has more digits than a value takes"},
        {{"--vary", "18=1:2:1", "--vary", "terminal-height=1:2:1"}, 2, "both --vary options"},
        {{"--vary", "1=100:200:100", "--vary", "2=1:2:1", "--vary", "3=1:2:1"},
         2,
         "more than twice"},
        {{"--target-frequency", "fast", "--vary", "terminal-height=1:2"}, 1, "is not a frequency"},
        {{"--target-frequency", "200kHz", "--vary", "terminal-height=1:2", "--vary", "wall=1:2"},
         2,
         "one --vary"},
        {{"--vary", "terminal-height=1:2:1", "--input", "missing.txt"},
         1,
         "cannot read missing.txt"},
        {{"--vary", "terminal-height=1:2:1", "--input", "bare.txt"}, 1, "describes a bare coil"},
        {{"--collect", "sweep", "--vary", "wall=1:2:1"}, 2, "--collect takes no other option"},
        {{"--frobnicate"}, 2, "unknown option"},
    };
    for (const Case& c : cases) {
        const SweepRun run = sweep(dir.path(), c.arguments);
        EXPECT_EQ(run.status, c.status) << c.message;
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        EXPECT_FALSE(fs::exists(dir.path() / "sweep")) << c.message;
    }
    const SweepRun help = sweep(dir.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    // Each way of calculating in the Usage lines takes --jobs.
    const std::string usage = help.out.substr(0, help.out.find("\n\n"));
    for (const char* way : {"orvalix-sweep --vary", "orvalix-sweep --target-frequency"}) {
        const std::size_t at = usage.find(way);
        ASSERT_NE(at, std::string::npos) << usage;
        const std::size_t next = usage.find("orvalix-sweep", at + 1);
        EXPECT_NE(usage.substr(at, next - at).find("[--jobs N]"), std::string::npos) << way;
    }
    for (const orvalix::QuestionName& question : orvalix::question_names()) {
        EXPECT_NE(help.out.find(question.name), std::string::npos) << question.name;
    }
    for (const char* status :
         {"Exit status: 0 when the program did what it was asked", "1 when it could not",
          "a target not bracketed", "2 for a usage error"}) {
        EXPECT_NE(test_support::unwrapped(help.out).find(status), std::string::npos) << status;
    }
    // What cannot be written to the standard output was not done.
    test_support::FailingOutput out;
    std::ostringstream errors;
    EXPECT_EQ(orvalix::run_sweep_command({"--help"}, {out, errors, dir.path(), false, 4}), 1);
    EXPECT_EQ(errors.str(), "orvalix-sweep: cannot write to the standard output\n");
}

// The example's variant whose last change prints as 0.000100: the stop test passed
// on the change before rounding, so the row, a rerun and --collect call it finished.
TEST(Sweep, ALastChangePrintedAsTheStopStepIsFinished) {
    const TemporaryDirectory dir;
    fs::copy_file(fs::path(ORVALIX_SOURCE_DIR) / "examples" / "toroid_coil" / "input.txt",
                  dir.path() / "input.txt");
    const std::vector<std::string> vary = {"--vary", "terminal-height=43.037:43.037:1"};
    const SweepRun run = sweep(dir.path(), vary);
    ASSERT_EQ(run.status, 0) << run.errors;
    const fs::path log = dir.path() / "sweep" / "terminal-height=43.037" / "output.txt";
    ASSERT_EQ(words(last_line(read_file(log))).at(2), "Err%=0.000100");
    EXPECT_EQ(row_of(run.out, "43.037").at(4), "converged") << run.out;
    const auto written = fs::last_write_time(log);
    const SweepRun rerun = sweep(dir.path(), vary);
    EXPECT_EQ(rerun.out, run.out);
    EXPECT_EQ(fs::last_write_time(log), written) << "calculated again";
    const SweepRun collected = sweep(dir.path(), {"--collect", "sweep"});
    EXPECT_EQ(collected.out, run.out);
}

// A variant whose terminal cannot stand where it is says so in its row, in the
// sweep's table and in the collected one.
TEST(Sweep, ARowSaysWhereNoTerminalCanStand) {
    const TemporaryDirectory dir;
    write_file(dir.path() / "input.txt", small_toroid());
    const SweepRun run = sweep(dir.path(), {"--vary", "terminal-height=8:38:30"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string warned = "WARNING! Terminal-1 center is below the top of the secondary.; "
                               "WARNING! Terminal-1 overlaps the primary.; WARNING! Terminal-1 "
                               "reaches the measuring circle: the capacitance is not the coil's "
                               "(a higher ceiling gives a larger circle).";
    const std::vector<std::string> low = row_of(run.out, "8");
    ASSERT_GE(low.size(), 5u) << run.out;
    EXPECT_NE(run.out.find(": " + warned + "\n"), std::string::npos) << run.out;
    EXPECT_EQ(row_of(run.out, "38").size(), 5u) << "no warning for the bundled design";
    const std::string table = read_file(dir.path() / "sweep" / "sweep.csv");
    EXPECT_NE(table.find("\n8," + low[1] + "," + low[2] + "," + low[3] +
                         ",stopped on a falling pass," + warned + "\n"),
              std::string::npos)
        << table;
    const SweepRun again = sweep(dir.path(), {"--vary", "terminal-height=8:38:30"});
    EXPECT_EQ(again.out, run.out) << "reused runs keep their warnings";
    EXPECT_EQ(sweep(dir.path(), {"--collect", "sweep"}).out, run.out);
}

// A toroid wide enough to reach the measuring circle is calculated as orvalix
// calculates it, and its row says the circle cuts through it.
TEST(Sweep, ARowSaysWhereTheMeasuringCircleCutsThroughATerminal) {
    const TemporaryDirectory dir;
    write_file(dir.path() / "input.txt", small_toroid());
    const SweepRun run = sweep(dir.path(), {"--vary", "toroid-diameter=64:80:16"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::vector<std::string> inside = row_of(run.out, "64");
    EXPECT_EQ(std::count(inside.begin(), inside.end(), "WARNING!"), 0) << run.out;
    const std::vector<std::string> wide = row_of(run.out, "80");
    ASSERT_GE(wide.size(), 5u) << run.out;
    EXPECT_NE(wide[1], "-") << "the variant is calculated";
    const std::string warned = "WARNING! Terminal-1 reaches the measuring circle";
    EXPECT_NE(run.out.find(warned), std::string::npos) << run.out;
    const std::string table = read_file(dir.path() / "sweep" / "sweep.csv");
    EXPECT_NE(table.find("\n80," + wide[1] + ","), std::string::npos) << table;
    EXPECT_NE(table.find(warned), std::string::npos) << table;
    EXPECT_EQ(sweep(dir.path(), {"--collect", "sweep"}).out, run.out);
}

// A search over one value calculates it once: its run log holds each pass once.
TEST(Sweep, TheSearchCalculatesEachValueOnce) {
    const TemporaryDirectory dir;
    write_file(dir.path() / "input.txt", small_toroid());
    const SweepRun run =
        sweep(dir.path(), {"--target-frequency", "200kHz", "--vary", "terminal-height=40:40"});
    EXPECT_EQ(run.status, 1) << "no bracket\n" << run.errors;
    EXPECT_NE(run.out.find(" lies outside the range: "), std::string::npos) << run.out;
    const std::string log = read_file(dir.path() / "sweep" / "terminal-height=40" / "output.txt");
    long previous = 0;
    int passes = 0;
    for (const std::string& line : split_lines(log)) {
        const std::vector<std::string> fields = words(line);
        if (fields.size() == 4 && fields[1].rfind("C=", 0) == 0) {
            const long count = std::strtol(fields[0].c_str(), nullptr, 10);
            EXPECT_GT(count, previous) << log;
            previous = count;
            ++passes;
        }
    }
    EXPECT_GT(passes, 1);
    EXPECT_EQ(row_of(run.out, "40").at(3), std::to_string(passes)) << run.out;
}

// A second sweep in a folder that one holds refuses at once, with one line.
TEST(Sweep, ASecondSweepInTheFolderRefusesAtOnce) {
    const TemporaryDirectory dir;
    write_file(dir.path() / "input.txt", small_toroid());
    fs::create_directories(dir.path() / "sweep");
    const RunLock first(dir.path() / "sweep");
    ASSERT_EQ(first.state(), RunLock::State::Held);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--vary", "terminal-height=30:34:2"},
          std::vector<std::string>{"--target-frequency", "200kHz", "--vary",
                                   "terminal-height=30:46"}}) {
        const SweepRun second = sweep(dir.path(), arguments);
        EXPECT_EQ(second.status, 1);
        EXPECT_EQ(split_lines(second.errors).size(), 1u) << second.errors;
        EXPECT_NE(second.errors.find("another sweep is running in "), std::string::npos)
            << second.errors;
        EXPECT_FALSE(fs::exists(dir.path() / "sweep" / "terminal-height=30"));
    }
}

// Another sweep in the same folder says that it replaces the table, and removes
// the picture of the earlier one; --collect says which sweep it tabulates.
TEST(Sweep, AnotherSweepInTheFolderSaysSo) {
    const TemporaryDirectory dir;
    write_file(dir.path() / "input.txt", small_toroid());
    const SweepRun first = sweep(dir.path(), {"--vary", "terminal-height=30:32:2"});
    ASSERT_EQ(first.status, 0) << first.errors;
    EXPECT_EQ(first.errors, "");
    write_file(dir.path() / "sweep" / "sweep.png", "picture");
    const SweepRun same = sweep(dir.path(), {"--vary", "terminal-height=30:32:2"});
    EXPECT_EQ(same.errors, "");
    EXPECT_TRUE(fs::exists(dir.path() / "sweep" / "sweep.png"));
    const SweepRun other = sweep(dir.path(), {"--vary", "toroid-diameter=14:16:2"});
    ASSERT_EQ(other.status, 0) << other.errors;
    EXPECT_NE(other.errors.find("held the table of the sweep --vary terminal-height=30:32:2; "
                                "this sweep replaces it, and its sweep.png is removed"),
              std::string::npos)
        << other.errors;
    EXPECT_FALSE(fs::exists(dir.path() / "sweep" / "sweep.png"));
    const SweepRun collected = sweep(dir.path(), {"--collect", "sweep"});
    ASSERT_EQ(collected.status, 0) << collected.errors;
    EXPECT_NE(collected.errors.find("the table of the sweep --vary toroid-diameter=14:16:2"),
              std::string::npos)
        << collected.errors;
    EXPECT_NE(collected.errors.find("left out: the folders of terminal-height"), std::string::npos)
        << collected.errors;
    EXPECT_EQ(collected.out, other.out);
}

// What cannot be written is named with its path, the exit status is not 0, and the
// table already there stays.
TEST(Sweep, WhatIsNotWrittenIsNamedAndFails) {
    const TemporaryDirectory dir;
    write_file(dir.path() / "input.txt", small_toroid());
    // A file where a variant's folder would be.
    fs::create_directories(dir.path() / "batch");
    write_file(dir.path() / "batch" / "terminal-height=32", "in the way");
    const SweepRun prepared =
        sweep(dir.path(), {"--prepare", "batch", "--vary", "terminal-height=30:34:2"});
    EXPECT_EQ(prepared.status, 1);
    EXPECT_NE(prepared.errors.find("cannot create the folder "), std::string::npos)
        << prepared.errors;
    EXPECT_NE(prepared.errors.find("batch/terminal-height=32: "), std::string::npos)
        << prepared.errors;
    EXPECT_NE(prepared.errors.find("1 of 3 variant folders were not written"), std::string::npos)
        << prepared.errors;
    EXPECT_EQ(prepared.out.find("finished run"), std::string::npos) << prepared.out;
    EXPECT_FALSE(fs::exists(dir.path() / "batch" / "jobs.txt"));
    // In a sweep, the variant is a failed row that names its folder.
    fs::create_directories(dir.path() / "sweep");
    write_file(dir.path() / "sweep" / "terminal-height=32", "in the way");
    const SweepRun swept = sweep(dir.path(), {"--vary", "terminal-height=30:34:2"});
    EXPECT_EQ(swept.status, 1);
    EXPECT_NE(row_of(swept.out, "32").at(4), "converged");
    EXPECT_NE(swept.out.find("failed: cannot create the folder "), std::string::npos) << swept.out;
    EXPECT_EQ(row_of(swept.out, "34").at(4), "converged") << swept.out;
    // A table that cannot replace the one there: the earlier one stays.
    fs::remove(dir.path() / "sweep" / "terminal-height=32");
    const std::string table = read_file(dir.path() / "sweep" / "sweep.csv");
    fs::create_directories(dir.path() / "sweep" / "sweep.csv.part");
    fs::create_directories(dir.path() / "sweep" / "sweep.csv.part" / "x");
    const SweepRun blocked = sweep(dir.path(), {"--vary", "terminal-height=30:34:2"});
    if (blocked.status == 0) {
        GTEST_SKIP() << "the table's temporary file was written beside the directory in its way";
    }
    EXPECT_EQ(blocked.status, 1);
    EXPECT_NE(blocked.errors.find("the table was not written: "), std::string::npos)
        << blocked.errors;
    EXPECT_EQ(read_file(dir.path() / "sweep" / "sweep.csv"), table);
}

// A file that cannot be written is named after the sweep's own name, with its path.
TEST(Sweep, AFileNotWrittenIsNamedWithItsPathByTheSweep) {
    const TemporaryDirectory dir;
    write_file(dir.path() / "input.txt", small_toroid());
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        fs::path in_the_way; // a folder with a file in it, where the file would be
    };
    const fs::path root = dir.path() / "sweep";
    const Case cases[] = {
        {"a variant's input.txt",
         {"--vary", "terminal-height=30:30:2"},
         root / "terminal-height=30" / "input.txt"},
        {"the table", {"--vary", "terminal-height=30:30:2"}, root / "sweep.csv"},
        {"the job list",
         {"--prepare", "batch", "--vary", "terminal-height=30:30:2"},
         dir.path() / "batch" / "jobs.txt"},
    };
    for (const Case& c : cases) {
        fs::remove_all(c.in_the_way);
        fs::create_directories(c.in_the_way / "x");
        const SweepRun run = sweep(dir.path(), c.arguments);
        fs::remove_all(c.in_the_way);
        EXPECT_EQ(run.status, 1) << c.what;
        const std::string named = "orvalix-sweep: cannot write " +
                                  c.in_the_way.lexically_normal().generic_string() + ": ";
        EXPECT_NE(run.errors.find(named), std::string::npos) << c.what << "\n" << run.errors;
        EXPECT_EQ(run.errors.find("orvalix: "), std::string::npos) << c.what << "\n" << run.errors;
    }
}

#if !defined(_WIN32)

// A read-only folder gives the system's reason, not a missing file.
TEST(Sweep, AReadOnlyFolderGivesTheSystemsReason) {
    const TemporaryDirectory dir;
    write_file(dir.path() / "input.txt", small_toroid());
    const fs::path batch = dir.path() / "batch";
    fs::create_directories(batch);
    fs::permissions(batch, fs::perms::owner_read | fs::perms::owner_exec);
    if (std::ofstream(batch / "probe")) {
        fs::permissions(batch, fs::perms::owner_all);
        GTEST_SKIP() << "this process writes into read-only directories (running as root?)";
    }
    const SweepRun prepared =
        sweep(dir.path(), {"--prepare", "batch", "--vary", "terminal-height=30:34:2"});
    fs::permissions(batch, fs::perms::owner_all);
    EXPECT_NE(prepared.status, 0);
    EXPECT_NE(prepared.errors.find("Permission denied"), std::string::npos) << prepared.errors;
    EXPECT_EQ(prepared.errors.find("No such file or directory"), std::string::npos)
        << prepared.errors;
    EXPECT_EQ(prepared.out.find("finished run"), std::string::npos) << prepared.out;
}

#endif

// On a terminal the progress line keeps within the console's width and is
// rewritten with a carriage return and blanks, no escape sequence.
TEST(Sweep, TheProgressLineFitsTheConsole) {
    const TemporaryDirectory dir;
    std::string answers = small_toroid();
    answers.replace(answers.find("\n100\n"), 5, "\n150\n");
    write_file(dir.path() / "input.txt", answers);
    std::ostringstream out;
    std::ostringstream errors;
    const int status = orvalix::run_sweep_command({"--vary", "terminal-height=30:40:2"},
                                                  {out, errors, dir.path(), true, 2, 40});
    ASSERT_EQ(status, 0) << errors.str();
    const std::string shown = errors.str();
    ASSERT_NE(shown.find(" done"), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\x1b'), std::string::npos);
    std::size_t start = 0;
    for (std::size_t at = shown.find('\r'); at != std::string::npos; at = shown.find('\r', start)) {
        EXPECT_LE(at - start, 39u) << shown.substr(start, at - start);
        start = at + 1;
    }
    EXPECT_EQ(shown.substr(start), "") << "the line is cleared at the end";
}

// The job list's lines for the shell of each platform.
TEST(JobList, ALineForEachShell) {
    struct Case {
        orvalix::JobShell shell;
        const char* folder;
        const char* program;
        const char* line;
    };
    const Case cases[] = {
        {orvalix::JobShell::Posix, "terminal-height=30", "orvalix",
         "cd 'terminal-height=30' && setsid -w 'orvalix' >console.txt 2>&1 </dev/null\n"},
        {orvalix::JobShell::Posix, "a=1/b=2", "/opt/it's/orvalix",
         "cd 'a=1/b=2' && setsid -w '/opt/it'\\''s/orvalix' >console.txt 2>&1 </dev/null\n"},
        {orvalix::JobShell::Windows, "terminal-height=30", "orvalix.exe",
         "cd /d \"terminal-height=30\" && \"orvalix.exe\" < NUL > console.txt 2>&1\n"},
        {orvalix::JobShell::Windows, "a=1/b=2", "C:\\Program Files\\orvalix\\orvalix.exe",
         "cd /d \"a=1\\b=2\" && \"C:\\Program Files\\orvalix\\orvalix.exe\" < NUL > "
         "console.txt 2>&1\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(orvalix::job_line(c.folder, c.program, "console.txt", c.shell), c.line)
            << c.folder;
    }
}

#if !defined(_WIN32)

// --prepare writes folders and a job list that GNU parallel runs; --collect gives
// the table the sweep itself gives.
TEST(Sweep, PreparedFoldersRunUnderGnuParallelAndCollectToTheSameTable) {
    if (std::system("parallel --version >/dev/null 2>&1") != 0) {
        FAIL() << "needs GNU parallel: run tools/install-dependencies, or on Debian: apt-get "
                  "install parallel";
    }
    const TemporaryDirectory dir;
    write_file(dir.path() / "input.txt", small_toroid());
    const std::vector<std::string> vary = {"--vary", "terminal-height=30:36:2"};
    std::vector<std::string> prepare = {"--prepare", "batch", "--program",
                                        interrupt_support::program_path().string()};
    prepare.insert(prepare.end(), vary.begin(), vary.end());
    ASSERT_EQ(sweep(dir.path(), prepare).status, 0);
    const fs::path batch = dir.path() / "batch";
    EXPECT_EQ(split_lines(read_file(batch / "jobs.txt")).size(), 4u);
    DetachedRun parallel(std::vector<std::string>{"sh", "-c", "parallel -j 4 < jobs.txt"}, batch,
                         batch / "parallel.out", batch / "parallel.err");
    const auto exit = parallel.wait_for(test_support::kPatience);
    ASSERT_TRUE(exit && exit->exited && exit->code == 0) << read_file(batch / "parallel.err");
    const SweepRun collected = sweep(dir.path(), {"--collect", "batch"});
    ASSERT_EQ(collected.status, 0) << collected.errors;
    const SweepRun swept = sweep(dir.path(), vary);
    EXPECT_EQ(collected.out, swept.out);
    EXPECT_EQ(read_file(batch / "sweep.csv"), read_file(dir.path() / "sweep" / "sweep.csv"));
}

// Two sweeps started in one folder by two processes: the second refuses at once,
// naming the first's process, and the first's table holds every result.
TEST(Sweep, ASweepOfAnotherProcessHoldsTheFolder) {
    const TemporaryDirectory dir;
    std::string answers = small_toroid();
    answers.replace(answers.find("\n100\n"), 5, "\n150\n");
    write_file(dir.path() / "input.txt", answers);
    const std::vector<std::string> vary = {"--vary", "terminal-height=30:46:2"};
    DetachedRun first(
        std::vector<std::string>{ORVALIX_SWEEP_EXECUTABLE, "--jobs", "2", vary[0], vary[1]},
        dir.path(), dir.path() / "out.txt", dir.path() / "err.txt");
    const fs::path lock = dir.path() / "sweep" / kRunLockName;
    // The lock file is created before it is locked; the record is written once the
    // lock is held.
    const fs::path record = dir.path() / "sweep" / "sweep.txt";
    const auto deadline = std::chrono::steady_clock::now() + test_support::kPatience;
    while (!fs::exists(record) && !first.poll() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Paused while it holds the folder: still running whatever the second one takes.
    first.send(SIGSTOP);
    ASSERT_TRUE(fs::exists(record));
    ASSERT_TRUE(fs::exists(lock));
    const SweepRun second = sweep(dir.path(), vary);
    first.send(SIGCONT);
    const auto exit = first.wait_for(test_support::kPatience);
    ASSERT_TRUE(exit && exit->exited && exit->code == 0)
        << (exit ? interrupt_support::describe(*exit) : "still running");
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.errors, "orvalix-sweep: another sweep is running in " +
                                 (dir.path() / "sweep").lexically_normal().generic_string() +
                                 " (process " + std::to_string(first.pid()) + ")\n");
    const std::string table = read_file(dir.path() / "sweep" / "sweep.csv");
    EXPECT_EQ(split_lines(table).size(), 10u) << table;
    EXPECT_EQ(table.find("failed"), std::string::npos) << table;
    EXPECT_FALSE(fs::exists(lock));
}

// CONTROL-C ends the sweep with no temporary or lock file left; the rows finished
// until then stay in sweep.csv, and the same sweep again calculates only the rest.
TEST(Sweep, ControlCLeavesNoTemporaryFileAndARerunFinishesTheRest) {
    const TemporaryDirectory dir;
    std::string answers = small_toroid();
    answers.replace(answers.find("\n100\n"), 5, "\n150\n");
    write_file(dir.path() / "input.txt", answers);
    const std::vector<std::string> vary = {"--vary", "terminal-height=30:44:2"};
    // Two at a time, so that variants wait while the first ones run.
    DetachedRun run(
        std::vector<std::string>{ORVALIX_SWEEP_EXECUTABLE, "--jobs", "2", vary[0], vary[1]},
        dir.path(), dir.path() / "out.txt", dir.path() / "err.txt");
    // Until the first variant has finished and its row is in the table.
    const fs::path root = dir.path() / "sweep";
    const auto deadline = std::chrono::steady_clock::now() + test_support::kPatience;
    while (!fs::exists(root / "sweep.csv") && !run.poll() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Paused as the first row appears, so that the signal finds variants unfinished
    // however long this test took to look.
    run.send(SIGSTOP);
    ASSERT_TRUE(fs::exists(root / "sweep.csv"));
    const std::vector<std::string> rows_at_signal = split_lines(read_file(root / "sweep.csv"));
    run.send(SIGINT);
    run.send(SIGCONT);
    const auto exit = run.wait_for(test_support::kPatience);
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->signal, SIGINT) << interrupt_support::describe(*exit);

    std::map<fs::path, fs::file_time_type> finished;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file()) {
            EXPECT_TRUE(name == "input.txt" || name == "output.txt" || name == "sweep.csv" ||
                        name == "sweep.txt")
                << entry.path();
        }
        if (name == "output.txt" && finished_run_in_log(read_file(entry.path()))) {
            finished[entry.path()] = fs::last_write_time(entry.path());
        }
    }
    ASSERT_FALSE(finished.empty());
    // The rows with figures the table held at the signal stay, and a row with
    // figures holds its run's.  A run that ended as the signal came may still read unfinished
    // there: the rerun below takes it as it is.
    const std::string table = read_file(root / "sweep.csv");
    for (const std::string& row : rows_at_signal) {
        if (row.find(",,") == std::string::npos) {
            EXPECT_NE(table.find(row), std::string::npos) << row << " lost from\n" << table;
        }
    }
    for (const auto& [log, time] : finished) {
        const std::string value = log.parent_path().filename().string().substr(16);
        const std::size_t row = table.find("\n" + value + ",");
        ASSERT_NE(row, std::string::npos) << value << " has no row in\n" << table;
        if (table.compare(row, value.size() + 3, "\n" + value + ",,") != 0) {
            EXPECT_EQ(
                table.find("\n" + value + "," + words(last_line(read_file(log))).at(1).substr(2)),
                row)
                << value << " in\n"
                << table;
        }
    }

    const SweepRun rerun = sweep(dir.path(), vary, 8);
    ASSERT_EQ(rerun.status, 0) << rerun.errors;
    for (const auto& [log, time] : finished) {
        EXPECT_EQ(fs::last_write_time(log), time) << log;
    }
    EXPECT_LT(finished.size(), 8u);
    EXPECT_EQ(split_lines(rerun.out).size(), 9u);
    EXPECT_EQ(rerun.out.find("unfinished"), std::string::npos) << rerun.out;
    EXPECT_EQ(rerun.out.find("failed"), std::string::npos) << rerun.out;
}

#endif

} // namespace

} // namespace orvalix
