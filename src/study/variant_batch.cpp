#include "study/variant_batch.h"

#include "field/grid_layout.h"
#include "platform/memory_info.h"
#include "platform/worker_group.h"
#include "study/calculation.h"
#include "study/design_review.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace orvalix {

namespace {

// The memory of the largest variant's calculation; 0 when none can be told.
std::uint64_t largest_memory(const std::vector<Variant*>& pending, bool dumps, int threads) {
    std::uint64_t largest = 0;
    for (const Variant* variant : pending) {
        if (!variant->design) {
            continue;
        }
        const GridLayout layout = lay_onto_grid(*variant->design);
        if (!(layout.Wall >= 1 && layout.Ceil >= 1 && layout.Wall < 1e7f && layout.Ceil < 1e7f)) {
            continue;
        }
        largest = std::max(largest, calculation_memory_bytes(static_cast<std::int32_t>(layout.Wall),
                                                             static_cast<std::int32_t>(layout.Ceil),
                                                             dumps, threads));
    }
    return largest;
}

} // namespace

void run_variants(const std::vector<Variant*>& pending, const std::filesystem::path& root,
                  const BatchSettings& settings, BatchObserver& observer) {
    if (pending.empty()) {
        return;
    }
    // The answers of each variant are read once, here; a refused one needs no run.
    std::vector<Variant*> runs_due;
    for (Variant* variant : pending) {
        ConfirmedAnswers confirmed = confirm_answers(variant->text);
        variant->design = confirmed.design;
        if (!confirmed.design) {
            variant->result = VariantResult{};
            variant->result.end = VariantEnd::Refused;
            variant->result.reasons = std::move(confirmed.refusal);
            observer.variant_finished(*variant);
            continue;
        }
        runs_due.push_back(variant);
    }
    if (runs_due.empty()) {
        return;
    }
    const int cpus = std::max(1, settings.cpus);
    const int most = settings.jobs > 0 ? std::min(settings.jobs, cpus) : cpus;
    int runs = std::max(1, std::min(most, static_cast<int>(runs_due.size())));
    // One run per CPU while there are as many variants: the relaxation of a small
    // grid gains less from more threads than from another design beside it.
    const int threads = std::max(1, cpus / runs);
    // Each run checks the memory it needs against what is free when it starts,
    // not counting the runs beside it: as many at once as the largest fits.
    const std::uint64_t largest = largest_memory(runs_due, settings.dumps, threads);
    if (largest > 0) {
        const std::uint64_t fit = std::max<std::uint64_t>(1, available_memory_bytes() / largest);
        runs = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(runs), fit));
    }
    std::vector<VariantProgress> progress(runs_due.size());
    std::vector<std::atomic<int>> state(runs_due.size()); // 0 waiting, 1 running, 2 done
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t finished = 0; // run, or left out after a stop
    const auto stopped = [&settings] { return settings.stop != nullptr && settings.stop->load(); };
    const auto started = std::chrono::steady_clock::now();

    const auto work = [&](int /*worker*/, int /*workers*/) {
        for (std::size_t i = next++; i < runs_due.size(); i = next++) {
            // The threads of this run: from the shared budget (0 when stopped
            // while waiting for a CPU), else the batch's own share.
            int taken = threads;
            if (settings.budget != nullptr) {
                taken = stopped() ? 0 : settings.budget->take_when_free(threads, settings.stop);
            }
            if (stopped()) {
                if (settings.budget != nullptr && taken > 0) {
                    settings.budget->give_back(taken);
                }
                const std::lock_guard<std::mutex> lock(mutex);
                ++finished;
                changed.notify_all();
                continue;
            }
            state[i] = 1;
            Variant& variant = *runs_due[i];
            VariantResult result =
                run_variant(root / variant.folder, *variant.design,
                            VariantSettings{settings.dumps, taken, settings.stop}, &progress[i]);
            if (settings.budget != nullptr) {
                settings.budget->give_back(taken);
            }
            result.warnings = variant_warnings(*variant.design);
            const std::lock_guard<std::mutex> lock(mutex);
            variant.result = std::move(result);
            state[i] = 2;
            ++finished;
            observer.variant_finished(variant);
            changed.notify_all();
        }
    };
    WorkerGroup group;
    if (group.start(runs, work) == 0) {
        work(0, 1);
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (finished < runs_due.size()) {
            changed.wait_for(lock, std::chrono::milliseconds(500));
            BatchProgress now;
            now.finished = finished;
            now.total = runs_due.size();
            now.elapsed_seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            for (std::size_t i = 0; i < runs_due.size(); ++i) {
                if (state[i] == 1) {
                    now.running.push_back(runs_due[i]->label + " pass " +
                                          std::to_string(progress[i].passes.load()));
                }
            }
            observer.progress(now);
        }
    }
    group.join();
}

} // namespace orvalix
