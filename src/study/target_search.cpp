#include "study/target_search.h"

#include "field/grid_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

namespace orvalix {

namespace {

// The lattice of the search: FROM + k * step for k = 0 .. count, both ends on it.
struct Lattice {
    double from = 0;
    double step = 0;
    long long count = 0;
    int decimals = 4;
    std::string value(long long k) const {
        return number_text(from + step * static_cast<double>(k), decimals);
    }
};

Lattice search_lattice(const Variation& variation, const BaseDesign& base) {
    Lattice lattice;
    lattice.from = std::strtod(variation.from.c_str(), nullptr);
    const double to = std::strtod(variation.to.c_str(), nullptr);
    double step = 0;
    if (variation.step) {
        step = std::strtod(variation.step->c_str(), nullptr);
    } else if (variation.question.length) {
        // One grid cell of the design as given: a length moves the design on the grid
        // in whole cells, so values closer than that give the same frequency.
        const double AcF = snapped_grid_scale(base.design);
        step = AcF > 0 ? 1.0 / AcF : (to - lattice.from) / 100;
    } else if (variation.question.number == 1) {
        step = 1;
    } else {
        step = (to - lattice.from) / 1000;
    }
    lattice.count = step > 0 ? std::max(1LL, std::llround((to - lattice.from) / step)) : 1;
    lattice.count = std::min(lattice.count, kMostVariants);
    lattice.step = (to - lattice.from) / static_cast<double>(lattice.count);
    // Enough decimals that neighbouring values of a given STEP stay apart.
    int decimals =
        std::max(parse_decimal(variation.from)->decimals, parse_decimal(variation.to)->decimals);
    if (variation.step) {
        decimals = std::max(decimals, parse_decimal(*variation.step)->decimals);
    }
    lattice.decimals = std::max(decimals, 4);
    return lattice;
}

// Forwards a batch's reports and, after each result, the rows so far.
class RowsReporter final : public BatchObserver {
  public:
    RowsReporter(SearchObserver& observer, const std::function<std::vector<Variant>()>& rows)
        : observer_(observer), rows_(rows) {}
    void variant_finished(const Variant& variant) override {
        observer_.variant_finished(variant);
        observer_.rows_changed(rows_());
    }
    void progress(const BatchProgress& progress) override { observer_.progress(progress); }

  private:
    SearchObserver& observer_;
    const std::function<std::vector<Variant>()>& rows_;
};

} // namespace

SearchOutcome search_target(const Variation& variation, double target_hz, const BaseDesign& base,
                            const std::filesystem::path& root, const BatchSettings& settings,
                            SearchObserver& observer, std::ostream& errors) {
    const Lattice lattice = search_lattice(variation, base);
    // Each value once: lattice points that print as one value share its variant.
    std::map<std::string, Variant> by_value;
    std::map<long long, std::string> value_of;
    const auto at = [&](long long k) -> const Variant& { return by_value.at(value_of.at(k)); };
    const std::function<std::vector<Variant>()> rows = [&by_value] {
        std::vector<Variant> list;
        list.reserve(by_value.size());
        for (const auto& [value, variant] : by_value) {
            list.push_back(variant);
        }
        std::sort(list.begin(), list.end(), [](const Variant& a, const Variant& b) {
            return std::strtod(a.values[0].c_str(), nullptr) <
                   std::strtod(b.values[0].c_str(), nullptr);
        });
        return list;
    };
    RowsReporter reporter(observer, rows);
    const auto evaluate = [&](const std::set<long long>& points) {
        std::vector<Variant*> pending;
        for (const long long k : points) {
            if (value_of.count(k) > 0) {
                continue;
            }
            const std::string value = lattice.value(k);
            value_of.emplace(k, value);
            if (by_value.count(value) > 0) {
                continue;
            }
            Variant& variant =
                by_value.emplace(value, make_variant(base, {variation}, {value})).first->second;
            if (place_variant(root, variant, errors) == Placement::Calculate) {
                pending.push_back(&variant);
            }
        }
        run_variants(pending, root, settings, reporter);
        observer.rows_changed(rows());
        return settings.stop == nullptr || !settings.stop->load();
    };
    const auto side = [&](long long k) { return at(k).result.frequency() >= target_hz; };

    SearchOutcome outcome;
    outcome.decimals = lattice.decimals;
    const auto ended = [&](SearchEnd end, long long lo, long long hi) {
        outcome.end = end;
        outcome.rows = rows();
        outcome.low = at(lo);
        outcome.high = at(hi);
        return outcome;
    };
    const auto stopped = [&] {
        outcome.end = SearchEnd::Stopped;
        outcome.rows = rows();
        return outcome;
    };
    if (!evaluate({0, lattice.count})) {
        return stopped();
    }
    for (const long long end : {0LL, lattice.count}) {
        if (!at(end).result.has_figures()) {
            return ended(SearchEnd::NoFrequency, end, end);
        }
    }
    if (side(0) == side(lattice.count)) {
        return ended(SearchEnd::OutsideRange, 0, lattice.count);
    }
    long long lo = 0;
    long long hi = lattice.count;
    while (hi - lo > 1) {
        // A secant step between the bracketing values, and the rest of the CPUs'
        // worth of runs spread evenly over the bracket.
        const double f_lo = at(lo).result.frequency();
        const double f_hi = at(hi).result.frequency();
        std::set<long long> points;
        const long long inside = hi - lo - 1;
        const int cpus = std::max(1, settings.cpus);
        const int runs = settings.jobs > 0 ? std::min(settings.jobs, cpus) : cpus;
        const long long spread = std::min<long long>(std::max(1, runs), inside);
        if (f_hi != f_lo) {
            const double guess = static_cast<double>(lo) +
                                 (target_hz - f_lo) / (f_hi - f_lo) * static_cast<double>(hi - lo);
            points.insert(std::clamp(std::llround(guess), lo + 1, hi - 1));
        }
        for (long long i = 1; static_cast<long long>(points.size()) < spread && i <= spread; ++i) {
            points.insert(lo + (hi - lo) * i / (spread + 1));
        }
        points.insert(lo + (hi - lo) / 2);
        if (!evaluate(points)) {
            return stopped();
        }
        // The bracket narrows to the first neighbouring pair with the target between.
        long long previous = lo;
        for (auto it = value_of.upper_bound(lo); it != value_of.end() && it->first <= hi; ++it) {
            if (!at(it->first).result.has_figures()) {
                return ended(SearchEnd::NoFrequency, it->first, it->first);
            }
            if (side(it->first) != side(previous)) {
                lo = previous;
                hi = it->first;
                break;
            }
            previous = it->first;
        }
    }
    ended(SearchEnd::Bracketed, lo, hi);
    const double f_lo = outcome.low.result.frequency();
    const double f_hi = outcome.high.result.frequency();
    const double v_lo = std::strtod(outcome.low.values[0].c_str(), nullptr);
    const double v_hi = std::strtod(outcome.high.values[0].c_str(), nullptr);
    outcome.interpolated =
        f_hi == f_lo ? v_lo : v_lo + (target_hz - f_lo) / (f_hi - f_lo) * (v_hi - v_lo);
    return outcome;
}

} // namespace orvalix
