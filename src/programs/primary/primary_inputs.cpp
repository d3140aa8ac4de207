#include "programs/primary/primary_inputs.h"

#include "base/console_messages.h"
#include "dialogue/console.h"
#include "dialogue/design_listing.h"
#include "dialogue/parameter_dialogue.h"
#include "magnetics/coil_inductance.h"
#include "reports/figure_text.h"
#include "reports/run_log.h"
#include "study/design_reader.h"
#include "study/run_log_reader.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace orvalix {

namespace {

CommandFailure failure(const std::string& message) {
    return CommandFailure{1, std::string(kPrimaryProgram) + ": " + message};
}

// The questions whose answers the figures need, in the order the dialogue asks them.
constexpr NeededAnswer kNeededQuestions[] = {
    {2, "units"},
    {9, "height of the primary's outer turn"},
    {16, "secondary wire gauge"},
};
constexpr int kLastNeededQuestion = 16;

std::optional<CommandFailure> check_design(const PrimaryCase& c) {
    if (std::optional<std::string> problem =
            primary_case_problem(c.design, c.conductor, c.source)) {
        return failure(*problem);
    }
    return std::nullopt;
}

// The secondary's frequency from the last pass line of the run log, once its
// design lines are found to be those of `design`.
std::optional<CommandFailure> frequency_from_run_log(const std::filesystem::path& path,
                                                     bool design_complete, PrimaryCase& c) {
    const std::string how = "run orvalix on " + c.source +
                            " in that folder first, or give --frequency (e.g. --frequency "
                            "204.05kHz)";
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return failure(std::string("no secondary frequency: there is no ") + kRunLogName +
                       " beside " + c.source + "; " + how);
    }
    if (!design_complete) {
        return failure(c.source +
                       " ends before the design is complete, so no run of it can be "
                       "in " +
                       kRunLogName + "; give --frequency (e.g. --frequency 204.05kHz)");
    }
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    const std::vector<std::string> log = text_lines(text.str());
    const std::vector<std::string> listing =
        text_lines(design_listing(c.design, ListingStyle::RunLog));
    const std::vector<std::string> version = text_lines(kVersionLines);
    const std::string table_header = text_lines(kPassTableHeader).front();
    const std::size_t first = version.size();
    for (std::size_t i = 0; i < listing.size(); ++i) {
        const std::string logged = first + i < log.size() ? log[first + i] : std::string();
        if (logged != listing[i]) {
            std::string message =
                std::string(kRunLogName) + " belongs to another design: its line '";
            message += logged;
            message += "' is '" + listing[i] + "' in " + c.source + "; ";
            message += how;
            return failure(message);
        }
    }
    const std::size_t table = first + listing.size();
    if (table >= log.size() || log[table] != table_header) {
        return failure(std::string(kRunLogName) + " has no pass table after the design; " + how);
    }
    const std::optional<LoggedRun> run = read_logged_run(text.str());
    if (!run) {
        return failure(std::string(kRunLogName) + " holds no pass line yet; let orvalix run, or " +
                       "give --frequency (e.g. --frequency 204.05kHz)");
    }
    const double frequency = std::strtod(run->last.frequency.c_str(), nullptr);
    if (!(frequency > 0)) {
        return failure(std::string(kRunLogName) + ": the last pass gives no frequency; " + how);
    }
    c.frequency = frequency;
    c.frequency_source = std::string(kRunLogName) + ", pass " + std::to_string(run->last.count);
    c.frequency_from_run = true;
    if (run->end == LoggedEnd::Unfinished) {
        c.last_change = std::strtod(run->last.change.c_str(), nullptr);
    }
    return std::nullopt;
}

} // namespace

std::optional<CommandFailure> read_primary_case(const PrimaryRequest& request,
                                                const std::filesystem::path& directory,
                                                PrimaryCase& c) {
    DesignRead read;
    const DesignRequest design_request{directory, request.input, " the design from (see --help)",
                                       kNeededQuestions};
    if (std::optional<std::string> problem = read_design(design_request, read)) {
        return failure(*problem);
    }
    c.design = read.design;
    c.source = read.source;
    c.rejected_answers = read.refusals_up_to(kLastNeededQuestion);

    c.turns = request.turns;
    c.tank_capacitance = request.tank_capacitance;
    c.tank_capacitance_text = request.tank_capacitance_text;
    c.conductor = request.conductor ? *request.conductor
                                    : awg_diameter_inches(*request.gauge) / c.design.Mult;
    if (std::optional<CommandFailure> bad = check_design(c)) {
        return bad;
    }
    if (request.frequency) {
        c.frequency = *request.frequency;
        c.frequency_source = "--frequency";
        return std::nullopt;
    }
    return frequency_from_run_log(read.path.parent_path() / kRunLogName,
                                  read.outcome == DialogueOutcome::Completed, c);
}

} // namespace orvalix
