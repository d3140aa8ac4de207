#pragma once

#include "study/sweep_variants.h"
#include "study/variant_batch.h"

#include <filesystem>
#include <string>
#include <vector>

namespace orvalix {

enum class SearchEnd {
    Bracketed,    // two neighbouring values whose frequencies lie either side of the target
    OutsideRange, // both ends of the range lie on one side of the target
    NoFrequency,  // a value gave no frequency (refused, failed, not finite)
    Stopped,      // the settings' stop was set: `rows` holds the values finished
};

struct SearchOutcome {
    SearchEnd end = SearchEnd::NoFrequency;
    std::vector<Variant> rows; // every value calculated, in order
    Variant low;               // Bracketed: the two values; OutsideRange: the range's ends;
    Variant high;              // NoFrequency: `low` is the value without a frequency
    double interpolated = 0;   // Bracketed: the value between them for the target
    int decimals = 4;          // the decimals the interpolated value is given with
};

// What a search tells as it goes, beside its batches' progress.
class SearchObserver : public BatchObserver {
  public:
    // The rows calculated so far, after each variant's result.
    virtual void rows_changed(const std::vector<Variant>& /*rows*/) {}
};

// Searches the value of the one answer of `variation` between FROM and TO whose
// design gives `target_hz`: on a lattice of values a grid cell apart for a length
// (or STEP apart), by secant steps and a spread of runs over the bracket, each
// value calculated once in its folder under `root`.  Nothing is printed.
SearchOutcome search_target(const Variation& variation, double target_hz, const BaseDesign& base,
                            const std::filesystem::path& root, const BatchSettings& settings,
                            SearchObserver& observer, std::ostream& errors);

} // namespace orvalix
