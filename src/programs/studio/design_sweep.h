#pragma once

#include "programs/studio/design_answers.h"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvalix::studio {

// A sweep of one answer of a design: each value a variant in
// NAME/sweep/VARY=VALUE/, with the files orvalix-sweep writes there, calculated as
// orvalix calculates it.  With a target frequency and no step, the values are
// found by bisection between `from` and `to` around the target.
struct SweepRequest {
    std::string vary; // a question's name
    double from = 0;
    double to = 0;
    std::optional<double> step;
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
