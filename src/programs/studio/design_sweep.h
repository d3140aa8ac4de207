#pragma once

#include "programs/studio/design_answers.h"
#include "study/cpu_budget.h"
#include "study/sweep_variants.h"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace orvalix::studio {

// A sweep of one answer of a design, made and calculated by the library units of
// orvalix-sweep: each value a variant in NAME/sweep/VARY=VALUE/ with the files
// orvalix-sweep writes there.  With a step every value from `from` to `to` is
// calculated; with a target frequency the value that gives it is searched, on the
// step's lattice when a step is given, as orvalix-sweep --target-frequency does.
struct SweepRequest {
    Variation variation; // the answer varied, FROM:TO[:STEP] as plain decimals
    std::optional<double> target_hz;
};

// The request's body as a sweep, or why not.
std::optional<RequestError> decode_sweep(const nlohmann::json& body, SweepRequest& sweep);

// The sweeps of one server, each on a thread of its own; every variant's run
// takes its threads from `cpus`, which the designs' runs share too, waiting for a
// free CPU.
class SweepBoard {
  public:
    SweepBoard(std::filesystem::path folder, CpuBudget& cpus)
        : folder_(std::move(folder)), cpus_(cpus) {}

    // Starts the sweep of design `name` (its input.txt); 409 while one runs.
    std::optional<RequestError> start(const std::string& name, const SweepRequest& sweep);

    // Asks the sweep of `name` to stop: its runs under way end after their pass
    // (without a result, as CONTROL-C leaves orvalix-sweep's), no further value is
    // calculated, and the values finished keep their rows and folders.  False when
    // no sweep of `name` runs.
    bool stop(const std::string& name);

    // {"running", "stopped", "error", "rows", "target"} of the last sweep of `name`.
    nlohmann::json state(const std::string& name) const;

  private:
    struct Sweep;
    std::filesystem::path folder_;
    CpuBudget& cpus_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Sweep>> sweeps_;
};

} // namespace orvalix::studio
