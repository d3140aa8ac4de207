#include "study/design_reader.h"

#include "base/console_messages.h"
#include "base/units.h"
#include "dialogue/console.h"
#include "dialogue/design_listing.h"
#include "dialogue/questions.h"
#include "magnetics/coil_inductance.h"
#include "platform/file_access.h"
#include "reports/figure_text.h"
#include "reports/run_log.h"
#include "study/design_reading.h"

#include <cstdio>
#include <cstdlib>

namespace orvalix {

namespace {

// How many lines the run log's listing has before its terminals, and the terminals'.
constexpr std::size_t kListingLinesBeforeTerminals = 17;
constexpr std::size_t kTerminalLines = 6;

// The text of a file that is no plain text: UTF-16 (with its byte-order mark, or
// with the zero bytes of its ASCII letters).
bool is_utf16(const std::string& text) {
    if (text.rfind("\xFF\xFE", 0) == 0 || text.rfind("\xFE\xFF", 0) == 0) {
        return true;
    }
    return text.find('\0') != std::string::npos;
}

// The design alone: the companions neither check its grid nor confirm it.
constexpr ReadingSettings kDesignOnly{false, false};

std::string printed(double value) {
    char line[64];
    std::snprintf(line, sizeof line, "%f", value);
    return line;
}

// The value after the listing line's sign, as printed.
std::optional<std::string> listed_value(const std::string& line) {
    const std::size_t equals = line.rfind("= ");
    if (equals == std::string::npos) {
        return std::nullopt;
    }
    return line.substr(equals + 2);
}

} // namespace

int DesignRead::refusals_up_to(int question) const {
    int count = 0;
    for (const int refused_question : refused) {
        count += refused_question <= question ? 1 : 0;
    }
    return count;
}

std::optional<std::string> answers_from_listing(const std::string& run_log) {
    const std::vector<std::string> lines = text_lines(run_log);
    const std::size_t first = text_lines(kVersionLines).size();
    const std::size_t top = kListingLinesBeforeTerminals + kTerminalLines;
    if (lines.size() <= first + top) {
        return std::nullopt;
    }
    const std::vector<std::string> listing(lines.begin() + static_cast<std::ptrdiff_t>(first),
                                           lines.begin() +
                                               static_cast<std::ptrdiff_t>(first + top + 1));
    const std::string& kind = listing[2];
    const bool bare = kind == " Bare Coil";
    if (!bare && kind != " Terminated Coil") {
        return std::nullopt;
    }
    // One answer per listed line the dialogue asks for, with the line it lists on.
    struct ListedAnswer {
        std::size_t line;
        std::string text;
    };
    std::vector<ListedAnswer> answers;
    for (std::size_t line = 0; line <= top; ++line) {
        if (line == 2) {
            answers.push_back({line, bare ? "1" : "2"});
            continue;
        }
        if (bare && line >= kListingLinesBeforeTerminals && line < top) {
            continue; // a bare coil is asked no terminals
        }
        const std::optional<std::string> value = listed_value(listing[line]);
        if (!value) {
            return std::nullopt;
        }
        answers.push_back({line, *value});
    }
    // The unit from its scale multiplier.
    std::string& unit = answers[1].text;
    for (int choice = 1; choice <= 5; ++choice) {
        if (printed(inches_per_unit(choice)) == unit) {
            unit = std::to_string(choice);
        }
    }
    if (unit.size() != 1) {
        return std::nullopt;
    }
    const auto joined = [&answers] {
        std::string text;
        for (const ListedAnswer& answer : answers) {
            text += answer.text + "\n";
        }
        return text;
    };
    const auto listed_line = [&joined](std::size_t line) {
        const std::vector<std::string> relisted = text_lines(
            design_listing(read_answers_text(joined(), kDesignOnly).design, ListingStyle::RunLog));
        return line < relisted.size() ? relisted[line] : std::string();
    };
    // A value stored after a conversion (the inductance, entered in millihenries)
    // lists its six decimals from a float that the six decimals need not give back:
    // each answer is the shortest rounding of its value that lists as the line.
    for (ListedAnswer& answer : answers) {
        if (answer.line == 1 || answer.line == 2) {
            continue;
        }
        const double value = std::strtod(answer.text.c_str(), nullptr);
        const std::string as_listed = answer.text;
        for (int decimals = 0; decimals <= 6; ++decimals) {
            char text[64];
            std::snprintf(text, sizeof text, "%.*f", decimals, value);
            answer.text = text;
            if (listed_line(answer.line) == listing[answer.line]) {
                break;
            }
            answer.text = as_listed;
        }
    }
    return joined();
}

std::optional<std::string> read_design(const DesignRequest& request, DesignRead& read) {
    read.source = request.file.value_or(kAnswersFileName);
    read.path = request.directory / read.source;
    std::error_code error;
    std::optional<std::string> text;
    if (std::filesystem::is_regular_file(read.path, error)) {
        text = read_text_file(read.path);
        if (!text) {
            return "cannot open " + read.source;
        }
        if (is_utf16(*text)) {
            return read.source +
                   " is UTF-16 text, which orvalix does not read: save it as plain text (UTF-8 "
                   "or ANSI)";
        }
    } else if (!request.file) {
        // Answers typed at the keyboard leave only the run log.
        const std::filesystem::path log_path = request.directory / kRunLogName;
        const std::optional<std::string> log = std::filesystem::is_regular_file(log_path, error)
                                                   ? read_text_file(log_path)
                                                   : std::nullopt;
        const std::optional<std::string> answers = log ? answers_from_listing(*log) : std::nullopt;
        if (!answers) {
            return "no " + read.source + " to read" + request.missing_hint;
        }
        text = answers;
        read.source =
            std::string(kRunLogName) + "'s design listing (there is no " + kAnswersFileName + ")";
        read.path = log_path;
        read.from_run_log = true;
    } else {
        return "no " + read.source + " to read" + request.missing_hint;
    }

    // The dialogue as orvalix runs it; how far it got tells what the figures lack.
    const DesignReading reading = read_answers_text(*text, kDesignOnly);
    read.design = reading.design;
    read.outcome = reading.outcome;
    for (const DialogueRefusal& refusal : reading.refusals) {
        read.refused.push_back(refusal.question);
    }
    if (read.outcome == DialogueOutcome::ArraySizeRejected) {
        const AnswerBounds& bounds = question(1).bounds;
        return read.source + ", question 1 (array size): must be between " +
               entered(bounds.lowest) + " and " + entered(bounds.highest) + "; orvalix stops there";
    }
    if (read.from_run_log) {
        // The listing keeps six decimals: the design read back must list as it.
        const std::vector<std::string> listing =
            text_lines(design_listing(read.design, ListingStyle::RunLog));
        const std::vector<std::string> log = text_lines(read_text_file(read.path).value_or(""));
        const std::size_t first = text_lines(kVersionLines).size();
        bool same =
            read.outcome == DialogueOutcome::Completed && log.size() >= first + listing.size();
        for (std::size_t i = 0; same && i < listing.size(); ++i) {
            same = log[first + i] == listing[i];
        }
        if (!same) {
            return std::string("no ") + kAnswersFileName + ", and " + kRunLogName +
                   "'s design listing does not give the design back; put the answers into " +
                   kAnswersFileName + ", one a line, as typed";
        }
    }
    for (const NeededAnswer& needed : request.needed) {
        if (reading.last_answered < needed.question) {
            std::string message = read.source + " ends before question " +
                                  std::to_string(needed.question) + " (" + needed.name +
                                  ") is answered";
            if (!reading.refusals.empty()) {
                message += "; question " + std::to_string(reading.refusals.back().question) +
                           " refused an answer: " + reading.refusals.back().message;
            }
            return message;
        }
    }
    return std::nullopt;
}

std::optional<std::string> winding_problem(const WindingCheck& w) {
    if (!(w.diameter > 0)) {
        return w.diameter_name + ": must be greater than zero, not " + entered(w.diameter);
    }
    if (!(w.length > 0)) {
        return w.length_name + ": must be greater than zero, not " + entered(w.length);
    }
    if (!(w.turns >= 1)) {
        return w.turns_name + ": must be at least 1, not " + entered(w.turns);
    }
    if (!(w.gauge >= kThickestGauge && w.gauge <= kThinnestGauge)) {
        return w.gauge_name + ": must be between 0000 (-3) and 56, not " + entered(w.gauge);
    }
    return std::nullopt;
}

} // namespace orvalix
