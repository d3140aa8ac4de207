#include "study/run_driver.h"

#include "base/coil_design.h"
#include "base/console_messages.h"
#include "platform/run_lock.h"
#include "study/calculation.h"
#include "study/design_reading.h"
#include "study/run_environment.h"

#include <istream>
#include <new>
#include <optional>
#include <ostream>

namespace orvalix {

namespace {

void refuse_beside(long other_run, std::ostream& errors) {
    errors << "orvalix: another run";
    if (other_run > 0) {
        errors << " (process " << other_run << ")";
    }
    errors << " is calculating in this directory; start this one when it has ended, or in "
              "another directory"
           << std::endl;
}

} // namespace

DesignPhase obtain_confirmed_design(CoilDesign& design, RunEnvironment& env) {
    for (;;) {
        AnswerSource source = env.attach_answers();
        if (source.utf16) {
            env.out << kAnswersUtf16;
            return DesignPhase::Ended;
        }
        const DesignReading reading = read_answers({*source.stream, env.out}, design);
        design = reading.design;
        if (reading.outcome == DialogueOutcome::InputEnded ||
            reading.confirmation == Confirmation::InputEnded) {
            env.out << kInputEnded;
            return DesignPhase::Ended;
        }
        if (reading.confirmed()) {
            return DesignPhase::Confirmed;
        }
        if (source.from_answers_file) {
            env.out << kAnswersRepeat;
            return DesignPhase::Ended;
        }
    }
}

int run_program(RunEnvironment& env) {
    // A run that finds another calculating here says so at once rather than after
    // the whole dialogue.  The lock itself is taken when the calculation starts:
    // until then the run writes nothing, and two dialogues may run side by side.
    if (const std::optional<long> other_run = run_lock_holder(env.directory)) {
        refuse_beside(*other_run, env.errors);
        return 1;
    }
    CoilDesign design;
    env.out << kVersionLines;
    if (obtain_confirmed_design(design, env) == DesignPhase::Ended) {
        env.out.flush();
        return 1;
    }
    bool succeeded = false;
    {
        const RunLock lock(env.directory);
        if (lock.state() == RunLock::State::Taken) {
            env.out.flush();
            refuse_beside(lock.holder(), env.errors);
            return 1;
        }
        try {
            CalculationSettings settings;
            settings.directory = env.directory;
            settings.console = &env.out;
            settings.errors = &env.errors;
            const CalculationOutcome outcome = calculate(design, settings);
            if (outcome.last_pass.end == PassLoopEnd::NotFinite) {
                env.out << kNotFinite;
            }
            succeeded = stopped_by_test(outcome.last_pass.end) && outcome.files_complete;
        } catch (const std::bad_alloc&) {
            // The memory check counts what the calculation allocates, but another
            // process may have taken the memory since.
            env.out << kOutOfMemory;
        }
    }
    const std::unique_ptr<std::istream> console = env.open_console();
    wait_for_key(*console, env.out);
    return succeeded ? 0 : 1;
}

} // namespace orvalix
