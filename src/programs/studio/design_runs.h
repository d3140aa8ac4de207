#pragma once

#include "base/coil_design.h"
#include "programs/studio/design_answers.h"
#include "reports/run_log.h"
#include "study/cpu_budget.h"
#include "study/run_log_reader.h"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvalix::studio {

// The calculation of one design in its folder, as this server runs it.
struct DesignRun {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<PrintedPass> passes; // as the run log's pass lines print them
    bool running = true;
    std::string end; // how it ended: "converged", "falling", "not finite", "stopped", ...
    std::atomic<bool> stop{false};
};

// The last run of a folder, read from its output.txt.
std::optional<LoggedRun> logged_run(const std::filesystem::path& folder);

// JSON of one pass: {"pass", "capacitance_pf", "change", "frequency_hz"}.
nlohmann::json pass_json(const PrintedPass& pass);

// The designs' calculations of one server: each in its folder under the run lock,
// on a thread of its own, with its share of the server's CPUs (`cpus`, which the
// sweeps share too).  A run goes on whoever watches it.
class RunBoard {
  public:
    RunBoard(std::filesystem::path folder, CpuBudget& cpus)
        : folder_(std::move(folder)), cpus_(cpus) {}

    const std::filesystem::path& folder() const { return folder_; }

    // Starts the calculation of the confirmed design in folder `name`; 409 while a
    // run of this server or of another process calculates there.
    std::optional<RequestError> start(const std::string& name, const CoilDesign& design);

    // Asks the run of `name` to end after its pass under way; false when none runs.
    bool stop(const std::string& name);

    // The run of `name` this server started, if any.
    std::shared_ptr<DesignRun> find(const std::string& name) const;

    // Waits up to `timeout` for passes after the first `from`, or for the run's end:
    // {"passes", "running", "end", "result"}.
    nlohmann::json passes_after(const std::string& name, std::size_t from,
                                std::chrono::milliseconds timeout) const;

    // {"capacitance_pf", "frequency_hz", "passes", "end"} of the last run (this
    // server's, else the run log's), or null.
    nlohmann::json last_json(const std::string& name) const;

    bool running(const std::string& name) const;

  private:
    std::filesystem::path folder_;
    CpuBudget& cpus_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<DesignRun>> runs_;
};

} // namespace orvalix::studio
