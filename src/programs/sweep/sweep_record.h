#pragma once

#include "study/sweep_variants.h"

#include <optional>
#include <string>
#include <vector>

namespace orvalix {

// Beside sweep.csv: the command line of the sweep that the folder holds.
inline constexpr const char* kSweepRecordName = "sweep.txt";

// The text of sweep.txt: "--vary NAME=FROM:TO:STEP ...", after "--target-frequency
// F " for a search, and a line end.
std::string sweep_record(const std::vector<Variation>& variations,
                         const std::optional<std::string>& target);

struct RecordedSweep {
    std::string line;               // the record's first line
    std::vector<std::string> names; // the names of its --vary options
    // Every value the sweep calculates, named only (values, folder, label): those of
    // a sweep, or of a search with a STEP.  Nothing when the record does not tell
    // them (a search a grid cell apart depends on the design's grid).
    std::optional<std::vector<Variant>> variants;
};

RecordedSweep read_sweep_record(const std::string& text);

} // namespace orvalix
