#pragma once

#include "base/coil_design.h"
#include "reports/run_log.h"
#include "solver/pass_loop.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A run log read back after its run: the last pass and whether the run had ended
// by the stop rule.  Every program that reads a run log takes its verdict here.

namespace orvalix {

enum class LoggedEnd {
    Unfinished, // the last pass line did not meet the stop rule, or the log ends mid-line
    Converged,  // the last pass changed the capacitance by less than the stop rule's step
    Falling,    // the last pass's capacitance fell
};

struct LoggedRun {
    LoggedEnd end = LoggedEnd::Unfinished;
    PrintedPass last;               // the last whole pass line, its fields as printed
    std::int32_t passes = 0;        // pass lines after the pass table's header
    std::vector<PrintedPass> table; // those pass lines, in order
};

// How a run ended, by one set of names: "converged", "falling", "unfinished" for
// a logged run; for a calculation's last pass also "not finite" and "stopped".
const char* logged_end_name(LoggedEnd end);
const char* run_end_name(PassLoopEnd end);

// The pass table of the run log `text` (after the last pass table header line), or
// nothing when it has no header or no pass line after it.
std::optional<LoggedRun> read_logged_run(const std::string& text);

// The first line of the design listing at the head of the run log `text` that is
// not the line `design` lists there (a line the log lacks reads as empty).
struct ListingDifference {
    std::string logged;
    std::string listed;
};

// Nothing when the run log `text` is a run of `design`: its listing, every length
// with six decimals, is the design's.
std::optional<ListingDifference> listing_difference(const std::string& text,
                                                    const CoilDesign& design);

} // namespace orvalix
