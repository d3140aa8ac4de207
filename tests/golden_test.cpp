// Runs the built program on each recorded design, as a user would with an answers
// file and no terminal, and compares everything it prints and writes byte for byte.

#include "interrupt_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvalix {

using test_support::first_difference;
using test_support::golden_dir;
using test_support::read_file;

namespace {

class GoldenRun : public ::testing::TestWithParam<const char*> {};

// Runs the program in `dir` detached from any terminal (so the final prompt
// returns at once) and returns its exit status.
int run_detached(const std::filesystem::path& dir) {
    interrupt_support::DetachedRun run(interrupt_support::program_path(), dir, dir / "stdout.txt",
                                       dir / "stderr.txt");
    const std::optional<interrupt_support::ChildExit> exit = run.wait_for(test_support::kPatience);
    if (!exit) {
        ADD_FAILURE() << "the program did not end within 10 minutes";
        return -1;
    }
    return exit->exited ? exit->code : -1;
}

} // namespace

TEST_P(GoldenRun, ReproducesConsoleAndFilesExactly) {
    const std::filesystem::path expected = golden_dir(GetParam());
    test_support::TemporaryDirectory dir;
    std::filesystem::copy_file(expected / "input.txt", dir.path() / "input.txt");

    const int status = run_detached(dir.path());

    EXPECT_EQ(std::to_string(status), read_file(expected / "status").substr(0, 1));
    for (const char* file :
         {"stdout.txt", "output.txt", "diag.csv", "voutput.csv", "soutput.csv"}) {
        const std::string difference =
            first_difference(read_file(expected / file), read_file(dir.path() / file));
        EXPECT_TRUE(difference.empty()) << file << ": " << difference;
    }
    EXPECT_EQ(read_file(dir.path() / "stderr.txt"), "");
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_NE(entry.path().extension(), ".part") << "temporary file left behind";
        EXPECT_NE(entry.path().extension(), ".old") << "replaced dump left behind";
    }
}

INSTANTIATE_TEST_SUITE_P(Designs, GoldenRun,
                         ::testing::Values("01_bare_cm", "02_sphere_cm", "03_toroid_inches",
                                           "04_toroid_sphere_mm", "08_comments_cm",
                                           "09_rejections_inches"));

TEST(EndToEnd, AnswersThatEndEarlyStopWithStatusOne) {
    test_support::TemporaryDirectory dir;
    test_support::write_file(dir.path() / "input.txt", "120\n2\n1\n");
    EXPECT_EQ(run_detached(dir.path()), 1);
    const std::string console = read_file(dir.path() / "stdout.txt");
    const std::string ended = " The input ended before the design was complete.\n";
    ASSERT_GE(console.size(), ended.size());
    EXPECT_EQ(console.substr(console.size() - ended.size()), ended);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "output.txt"));
}

TEST(EndToEnd, ADesignThatDoesNotFitIsRefusedBeforeAnyFileIsWritten) {
    // The secondary's base lies far above the ceiling.
    test_support::TemporaryDirectory dir;
    test_support::write_file(
        dir.path() / "input.txt",
        "120\n2\n1\n250\n200\n15\n20\n50\n15\n0\n0\n900\n15\n60\n1000\n26\n30\n"
        "1\n1\n");
    EXPECT_EQ(run_detached(dir.path()), 1);
    const std::string console = read_file(dir.path() / "stdout.txt");
    EXPECT_NE(console.find(" ERROR! - The secondary winding lies outside the grid.\n"),
              std::string::npos);
    EXPECT_EQ(console.find(" Is this correct"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "output.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "diag.csv"));
}

// An argument is answered without a run: --help and --version print and exit 0, any
// other argument is refused with one line and exit 2.  Neither reads input.txt nor
// touches a file of the folder.
TEST(EndToEnd, ArgumentsAreAnsweredWithoutTouchingAFile) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* out; // what standard output begins with
        bool refused;    // one line on standard error
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: orvalix\n", false},
        {{"-h"}, 0, "Usage: orvalix\n", false},
        {{"--version"}, 0, "ORVALIX  V6.20C  Sept. 22, 2005\n", false},
        {{"--version", "--help"}, 0, "Usage: orvalix\n", false},
        {{"--bogus"}, 2, "", true},
        {{"input.txt"}, 2, "", true},
        {{"--help", "extra"}, 2, "", true},
    };
    test_support::TemporaryDirectory dir;
    test_support::TemporaryDirectory streams;
    const std::string answers = read_file(golden_dir("03_toroid_inches") / "input.txt");
    test_support::write_file(dir.path() / "input.txt", answers);
    test_support::write_file(dir.path() / "output.txt", "an earlier run\n");
    const auto written = std::filesystem::last_write_time(dir.path() / "output.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        std::vector<std::string> command = {interrupt_support::program_path().string()};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        interrupt_support::DetachedRun run(command, dir.path(), streams.path() / "out.txt",
                                           streams.path() / "err.txt");
        const std::optional<interrupt_support::ChildExit> exit =
            run.wait_for(test_support::kPatience);
        ASSERT_TRUE(exit && exit->exited);
        EXPECT_EQ(exit->code, c.status);
        // Windows writes the help in text mode, its lines ended by CR LF.
        std::string out = read_file(streams.path() / "out.txt");
        std::erase(out, '\r');
        EXPECT_EQ(out.rfind(c.out, 0), 0u) << out;
        const std::string errors = read_file(streams.path() / "err.txt");
        if (c.refused) {
            EXPECT_EQ(errors.rfind("orvalix: unexpected argument '" + c.arguments.back() + "'", 0),
                      0u)
                << errors;
            EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        } else {
            EXPECT_EQ(errors, "");
        }
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            files.push_back(entry.path().filename().string());
        }
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"input.txt", "output.txt"}));
        EXPECT_EQ(read_file(dir.path() / "output.txt"), "an earlier run\n");
        EXPECT_EQ(std::filesystem::last_write_time(dir.path() / "output.txt"), written);
    }
}

} // namespace orvalix
