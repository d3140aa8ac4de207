#include "study/run_log_reader.h"

#include "base/console_messages.h"
#include "dialogue/design_listing.h"
#include "solver/convergence.h"

#include <cstdlib>
#include <string_view>
#include <vector>

namespace orvalix {

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// Whether the run that printed `pass` as its last line ended there by the stop rule.
// The change is printed with six decimals, so the printed 0.000100 stands for any
// change from 0.0000995 to 0.0001005, some of them below the step (the run ended)
// and some not.  A run continues after a pass that does not stop it, so a last line
// with a printed change of at most 0.000100 is read as finished.  One case stays
// ambiguous: a run interrupted right after a pass whose change lay in [0.0001,
// 0.0001005) reads as finished although it was not.
LoggedEnd end_of(const PrintedPass& pass, bool first) {
    // The first pass is measured against no earlier one: the stop rule starts after
    // it, unless its capacitance is not positive.
    const bool compared = !first || !(std::strtod(pass.capacitance.c_str(), nullptr) > 0);
    if (!compared || pass.change.empty()) {
        return LoggedEnd::Unfinished;
    }
    if (pass.change.front() == '-') {
        return LoggedEnd::Falling;
    }
    const double change = std::strtod(pass.change.c_str(), nullptr);
    return change <= kStopChangePercent ? LoggedEnd::Converged : LoggedEnd::Unfinished;
}

} // namespace

const char* logged_end_name(LoggedEnd end) {
    switch (end) {
    case LoggedEnd::Converged:
        return "converged";
    case LoggedEnd::Falling:
        return "falling";
    case LoggedEnd::Unfinished:
        break;
    }
    return "unfinished";
}

const char* run_end_name(PassLoopEnd end) {
    switch (end) {
    case PassLoopEnd::Converged:
        return logged_end_name(LoggedEnd::Converged);
    case PassLoopEnd::Falling:
        return logged_end_name(LoggedEnd::Falling);
    case PassLoopEnd::NotFinite:
        return "not finite";
    case PassLoopEnd::Stopped:
        return "stopped";
    case PassLoopEnd::Continuing:
        break;
    }
    return logged_end_name(LoggedEnd::Unfinished);
}

std::optional<LoggedRun> read_logged_run(const std::string& text) {
    const std::vector<std::string> lines = text_lines(text);
    const std::string_view header = trimmed(kPassTableHeader);
    std::size_t first_pass = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (trimmed(lines[i]) == header) {
            first_pass = i + 1;
        }
    }
    if (first_pass == 0) {
        return std::nullopt;
    }
    LoggedRun run;
    bool last_line_whole = false;
    for (std::size_t i = first_pass; i < lines.size(); ++i) {
        const std::optional<PrintedPass> pass = parse_pass_line(lines[i]);
        last_line_whole = pass.has_value();
        if (pass) {
            run.last = *pass;
            ++run.passes;
            run.table.push_back(*pass);
        }
    }
    if (run.passes == 0) {
        return std::nullopt;
    }
    // A line cut short by an interruption is no pass line: the run went on past the
    // last whole one.
    if (last_line_whole && !text.empty() && text.back() == '\n') {
        run.end = end_of(run.last, run.passes == 1);
    }
    return run;
}

std::optional<ListingDifference> listing_difference(const std::string& text,
                                                    const CoilDesign& design) {
    const std::vector<std::string> log = text_lines(text);
    const std::vector<std::string> listing =
        text_lines(design_listing(design, ListingStyle::RunLog));
    const std::size_t first = text_lines(kVersionLines).size();
    for (std::size_t i = 0; i < listing.size(); ++i) {
        const std::string logged = first + i < log.size() ? log[first + i] : std::string();
        if (logged != listing[i]) {
            return ListingDifference{logged, listing[i]};
        }
    }
    return std::nullopt;
}

} // namespace orvalix
