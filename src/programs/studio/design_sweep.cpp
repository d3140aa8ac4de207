#include "programs/studio/design_sweep.h"

#include "base/quantities.h"
#include "dialogue/console.h"
#include "platform/run_lock.h"
#include "study/target_search.h"
#include "study/variant_batch.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

namespace orvalix::studio {

namespace {

using nlohmann::json;

// The most values of a sweep or a search that the page may ask for.
constexpr std::size_t kMostPageVariants = 64;

// Begins the file writer's lines, which the rows' reasons repeat.
constexpr const char* kStudioProgram = "orvalix-studio";

struct Row {
    std::string value; // as written into the variant's input.txt
    VariantResult result;
};

// Where a search found its target: each bracket, as its two values (one value
// twice where F is the target) and the value interpolated between them.
struct TargetBracket {
    std::string low;
    std::string high;
    std::string interpolated;
};

struct TargetFound {
    std::vector<TargetBracket> brackets;
    bool monotonic = true;
};

// The member `name` as the plain decimal that a variant's answer line gets: a
// string as typed, a JSON number in its shortest text.  Nothing when the member
// is neither or not a plain decimal; `present` tells whether it is there at all, and
// `why` gets what keeps a plain decimal's text from being one (too many decimals).
std::optional<std::string> decimal_member(const json& body, const char* name, bool& present,
                                          std::string& why) {
    const auto member = body.find(name);
    present = member != body.end();
    if (!present) {
        return std::nullopt;
    }
    std::string text;
    if (member->is_number_integer()) {
        text = member->dump();
    } else if (member->is_number_float()) {
        char buffer[64];
        const auto [end, error] =
            std::to_chars(buffer, buffer + sizeof buffer, member->get<double>());
        if (error != std::errc()) {
            return std::nullopt;
        }
        text.assign(buffer, end);
    } else if (member->is_string()) {
        text = member->get<std::string>();
    } else {
        return std::nullopt;
    }
    std::string reason;
    if (parse_decimal(text, &reason)) {
        return text;
    }
    // A decimal past the digits a value takes says which limit it passes.
    if (reason.rfind("'" + text + "' has ", 0) == 0) {
        why = reason;
    }
    return std::nullopt;
}

double value_of(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

} // namespace

struct SweepBoard::Sweep {
    mutable std::mutex mutex;
    bool running = true;
    std::atomic<bool> stop{false};
    std::vector<Row> rows; // those with a result, in the order of their values
    std::optional<TargetFound> target;
    std::optional<std::string> failure; // why it ended before its values did
};

namespace {

// The rows of the variants that have a result, in the order of their values;
// those still to run are left out.
std::vector<Row> rows_of(const std::vector<Variant>& variants) {
    std::vector<Row> rows;
    for (const Variant& variant : variants) {
        if (variant.result.end != VariantEnd::Unfinished) {
            rows.push_back(Row{variant.values.at(0), variant.result});
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return value_of(a.value) < value_of(b.value);
    });
    return rows;
}

// Shows a batch's or a search's results on the board as each variant ends.
class BoardObserver final : public SearchObserver {
  public:
    // `variants`: the stepped sweep's variants, whose results the batch fills in;
    // nothing for a search, which hands in its rows.
    BoardObserver(const std::function<void(const std::vector<Variant>&)>& show,
                  const std::vector<Variant>* variants)
        : show_(show), variants_(variants) {}

    void variant_finished(const Variant& /*variant*/) override {
        if (variants_ != nullptr) {
            show_(*variants_);
        }
    }
    void rows_changed(const std::vector<Variant>& rows) override { show_(rows); }

  private:
    const std::function<void(const std::vector<Variant>&)>& show_;
    const std::vector<Variant>* variants_;
};

} // namespace

std::optional<RequestError> decode_sweep(const json& body, SweepRequest& sweep) {
    const auto vary = body.find("vary");
    if (vary == body.end() || !vary->is_string()) {
        return RequestError{400, "The sweep needs \"vary\", the name of an answer."};
    }
    const std::optional<QuestionName> question = find_question(vary->get<std::string>());
    if (!question || question->number <= 3) {
        return RequestError{400, "\"" + vary->get<std::string>() +
                                     "\" is not an answer a sweep can vary."};
    }
    // The range as orvalix-sweep's --vary NAME=FROM:TO[:STEP] gives it.
    bool present = false;
    std::string why;
    std::string range = question->name;
    for (const char* name : {"from", "to"}) {
        const std::optional<std::string> value = decimal_member(body, name, present, why);
        if (!value) {
            return RequestError{400, std::string("The sweep needs \"") + name +
                                         "\" as a plain decimal number, such as 34 or 2.5" +
                                         (why.empty() ? "" : ": " + why) + "."};
        }
        range += (range == question->name ? "=" : ":") + *value;
    }
    const std::optional<std::string> step = decimal_member(body, "step", present, why);
    if (step) {
        if (!(value_of(*step) > 0)) {
            return RequestError{400, "The sweep's \"step\" must be greater than 0."};
        }
        range += ":" + *step;
    } else if (present) {
        return RequestError{400, "The sweep's \"step\" must be a plain decimal number" +
                                     (why.empty() ? "" : ": " + why) + "."};
    }
    SweepRequest decoded;
    if (const auto target = body.find("target_frequency"); target != body.end()) {
        const std::optional<double> hertz =
            target->is_string() ? parse_frequency_hz(target->get<std::string>()) : std::nullopt;
        if (!hertz) {
            return RequestError{400, "\"target_frequency\" must be a frequency with its unit, "
                                     "such as \"200kHz\"."};
        }
        decoded.target_hz = hertz;
    }
    if (!step && !decoded.target_hz) {
        return RequestError{400, "The sweep needs a \"step\", a \"target_frequency\" or both."};
    }
    if (std::optional<SweepProblem> problem = parse_variation(range, decoded.variation)) {
        return RequestError{400, problem->message};
    }
    if (decoded.variation.values.size() > kMostPageVariants) {
        return RequestError{400, "A sweep of more than " + std::to_string(kMostPageVariants) +
                                     " variants is refused."};
    }
    sweep = std::move(decoded);
    return std::nullopt;
}

std::optional<RequestError> SweepBoard::start(const std::string& name, const SweepRequest& sweep) {
    const std::filesystem::path design = folder_ / name;
    auto base = std::make_shared<BaseDesign>();
    if (read_base(design / kAnswersFileName, kAnswersFileName, *base)) {
        return RequestError{404, "The design \"" + name + "\" has no input.txt."};
    }
    if (std::optional<SweepProblem> problem = check_question(
            *base, "The design's " + std::string(kAnswersFileName), sweep.variation.question)) {
        return RequestError{400, problem->message + "."};
    }
    // A search calculates every value of its lattice, as many as a sweep may have.
    std::optional<SearchLattice> lattice;
    if (sweep.target_hz) {
        lattice = search_lattice(sweep.variation, *base);
        if (!lattice || lattice->values.size() > kMostPageVariants) {
            return RequestError{400, "A search over more than " +
                                         std::to_string(kMostPageVariants) +
                                         " values is refused: give a larger step."};
        }
    }
    const std::lock_guard<std::mutex> hold(mutex_);
    if (const auto known = sweeps_.find(name); known != sweeps_.end()) {
        const std::lock_guard<std::mutex> sweep_hold(known->second->mutex);
        if (known->second->running) {
            return RequestError{409, "A sweep of \"" + name + "\" is calculating already."};
        }
    }
    // The sweep's folder under the run lock that orvalix-sweep takes there too, so
    // that the two never write one folder at once.
    const std::filesystem::path root = design / kSweepFolder;
    std::error_code error;
    std::filesystem::create_directories(root, error);
    if (error) {
        return RequestError{500, "Cannot create the folder " + name + "/" + kSweepFolder + ": " +
                                     error.message()};
    }
    auto lock = std::make_shared<RunLock>(root);
    if (lock->state() == RunLock::State::Taken) {
        return RequestError{409, "Another sweep is running in " + name + "/" + kSweepFolder +
                                     (lock->holder() > 0
                                          ? " (process " + std::to_string(lock->holder()) + ")."
                                          : std::string("."))};
    }
    auto state = std::make_shared<Sweep>();
    sweeps_[name] = state;
    std::thread([state, root, base, sweep, lattice, lock, &cpus = cpus_]() mutable {
        const BatchSettings settings{cpus.total(), 0, false, &cpus, &state->stop};
        const std::function<void(const std::vector<Variant>&)> show =
            [&state](const std::vector<Variant>& variants) {
                std::vector<Row> rows = rows_of(variants);
                const std::lock_guard<std::mutex> hold(state->mutex);
                state->rows = std::move(rows);
            };
        // What the file writer reports is in the rows' reasons already.
        std::ostringstream errors;
        std::optional<TargetFound> target;
        std::optional<std::string> failure;
        // A failure of the sweep ends it with its message rather than the server.
        try {
            if (sweep.target_hz) {
                BoardObserver observer(show, nullptr);
                const SearchOutcome outcome =
                    search_target(sweep.variation, *lattice, *sweep.target_hz, *base, root,
                                  settings, observer, kStudioProgram, errors);
                show(outcome.rows);
                // A stopped search leaves values uncalculated: no verdict on the target.
                if (!state->stop) {
                    target = TargetFound{{}, outcome.monotonic};
                    for (const Bracket& bracket : outcome.brackets) {
                        target->brackets.push_back(
                            TargetBracket{bracket.low.values[0], bracket.high.values[0],
                                          number_text(bracket.interpolated, outcome.decimals)});
                    }
                }
            } else {
                std::vector<Variant> variants = grid_of(*base, {sweep.variation});
                std::vector<Variant*> pending;
                for (Variant& variant : variants) {
                    if (place_variant(root, variant, kStudioProgram, errors) ==
                        Placement::Calculate) {
                        pending.push_back(&variant);
                    }
                }
                // The rows without a run (reused, or not written) show at once.
                show(variants);
                BoardObserver observer(show, &variants);
                run_variants(pending, root, settings, observer);
                show(variants);
            }
        } catch (const std::exception& error) {
            failure = std::string("The sweep failed: ") + error.what();
        }
        // Released before the sweep shows as ended, so that the next one may start.
        lock.reset();
        const std::lock_guard<std::mutex> hold(state->mutex);
        state->target = target;
        state->failure = failure;
        state->running = false;
    }).detach();
    return std::nullopt;
}

bool SweepBoard::stop(const std::string& name) {
    std::shared_ptr<Sweep> sweep;
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        const auto known = sweeps_.find(name);
        if (known == sweeps_.end()) {
            return false;
        }
        sweep = known->second;
    }
    const std::lock_guard<std::mutex> hold(sweep->mutex);
    if (!sweep->running) {
        return false;
    }
    sweep->stop = true;
    return true;
}

json SweepBoard::state(const std::string& name) const {
    std::shared_ptr<Sweep> sweep;
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        const auto known = sweeps_.find(name);
        if (known == sweeps_.end()) {
            return {{"running", false},
                    {"stopped", false},
                    {"error", nullptr},
                    {"rows", json::array()},
                    {"target", nullptr}};
        }
        sweep = known->second;
    }
    const std::lock_guard<std::mutex> hold(sweep->mutex);
    json rows = json::array();
    for (const Row& row : sweep->rows) {
        const VariantResult& r = row.result;
        rows.push_back(
            {{"value", row.value},
             {"capacitance_pf", r.has_figures() ? json(r.capacitance_pf) : json(nullptr)},
             {"frequency_hz", r.has_figures() ? json(r.frequency_hz) : json(nullptr)},
             {"end", variant_end_name(r.end)},
             {"reasons", r.reasons},
             {"warnings", r.warnings}});
    }
    json target = nullptr;
    if (const std::optional<TargetFound>& found = sweep->target) {
        json brackets = json::array();
        for (const TargetBracket& bracket : found->brackets) {
            brackets.push_back({{"low", bracket.low},
                                {"high", bracket.high},
                                {"interpolated", bracket.interpolated}});
        }
        target = {{"brackets", brackets}, {"monotonic", found->monotonic}};
    }
    return {{"running", sweep->running},
            {"stopped", !sweep->running && sweep->stop.load()},
            {"error", sweep->failure ? json(*sweep->failure) : json(nullptr)},
            {"rows", rows},
            {"target", target}};
}

} // namespace orvalix::studio
