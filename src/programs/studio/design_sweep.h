#pragma once

#include "programs/studio/design_answers.h"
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

class SweepBoard {
  public:
    explicit SweepBoard(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // Starts the sweep of design `name` (its input.txt); 409 while one runs.
    std::optional<RequestError> start(const std::string& name, const SweepRequest& sweep);

    // {"running", "rows", "target"} of the last sweep of `name`.
    nlohmann::json state(const std::string& name) const;

  private:
    struct Sweep;
    std::filesystem::path folder_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Sweep>> sweeps_;
};

} // namespace orvalix::studio
