#include "programs/studio/design_runs.h"

#include "base/field_grid.h"
#include "platform/run_lock.h"
#include "solver/pass_loop.h"
#include "study/calculation.h"
#include "study/variant_run.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <new>
#include <thread>

namespace orvalix::studio {

namespace {

using nlohmann::json;

// Each pass's line as the run log prints it, into the run's list.
class PassList final : public PassObserver {
  public:
    explicit PassList(DesignRun& run) : run_(run) {}
    void pass_completed(const PassResult& pass, const FieldGrid&) override {
        {
            const std::lock_guard<std::mutex> hold(run_.mutex);
            run_.passes.push_back(printed_pass(pass));
        }
        run_.changed.notify_all();
    }

  private:
    DesignRun& run_;
};

json last_of(const std::vector<PrintedPass>& passes, const std::string& end) {
    if (passes.empty()) {
        return nullptr;
    }
    return {{"capacitance_pf", passes.back().capacitance},
            {"frequency_hz", passes.back().frequency},
            {"passes", passes.size()},
            {"end", end}};
}

} // namespace

json pass_json(const PrintedPass& pass) {
    return {{"pass", pass.count},
            {"capacitance_pf", pass.capacitance},
            {"change", pass.change},
            {"frequency_hz", pass.frequency}};
}

std::optional<LoggedRun> logged_run(const std::filesystem::path& folder) {
    const std::optional<std::string> text = read_text_file(folder / kRunLogName);
    return text ? read_logged_run(*text) : std::nullopt;
}

std::optional<RequestError> RunBoard::start(const std::string& name, const CoilDesign& design) {
    const std::lock_guard<std::mutex> hold(mutex_);
    const auto known = runs_.find(name);
    if (known != runs_.end()) {
        const std::lock_guard<std::mutex> run_hold(known->second->mutex);
        if (known->second->running) {
            return RequestError{409, "The design \"" + name + "\" is calculating already."};
        }
    }
    const std::filesystem::path directory = folder_ / name;
    auto lock = std::make_unique<RunLock>(directory);
    if (lock->state() == RunLock::State::Taken) {
        const std::string holder =
            lock->holder() != 0 ? " (process " + std::to_string(lock->holder()) + ")" : "";
        return RequestError{409, "Another run" + holder + " is calculating in the folder \"" +
                                     name + "\"."};
    }
    if (lock->state() == RunLock::State::Unlocked) {
        return RequestError{409, "The folder \"" + name + "\" cannot be locked for a run."};
    }
    // A run starts at once, with an equal share beside the runs and sweep
    // variants under way: one CPU when every CPU is taken.
    CpuBudget& cpus = cpus_;
    const int budget = cpus.take_now(cpus.fair_share());
    auto run = std::make_shared<DesignRun>();
    runs_[name] = run;
    std::thread([run, directory, design, budget, &cpus, lock = std::move(lock)]() mutable {
        PassList passes(*run);
        CalculationSettings settings;
        settings.directory = directory;
        settings.thread_budget = budget;
        settings.watcher = &passes;
        settings.stop = &run->stop;
        std::string end;
        try {
            const CalculationOutcome outcome = calculate(design, settings);
            end =
                outcome.files_complete ? run_end_name(outcome.last_pass.end) : "files not written";
        } catch (const std::bad_alloc&) {
            end = "out of memory";
        } catch (const std::exception& error) { // ends the run, not the server
            end = std::string("failed: ") + error.what();
        }
        cpus.give_back(budget);
        lock.reset(); // the lock file goes before the run is seen to end
        {
            const std::lock_guard<std::mutex> run_hold(run->mutex);
            run->running = false;
            run->end = end;
        }
        run->changed.notify_all();
    }).detach();
    return std::nullopt;
}

bool RunBoard::stop(const std::string& name) {
    const std::shared_ptr<DesignRun> run = find(name);
    if (!run) {
        return false;
    }
    const std::lock_guard<std::mutex> hold(run->mutex);
    if (!run->running) {
        return false;
    }
    run->stop = true;
    return true;
}

std::shared_ptr<DesignRun> RunBoard::find(const std::string& name) const {
    const std::lock_guard<std::mutex> hold(mutex_);
    const auto known = runs_.find(name);
    return known == runs_.end() ? nullptr : known->second;
}

bool RunBoard::running(const std::string& name) const {
    const std::shared_ptr<DesignRun> run = find(name);
    if (!run) {
        return false;
    }
    const std::lock_guard<std::mutex> hold(run->mutex);
    return run->running;
}

json RunBoard::passes_after(const std::string& name, std::size_t from,
                            std::chrono::milliseconds timeout) const {
    const std::shared_ptr<DesignRun> run = find(name);
    json answer;
    answer["passes"] = json::array();
    if (!run) {
        const std::optional<LoggedRun> logged = logged_run(folder_ / name);
        if (logged) {
            for (std::size_t i = from; i < logged->table.size(); ++i) {
                answer["passes"].push_back(pass_json(logged->table[i]));
            }
        }
        answer["running"] = false;
        answer["end"] = logged ? json(logged_end_name(logged->end)) : json(nullptr);
        answer["result"] = nullptr;
        if (logged) {
            answer["result"] = {{"capacitance_pf", logged->last.capacitance},
                                {"frequency_hz", logged->last.frequency}};
        }
        return answer;
    }
    std::unique_lock<std::mutex> hold(run->mutex);
    run->changed.wait_for(hold, timeout,
                          [&] { return run->passes.size() > from || !run->running; });
    for (std::size_t i = from; i < run->passes.size(); ++i) {
        answer["passes"].push_back(pass_json(run->passes[i]));
    }
    answer["running"] = run->running;
    answer["end"] = run->running ? json(nullptr) : json(run->end);
    answer["result"] = nullptr;
    if (!run->running && !run->passes.empty()) {
        answer["result"] = {{"capacitance_pf", run->passes.back().capacitance},
                            {"frequency_hz", run->passes.back().frequency}};
    }
    return answer;
}

json RunBoard::last_json(const std::string& name) const {
    if (const std::shared_ptr<DesignRun> run = find(name)) {
        const std::lock_guard<std::mutex> hold(run->mutex);
        if (!run->running) {
            return last_of(run->passes, run->end);
        }
    }
    const std::optional<LoggedRun> logged = logged_run(folder_ / name);
    return logged ? last_of(logged->table, logged_end_name(logged->end)) : json(nullptr);
}

} // namespace orvalix::studio
