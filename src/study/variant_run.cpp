#include "study/variant_run.h"

#include "base/coil_design.h"
#include "base/console_messages.h"
#include "dialogue/console.h"
#include "dialogue/design_summary.h"
#include "dialogue/parameter_dialogue.h"
#include "platform/run_lock.h"
#include "reports/run_log.h"
#include "solver/pass_loop.h"
#include "study/calculation.h"
#include "study/design_reading.h"
#include "study/design_review.h"
#include "study/run_driver.h"
#include "study/run_environment.h"
#include "study/run_log_reader.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>
#include <string_view>

namespace orvalix {

namespace {

// Throws away what is written to it.
class NullBuffer : public std::streambuf {
  protected:
    int_type overflow(int_type ch) override { return traits_type::not_eof(ch); }
    std::streamsize xsputn(const char* /*text*/, std::streamsize count) override { return count; }
};

class ProgressObserver final : public PassObserver {
  public:
    explicit ProgressObserver(VariantProgress* progress) : progress_(progress) {}
    void pass_completed(const PassResult& /*pass*/, const FieldGrid& /*grid*/) override {
        ++passes_;
        if (progress_ != nullptr) {
            progress_->passes.fetch_add(1);
        }
    }
    std::int32_t passes() const { return passes_; }

  private:
    VariantProgress* progress_;
    std::int32_t passes_ = 0;
};

std::string trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

} // namespace

const char* variant_end_name(VariantEnd end) {
    switch (end) {
    case VariantEnd::Converged:
        return "converged";
    case VariantEnd::Falling:
        return "stopped on a falling pass";
    case VariantEnd::NotFinite:
        return "not finite";
    case VariantEnd::Refused:
        return "refused";
    case VariantEnd::Failed:
        return "failed";
    case VariantEnd::Stale:
        return "stale";
    case VariantEnd::Missing:
        return "missing";
    case VariantEnd::Unfinished:
        break;
    }
    return "unfinished";
}

double VariantResult::frequency() const {
    return std::strtod(frequency_hz.c_str(), nullptr);
}

std::string hertz_to_kilohertz(const std::string& hertz) {
    std::string sign;
    std::string digits = hertz;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        sign = digits.substr(0, 1);
        digits.erase(0, 1);
    }
    std::size_t point = digits.find('.');
    if (point == std::string::npos) {
        point = digits.size();
        digits += '.';
    }
    std::string whole = digits.substr(0, point);
    const std::string fraction = digits.substr(point + 1);
    if (whole.size() < 4) {
        whole = std::string(4 - whole.size(), '0') + whole;
    }
    std::string kilo = whole.substr(0, whole.size() - 3);
    while (kilo.size() > 1 && kilo.front() == '0') {
        kilo.erase(0, 1);
    }
    return sign + kilo + "." + whole.substr(whole.size() - 3) + fraction;
}

std::optional<VariantResult> finished_run_in_log(const std::string& text) {
    const std::optional<LoggedRun> run = read_logged_run(text);
    if (!run || run->end == LoggedEnd::Unfinished) {
        return std::nullopt;
    }
    VariantResult result;
    result.end = run->end == LoggedEnd::Falling ? VariantEnd::Falling : VariantEnd::Converged;
    result.capacitance_pf = run->last.capacitance;
    result.frequency_hz = run->last.frequency;
    result.passes = run->passes;
    return result;
}

ConfirmedAnswers confirm_answers(const std::string& text) {
    // The reading obtain_confirmed_design makes of an answers file: the dialogue's
    // last refusal, the problems or the confirmation tell why a design is refused.
    const DesignReading reading = read_answers_text(text);
    ConfirmedAnswers confirmed;
    if (reading.confirmed()) {
        confirmed.design = reading.design;
        return confirmed;
    }
    if (!reading.problems.empty()) {
        for (const DesignProblem& problem : reading.problems) {
            confirmed.refusal.push_back("ERROR! - " + problem.message);
        }
        return confirmed;
    }
    if (!reading.refusals.empty()) {
        confirmed.refusal.push_back(reading.refusals.back().message);
    }
    if (reading.outcome == DialogueOutcome::InputEnded ||
        reading.confirmation == Confirmation::InputEnded) {
        confirmed.refusal.push_back(trimmed(kInputEnded));
        return confirmed;
    }
    // From a file, a restart would read the same answers again: the run ends.
    confirmed.refusal.push_back(trimmed(kAnswersRepeat));
    return confirmed;
}

std::optional<std::vector<std::string>> refusal_of_answers(const std::string& text) {
    ConfirmedAnswers confirmed = confirm_answers(text);
    if (confirmed.design) {
        return std::nullopt;
    }
    return std::move(confirmed.refusal);
}

VariantResult result_of_pass(const PassResult& last, std::int32_t passes) {
    VariantResult result;
    switch (last.end) {
    case PassLoopEnd::Converged:
        result.end = VariantEnd::Converged;
        break;
    case PassLoopEnd::Falling:
        result.end = VariantEnd::Falling;
        break;
    case PassLoopEnd::NotFinite:
        result.end = VariantEnd::NotFinite;
        result.reasons.push_back(trimmed(kNotFinite));
        return result;
    case PassLoopEnd::Continuing:
    case PassLoopEnd::Stopped: // a stopped run is no result
        result.end = VariantEnd::Unfinished;
        return result;
    }
    // The digits of the pass line that the run log holds for this pass.
    const PrintedPass printed = printed_pass(last);
    result.capacitance_pf = printed.capacitance;
    result.frequency_hz = printed.frequency;
    result.passes = passes;
    return result;
}

VariantResult run_variant(const std::filesystem::path& folder, const CoilDesign& design,
                          const VariantSettings& settings, VariantProgress* progress) {
    std::ostringstream errors;
    VariantResult failed;
    failed.end = VariantEnd::Failed;
    const RunLock lock(folder);
    if (lock.state() == RunLock::State::Taken) {
        failed.reasons.push_back("another run is calculating in this folder");
        return failed;
    }
    CalculationOutcome outcome;
    ProgressObserver observer(progress);
    try {
        CalculationSettings calculation;
        calculation.directory = folder;
        calculation.dumps = settings.dumps;
        calculation.thread_budget = settings.threads;
        calculation.errors = &errors;
        calculation.watcher = &observer;
        calculation.stop = settings.stop;
        outcome = calculate(design, calculation);
    } catch (const std::bad_alloc&) {
        failed.reasons.push_back(trimmed(kOutOfMemory));
        return failed;
    }
    VariantResult result = result_of_pass(outcome.last_pass, observer.passes());
    if (result.end != VariantEnd::NotFinite && !outcome.files_complete) {
        // The figures stand, but the folder does not hold them all.
        result.end = VariantEnd::Failed;
        result.reasons.push_back(trimmed(errors.str()));
    }
    return result;
}

VariantResult collect_variant(const std::filesystem::path& folder, const std::string& again) {
    VariantResult result;
    const std::optional<std::string> answers = read_text_file(folder / kAnswersFileName);
    if (!answers) {
        result.reasons.push_back("no input.txt");
        return result;
    }
    ConfirmedAnswers confirmed = confirm_answers(*answers);
    if (!confirmed.design) {
        result.end = VariantEnd::Refused;
        result.reasons = std::move(confirmed.refusal);
        return result;
    }
    const CoilDesign& design = *confirmed.design;
    if (const std::optional<std::string> log = read_text_file(folder / kRunLogName)) {
        if (std::optional<VariantResult> finished = finished_run_in_log(*log)) {
            // A run log of another design (copied from another folder, or an input.txt
            // changed after the run) gives no figures of this one.
            if (const std::optional<ListingDifference> difference =
                    listing_difference(*log, design)) {
                result.end = VariantEnd::Stale;
                result.reasons.push_back(std::string(kRunLogName) +
                                         " belongs to another design: its line '" +
                                         difference->logged + "' is '" + difference->listed +
                                         "' in " + kAnswersFileName + "; " + again);
                return result;
            }
            finished->warnings = variant_warnings(design);
            return *finished;
        }
    }
    if (const std::optional<std::string> console = read_text_file(folder / "console.txt")) {
        if (console->find(trimmed(kNotFinite)) != std::string::npos) {
            result.end = VariantEnd::NotFinite;
            result.reasons.push_back(trimmed(kNotFinite));
            return result;
        }
    }
    result.reasons.push_back(std::filesystem::exists(folder / kRunLogName)
                                 ? "the run in output.txt has not finished"
                                 : "not calculated yet");
    return result;
}

} // namespace orvalix
