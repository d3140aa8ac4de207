// Runs the built program on each recorded design, as a user would with an answers
// file and no terminal, and compares everything it prints and writes byte for byte.

#include "interrupt_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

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

} // namespace orvalix
