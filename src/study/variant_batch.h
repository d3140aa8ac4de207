#pragma once

#include "study/cpu_budget.h"
#include "study/sweep_variants.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace orvalix {

// How a batch of variants shares the machine.
struct BatchSettings {
    int cpus = 1;       // the CPUs the batch's runs share
    int jobs = 0;       // the most variants at once; 0: one per CPU
    bool dumps = false; // each variant's grid dumps too
    // When given, each run takes its threads from it as it starts, waiting for a
    // free CPU, and gives them back as it ends: the batch shares the CPUs with the
    // other calculations of the process.
    CpuBudget* budget = nullptr;
    // When given, another thread may set it: the runs under way end after their
    // pass (without a result, as CONTROL-C leaves them), no further variant
    // starts, and run_variants returns; the variants that finished keep theirs.
    const std::atomic<bool>* stop = nullptr;
};

// Where a batch stands, for a progress display.
struct BatchProgress {
    std::size_t finished = 0;
    std::size_t total = 0;
    std::vector<std::string> running; // "terminal-height=30 pass 12", in the batch's order
    double elapsed_seconds = 0;
};

// What a batch tells as it goes; every call comes from one thread at a time.
class BatchObserver {
  public:
    virtual ~BatchObserver() = default;
    // A variant's result is in: called once per variant, as each finishes.
    virtual void variant_finished(const Variant& /*variant*/) {}
    // About twice a second while variants run.
    virtual void progress(const BatchProgress& /*progress*/) {}
};

// Calculates the variants of `pending`, each in its folder under `root` (written
// by place_variant), several at once: as many as the CPUs and the free memory
// allow.  Each variant's answers are confirmed once (a refusal is its result),
// then calculated, and its result stored in it.
void run_variants(const std::vector<Variant*>& pending, const std::filesystem::path& root,
                  const BatchSettings& settings, BatchObserver& observer);

} // namespace orvalix
