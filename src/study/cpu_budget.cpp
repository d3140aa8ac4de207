#include "study/cpu_budget.h"

#include <algorithm>
#include <chrono>

namespace orvalix {

namespace {

// How often a batch waiting for a CPU looks at its stop flag, which nobody
// notifies.
constexpr auto kStopLook = std::chrono::milliseconds(100);

} // namespace

CpuBudget::CpuBudget(int cpus) : total_(std::max(1, cpus)) {}

int CpuBudget::take_now(int wanted) {
    const std::lock_guard<std::mutex> hold(mutex_);
    const int granted = std::max(1, std::min(std::max(1, wanted), total_ - taken_));
    taken_ += granted;
    ++holders_;
    return granted;
}

int CpuBudget::fair_share() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    return std::max(1, total_ / (holders_ + 1));
}

int CpuBudget::take_when_free(int wanted, const std::atomic<bool>* stop) {
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
        if (stop != nullptr && stop->load()) {
            return 0;
        }
        if (taken_ < total_) {
            const int granted = std::min(std::max(1, wanted), total_ - taken_);
            taken_ += granted;
            ++holders_;
            return granted;
        }
        freed_.wait_for(hold, kStopLook);
    }
}

void CpuBudget::give_back(int cpus) {
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        taken_ = std::max(0, taken_ - cpus);
        holders_ = std::max(0, holders_ - 1);
    }
    freed_.notify_all();
}

int CpuBudget::taken() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    return taken_;
}

} // namespace orvalix
