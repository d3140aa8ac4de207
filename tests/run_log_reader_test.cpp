#include "study/run_log_reader.h"

#include "base/console_messages.h"
#include "dialogue/design_listing.h"
#include "reports/run_log.h"
#include "solver/convergence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace orvalix {

namespace {

// A run log's pass table with one line per change, as the run log prints them.
std::string log_with_changes(const std::vector<float>& changes) {
    std::string text = kVersionLines;
    text += kPassTableHeader;
    std::int32_t count = 0;
    for (const float change : changes) {
        count += 1000;
        text += format_pass_line(count, 24.3e-12f, change, 204047.36f);
    }
    return text;
}

} // namespace

TEST(RunLogReader, TellsHowTheRunEnded) {
    // Just below the stop rule's step, yet printed as 0.000100.
    const float below_step = std::nextafter(static_cast<float>(kStopChangePercent), 0.0f);
    ASSERT_TRUE(has_converged(below_step));
    struct Case {
        const char* name;
        std::string text;
        std::optional<LoggedEnd> end; // nothing: no pass table to read
        std::int32_t passes;
    };
    const Case cases[] = {
        {"converged, printed 0.000100", log_with_changes({5.0f, below_step}), LoggedEnd::Converged,
         2},
        {"converged well below", log_with_changes({5.0f, 0.3f, 0.000057f}), LoggedEnd::Converged,
         3},
        {"going on, printed 0.000101", log_with_changes({5.0f, 0.000101f}), LoggedEnd::Unfinished,
         2},
        {"interrupted", log_with_changes({5.0f, 0.25f}), LoggedEnd::Unfinished, 2},
        {"falling", log_with_changes({5.0f, -0.00002f}), LoggedEnd::Falling, 2},
        {"falling by less than printed", log_with_changes({5.0f, -1e-8f}), LoggedEnd::Falling, 2},
        {"the first pass only", log_with_changes({0.00001f}), LoggedEnd::Unfinished, 1},
        {"a last line cut short", log_with_changes({5.0f, 0.00001f}) + "  3000   C=24.3",
         LoggedEnd::Unfinished, 2},
        {"no line end after the last pass",
         log_with_changes({5.0f, 0.00001f})
             .substr(0, log_with_changes({5.0f, 0.00001f}).size() - 1),
         LoggedEnd::Unfinished, 2},
        {"no pass line", log_with_changes({}), std::nullopt, 0},
        {"no pass table", std::string(kVersionLines) + "  1000   C=24.3", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<LoggedRun> run = read_logged_run(c.text);
        ASSERT_EQ(run.has_value(), c.end.has_value());
        if (run) {
            EXPECT_EQ(run->end, *c.end);
            EXPECT_EQ(run->passes, c.passes);
            EXPECT_EQ(run->last.frequency, "204047.36");
        }
    }
}

// Every change at which the pass loop stops reads back as a finished run, on both
// sides of the printed 0.000100.
TEST(RunLogReader, NeverCallsAStoppedRunUnfinished) {
    for (float change = 0.0000990f; change < 0.0001010f; change = std::nextafter(change, 1.0f)) {
        const std::optional<LoggedRun> run = read_logged_run(log_with_changes({5.0f, change}));
        ASSERT_TRUE(run.has_value());
        if (has_converged(change)) {
            ASSERT_EQ(run->end, LoggedEnd::Converged) << change;
        } else if (change >= 0.0001005f) {
            ASSERT_EQ(run->end, LoggedEnd::Unfinished) << change;
        }
    }
}

// A run log is the run of a design when its listing is the design's, line by line:
// the first line that differs is named, a line the log lacks reads as empty.
TEST(RunLogReader, TellsWhetherTheLogListsTheDesign) {
    CoilDesign design;
    design.Acc = 100;
    design.Mult = 1;
    design.TermH = 38;
    const std::string log = std::string(kVersionLines) +
                            design_listing(design, ListingStyle::RunLog) + kPassTableHeader;
    EXPECT_FALSE(listing_difference(log, design));
    CoilDesign higher = design;
    higher.TermH = 38.5f;
    const std::optional<ListingDifference> differs = listing_difference(log, higher);
    ASSERT_TRUE(differs);
    EXPECT_EQ(differs->logged, " Terminal-1 Height (center) = 38.000000");
    EXPECT_EQ(differs->listed, " Terminal-1 Height (center) = 38.500000");
    const std::string cut = log.substr(0, log.find(" Secondary Base Height"));
    const std::optional<ListingDifference> short_log = listing_difference(cut, design);
    ASSERT_TRUE(short_log);
    EXPECT_EQ(short_log->logged, "");
    EXPECT_EQ(short_log->listed.rfind(" Secondary Base Height = ", 0), 0u);
}

} // namespace orvalix
