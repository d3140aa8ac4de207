#include "study/target_search.h"

#include "field/grid_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace orvalix {

namespace {

double value_of(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

int decimals_of(const std::string& text) {
    const std::optional<Decimal> decimal = parse_decimal(text);
    return decimal ? decimal->decimals : 0;
}

// -1, 0 or 1: the frequency of `row` below, at or above the target.
int side_of(const Variant& row, double target_hz) {
    const double hertz = row.result.frequency();
    if (meets_target(hertz, target_hz)) {
        return 0;
    }
    return hertz > target_hz ? 1 : -1;
}

// Forwards a batch's reports and, after each result, every row.
class RowsReporter final : public BatchObserver {
  public:
    RowsReporter(SearchObserver& observer, const std::vector<Variant>& rows)
        : observer_(observer), rows_(rows) {}
    void variant_finished(const Variant& variant) override {
        observer_.variant_finished(variant);
        observer_.rows_changed(rows_);
    }
    void progress(const BatchProgress& progress) override { observer_.progress(progress); }

  private:
    SearchObserver& observer_;
    const std::vector<Variant>& rows_;
};

} // namespace

bool meets_target(double hertz, double target_hz) {
    // A target given in kHz or MHz is the decimal times 1000 or 10^6, rounded twice;
    // a run's frequency is printed to 0.01 Hz, far coarser than this.
    return std::fabs(hertz - target_hz) <= 1e-12 * std::fabs(target_hz);
}

std::optional<SearchLattice> search_lattice(const Variation& variation, const BaseDesign& base,
                                            std::string* why) {
    SearchLattice lattice;
    int decimals = std::max(decimals_of(variation.from), decimals_of(variation.to));
    if (variation.step) {
        lattice.values = variation.values;
        if (lattice.values.empty() || value_of(lattice.values.back()) < value_of(variation.to)) {
            lattice.values.push_back(variation.to);
        }
        if (static_cast<long long>(lattice.values.size()) > kMostVariants) {
            if (why != nullptr) {
                *why = "more than " + std::to_string(kMostVariants) + " values";
            }
            return std::nullopt;
        }
        lattice.decimals = std::max({decimals, decimals_of(*variation.step), 4});
        return lattice;
    }
    const double from = value_of(variation.from);
    const double to = value_of(variation.to);
    if (!(to > from)) {
        lattice.values.push_back(number_text(from, std::max(decimals, 4)));
        lattice.decimals = std::max(decimals, 4);
        return lattice;
    }
    double step = (to - from) / 100;
    std::string apart = "a hundredth of the range";
    if (variation.question.length) {
        // One grid cell of the design as given: a length moves the design on the grid
        // in whole cells, so values closer than that give the same frequency.
        const double AcF = snapped_grid_scale(base.design);
        if (AcF > 0 && std::isfinite(AcF)) {
            step = 1.0 / AcF;
            apart = "a grid cell";
        }
    } else if (variation.question.number == 1) {
        step = 1;
        apart = "1";
    }
    const double intervals = std::max(1.0, std::round((to - from) / step));
    if (intervals + 1 > static_cast<double>(kMostVariants)) {
        if (why != nullptr) {
            *why = "the range holds more than " + std::to_string(kMostVariants) + " values " +
                   apart + " apart; give a STEP: NAME=FROM:TO:STEP";
        }
        return std::nullopt;
    }
    const auto count = static_cast<long long>(intervals);
    step = (to - from) / intervals;
    // Enough decimals that neighbouring values stay apart.
    decimals = std::max(decimals, 4);
    while (decimals < 9 && step * std::pow(10.0, decimals) < 10) {
        ++decimals;
    }
    lattice.decimals = decimals;
    for (long long k = 0; k <= count; ++k) {
        const std::string value =
            number_text(k == count ? to : from + step * static_cast<double>(k), decimals);
        if (lattice.values.empty() || lattice.values.back() != value) {
            lattice.values.push_back(value);
        }
    }
    return lattice;
}

SearchOutcome search_target(const Variation& variation, const SearchLattice& lattice,
                            double target_hz, const BaseDesign& base,
                            const std::filesystem::path& root, const BatchSettings& settings,
                            SearchObserver& observer, const std::string& program,
                            std::ostream& errors) {
    SearchOutcome outcome;
    outcome.decimals = lattice.decimals;
    outcome.rows.reserve(lattice.values.size());
    for (const std::string& value : lattice.values) {
        outcome.rows.push_back(make_variant(base, {variation}, {value}));
    }
    std::vector<Variant*> pending;
    for (Variant& row : outcome.rows) {
        if (place_variant(root, row, program, errors) == Placement::Calculate) {
            pending.push_back(&row);
        }
    }
    observer.rows_changed(outcome.rows);
    RowsReporter reporter(observer, outcome.rows);
    run_variants(pending, root, settings, reporter);
    observer.rows_changed(outcome.rows);

    // Neighbours are neighbouring values that both give a frequency: a value without
    // one parts the two beside it.
    const Variant* previous = nullptr;
    const Variant* last_with_figures = nullptr;
    bool rises = false;
    bool falls = false;
    for (const Variant& row : outcome.rows) {
        if (!row.result.has_figures()) {
            ++outcome.without_frequency;
            previous = nullptr;
            continue;
        }
        const double f = row.result.frequency();
        if (!outcome.lowest || f < outcome.lowest->result.frequency()) {
            outcome.lowest = row;
        }
        if (!outcome.highest || f > outcome.highest->result.frequency()) {
            outcome.highest = row;
        }
        if (last_with_figures != nullptr) {
            rises = rises || f > last_with_figures->result.frequency();
            falls = falls || f < last_with_figures->result.frequency();
        }
        last_with_figures = &row;
        const int side = side_of(row, target_hz);
        if (previous != nullptr) {
            const double f_previous = previous->result.frequency();
            if (side * side_of(*previous, target_hz) < 0) {
                const double v_low = value_of(previous->values[0]);
                const double v_high = value_of(row.values[0]);
                outcome.brackets.push_back(Bracket{
                    *previous, row,
                    v_low + (target_hz - f_previous) / (f - f_previous) * (v_high - v_low)});
            }
        }
        if (side == 0) {
            outcome.brackets.push_back(Bracket{row, row, value_of(row.values[0])});
        }
        previous = &row;
    }
    outcome.monotonic = !(rises && falls);
    return outcome;
}

} // namespace orvalix
