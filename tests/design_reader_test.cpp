#include "study/design_reader.h"

#include "dialogue/design_listing.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

namespace orvalix {

namespace {

using test_support::TemporaryDirectory;

const std::filesystem::path kGoldens =
    std::filesystem::path(ORVALIX_SOURCE_DIR) / "tests" / "golden";

constexpr NeededAnswer kWinding[] = {{2, "units"}, {16, "wire gauge"}};

std::string listing_of(const std::string& answers) {
    CoilDesign design;
    std::istringstream in(answers);
    std::ostringstream discard;
    ask_design(design, {in, discard});
    return design_listing(design, ListingStyle::RunLog);
}

} // namespace

// The design listing of every golden run gives back the design of its answers file.
TEST(DesignReader, ARunLogsListingGivesBackTheDesign) {
    for (const char* name : {"01_bare_cm", "02_sphere_cm", "03_toroid_inches",
                             "04_toroid_sphere_mm", "08_comments_cm", "09_rejections_inches"}) {
        SCOPED_TRACE(name);
        const std::string log = test_support::read_file(kGoldens / name / "output.txt");
        const std::optional<std::string> answers = answers_from_listing(log);
        ASSERT_TRUE(answers);
        EXPECT_EQ(listing_of(*answers),
                  listing_of(test_support::read_file(kGoldens / name / "input.txt")));

        TemporaryDirectory directory;
        test_support::write_file(directory.path() / "output.txt", log);
        DesignRead read;
        const std::optional<std::string> problem =
            read_design({directory.path(), std::nullopt, " (see --help)", kWinding}, read);
        ASSERT_FALSE(problem) << *problem;
        EXPECT_TRUE(read.from_run_log);
        EXPECT_EQ(read.source, "output.txt's design listing (there is no input.txt)");
        EXPECT_EQ(design_listing(read.design, ListingStyle::RunLog),
                  listing_of(test_support::read_file(kGoldens / name / "input.txt")));
    }
}

TEST(DesignReader, NamesWhatStopsIt) {
    const std::string answers =
        test_support::read_file(kGoldens / "03_toroid_inches" / "input.txt");
    const std::string log = test_support::read_file(kGoldens / "03_toroid_inches" / "output.txt");
    std::string utf16 = "\xFF\xFE";
    for (const char ch : answers) {
        utf16 += ch;
        utf16 += '\0';
    }
    std::string other_unit = log;
    other_unit.replace(other_unit.find("Multiplier = 1.000000"), 21, "Multiplier = 2.540000");
    std::string bad_value = log;
    bad_value.replace(bad_value.find("Secondary Turns = 900.000000"), 28,
                      "Secondary Turns = -900.000000");
    struct Case {
        const char* name;
        std::optional<std::string> file; // named on the command line
        std::optional<std::string> input_txt;
        std::optional<std::string> output_txt;
        std::optional<std::string> message; // nothing: read
    };
    const Case cases[] = {
        {"answers file", std::nullopt, answers, std::nullopt, std::nullopt},
        {"byte-order mark", std::nullopt, "\xEF\xBB\xBF" + answers, std::nullopt, std::nullopt},
        {"UTF-16", std::nullopt, utf16, std::nullopt,
         "input.txt is UTF-16 text, which orvalix does not read: save it as plain text (UTF-8 "
         "or ANSI)"},
        {"UTF-16 without its mark", std::nullopt, utf16.substr(2), std::nullopt,
         "input.txt is UTF-16 text, which orvalix does not read: save it as plain text (UTF-8 "
         "or ANSI)"},
        {"nothing to read", std::nullopt, std::nullopt, std::nullopt,
         "no input.txt to read (see --help)"},
        {"a named file is not replaced by the run log", std::string("coil.txt"), std::nullopt, log,
         "no coil.txt to read (see --help)"},
        {"a run log without a listing", std::nullopt, std::nullopt, "  1000   C=1\n",
         "no input.txt to read (see --help)"},
        {"a listing in no unit", std::nullopt, std::nullopt, other_unit,
         "no input.txt to read (see --help)"},
        {"a listing the dialogue refuses", std::nullopt, std::nullopt, bad_value,
         "no input.txt, and output.txt's design listing does not give the design back; put the "
         "answers into input.txt, one a line, as typed"},
        {"array size", std::nullopt, std::string("50\n"), std::nullopt,
         "input.txt, question 1 (array size): must be between 100 and 100000; orvalix stops "
         "there"},
        {"ends after a refusal", std::nullopt,
         std::string("150\n3\n2\n96\n72\n8\n8\n24\n8\n0\n0\n10\n6\n24\n-900\n"), std::nullopt,
         "input.txt ends before question 16 (wire gauge) is answered; question 15 refused an "
         "answer: Must be greater than or equal to zero!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory directory;
        if (c.input_txt) {
            test_support::write_file(directory.path() / "input.txt", *c.input_txt);
        }
        if (c.output_txt) {
            test_support::write_file(directory.path() / "output.txt", *c.output_txt);
        }
        DesignRead read;
        const std::optional<std::string> problem =
            read_design({directory.path(), c.file, " (see --help)", kWinding}, read);
        EXPECT_EQ(problem, c.message);
        if (!c.message) {
            EXPECT_EQ(design_listing(read.design, ListingStyle::RunLog), listing_of(answers));
            EXPECT_FALSE(read.from_run_log);
        }
    }
}

TEST(DesignReader, OneWindingCheck) {
    struct Case {
        double diameter, length, turns, gauge;
        std::optional<std::string> problem;
    };
    const Case cases[] = {
        {6, 24, 900, 24, std::nullopt},
        {6, 24, 1, -3, std::nullopt},
        {0, 24, 900, 24, "D: must be greater than zero, not 0"},
        {6, -1, 900, 24, "L: must be greater than zero, not -1"},
        {6, 24, 0.5, 24, "N: must be at least 1, not 0.5"},
        {6, 24, 900, -4, "G: must be between 0000 (-3) and 56, not -4"},
        {6, 24, 900, 57, "G: must be between 0000 (-3) and 56, not 57"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(winding_problem({c.diameter, c.length, c.turns, c.gauge, "D", "L", "N", "G"}),
                  c.problem);
    }
}

} // namespace orvalix
