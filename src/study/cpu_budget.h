#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace orvalix {

// The CPUs that the calculations of one process share: each takes some while it
// runs and gives them back when it ends, so that runs and batches started side by
// side together use about as many threads as there are CPUs.
class CpuBudget {
  public:
    explicit CpuBudget(int cpus);

    int total() const { return total_; }

    // An equal share for one more calculation beside those holding CPUs now (each
    // run of a batch counts as one): total() / (holders + 1), at least 1.
    int fair_share() const;

    // For a run that must start now: up to `wanted` of the free CPUs, and 1 when
    // none is free (the budget is then overdrawn by one until something ends).
    int take_now(int wanted);

    // For a batch's next run: waits until a CPU is free, then takes up to `wanted`
    // of those free.  0 when `stop` is set first.
    int take_when_free(int wanted, const std::atomic<bool>* stop);

    // Ends one take of `cpus`.
    void give_back(int cpus);

    // The CPUs taken now (more than total() while overdrawn).
    int taken() const;

  private:
    const int total_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    int taken_ = 0;
    int holders_ = 0; // takes not yet given back
};

} // namespace orvalix
