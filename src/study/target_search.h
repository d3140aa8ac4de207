#pragma once

#include "study/sweep_variants.h"
#include "study/variant_batch.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvalix {

// The values a search calculates, and the decimals its interpolated values get.
struct SearchLattice {
    std::vector<std::string> values; // ascending, each printed once
    int decimals = 4;
};

// The lattice of the search over `variation` in `base`: with a STEP, the values of
// the variation and TO itself when the steps do not reach it; else values a grid
// cell apart for a length (the cell of the design as given), 1 apart for the array
// size, and a hundredth of the range apart for any other answer, both ends on it.
// Nothing, with `why`, when it would hold more than kMostVariants values.
std::optional<SearchLattice> search_lattice(const Variation& variation, const BaseDesign& base,
                                            std::string* why = nullptr);

// Where F meets the target: between two neighbouring values of the lattice whose
// frequencies lie either side of it, or at one value whose frequency is the target
// (then `low` and `high` are that value).
struct Bracket {
    Variant low;
    Variant high;
    double interpolated = 0; // the value between them for the target, linearly
    bool exact() const { return low.label == high.label; }
};

struct SearchOutcome {
    std::vector<Variant> rows;     // every value of the lattice, in order
    std::vector<Bracket> brackets; // every crossing, in the order of the values
    // F neither rises and falls over the values that give a frequency.
    bool monotonic = true;
    // The values of the lowest and the highest frequency; nothing when no value
    // gives one.
    std::optional<Variant> lowest;
    std::optional<Variant> highest;
    std::size_t without_frequency = 0; // rows that give no frequency
    int decimals = 4;                  // the decimals of the interpolated values
};

// What a search tells as it goes, beside its batches' progress.
class SearchObserver : public BatchObserver {
  public:
    // Every row of the search, after each variant's result (those still to run
    // are Unfinished).
    virtual void rows_changed(const std::vector<Variant>& /*rows*/) {}
};

// True when `hertz` is the target: equal but for the rounding of the target's unit.
bool meets_target(double hertz, double target_hz);

// Calculates every value of `lattice` for the one answer of `variation` (each once,
// in its folder under `root`, a finished run of the same design reused), then finds
// every bracket of `target_hz`.  Nothing is printed; `program` begins the lines on
// `errors` about files that cannot be written.
SearchOutcome search_target(const Variation& variation, const SearchLattice& lattice,
                            double target_hz, const BaseDesign& base,
                            const std::filesystem::path& root, const BatchSettings& settings,
                            SearchObserver& observer, const std::string& program,
                            std::ostream& errors);

} // namespace orvalix
