#include "programs/inductance/inductance_command.h"

#include "base/coil_design.h"
#include "dialogue/console.h"
#include "dialogue/parameter_dialogue.h"
#include "programs/inductance/inductance_options.h"
#include "programs/inductance/inductance_report.h"
#include "reports/figure_text.h"

#include <fstream>
#include <optional>
#include <ostream>
#include <string>

namespace orvalix {

namespace {

using inductance::bad_value;
using inductance::Failure;
using inductance::kProgram;
using inductance::ValueNames;
using inductance::WindingAnswers;

// The highest gauge accepted: the thinnest wire in the usual tables.
constexpr double kThinnestGauge = 56;

constexpr int kInductanceQuestion = 17;

// The questions whose answers the figures need, in the order the dialogue asks them.
struct NeededQuestion {
    int number;
    const char* name;
};
constexpr NeededQuestion kNeededQuestions[] = {
    {2, "units"},  {13, "secondary diameter"}, {14, "winding length"},
    {15, "turns"}, {16, "wire gauge"},
};

std::optional<Failure> winding_from_file(const std::filesystem::path& path,
                                         const std::string& shown, WindingAnswers& w,
                                         ValueNames& names) {
    const auto question = [&shown](int number, const char* name) {
        return shown + ", question " + std::to_string(number) + " (" + name + ")";
    };
    names = {question(2, "units"),           question(13, "secondary diameter"),
             question(14, "winding length"), question(15, "turns"),
             question(16, "wire gauge"),     question(17, "secondary inductance")};

    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return Failure{1, std::string(kProgram) + ": no " + shown +
                              " to read; give the winding with --units, --diameter, --length, "
                              "--turns and --awg (see --help)"};
    }
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        return Failure{1, std::string(kProgram) + ": cannot open " + shown};
    }
    skip_byte_order_mark(file);

    // The dialogue as orvalix runs it, its questions printed nowhere (a stream
    // without a buffer takes nothing in): the progress tells how far it got.
    // Refusals up to the inductance are the ones that moved the winding's answers to
    // later lines.
    CoilDesign design;
    std::ostream dialogue(nullptr);
    int refused_up_to_inductance = 0;
    int refused_inductance = 0;
    DialogueProgress progress;
    progress.on_answer = [&](int number, bool accepted) {
        if (!accepted && number <= kInductanceQuestion) {
            ++refused_up_to_inductance;
            refused_inductance += number == kInductanceQuestion ? 1 : 0;
        }
    };
    const DialogueOutcome outcome = ask_design(design, DialogueIo{file, dialogue}, &progress);
    if (outcome == DialogueOutcome::ArraySizeRejected) {
        return Failure{1, std::string(kProgram) + ": " + shown +
                              ", question 1 (array size): must be between 100 and 100000; "
                              "orvalix stops there"};
    }
    for (const NeededQuestion& needed : kNeededQuestions) {
        if (progress.last_answered < needed.number) {
            return Failure{1, std::string(kProgram) + ": " + shown + " ends before question " +
                                  std::to_string(needed.number) + " (" + needed.name +
                                  ") is answered"};
        }
    }
    if (design.SecInd > 0) {
        w.inductance_mH = 1000.0 * design.SecInd;
    } else if (refused_inductance > 0) {
        // An inductance was given and refused, and the file ended before a good one.
        return bad_value(names.inductance, "must be a number greater than zero");
    }
    w.rejected_answers = refused_up_to_inductance;
    w.unit_choice = design.MultD;
    w.diameter = design.SecD;
    w.length = design.SecL;
    w.turns = design.SecT;
    w.gauge = design.Sawg;
    w.source = shown;
    return std::nullopt;
}

std::optional<Failure> check_winding(const WindingAnswers& w, const ValueNames& names) {
    if (!(w.diameter > 0)) {
        return bad_value(names.diameter, "must be greater than zero, not " + entered(w.diameter));
    }
    if (!(w.length > 0)) {
        return bad_value(names.length, "must be greater than zero, not " + entered(w.length));
    }
    if (!(w.turns >= 1)) {
        return bad_value(names.turns, "must be at least 1, not " + entered(w.turns));
    }
    if (!(w.gauge >= -3 && w.gauge <= kThinnestGauge)) {
        return bad_value(names.gauge, "must be between 0000 (-3) and 56, not " + entered(w.gauge));
    }
    if (w.inductance_mH && !(*w.inductance_mH > 0)) {
        return bad_value(names.inductance,
                         "must be greater than zero, not " + entered(*w.inductance_mH));
    }
    return std::nullopt;
}

} // namespace

int run_inductance_command(const std::vector<std::string>& arguments, InductanceCommandIo io) {
    inductance::ParsedOptions options;
    std::optional<Failure> failure = inductance::parse_options(arguments, options);
    if (!failure && options.help) {
        io.out << inductance::usage_text();
        return 0;
    }
    const bool from_options = inductance::names_winding(options);
    if (!failure && from_options && options.values.count("input") > 0) {
        failure = inductance::usage_error("--input and the winding options exclude each other");
    }
    if (!failure && !from_options && options.values.count("inductance") > 0) {
        failure = inductance::usage_error("--inductance goes with the winding options");
    }
    WindingAnswers winding;
    ValueNames names;
    if (!failure) {
        if (from_options) {
            failure = inductance::winding_from_options(options, winding, names);
        } else {
            const auto input = options.values.find("input");
            const std::string shown = input == options.values.end() ? "input.txt" : input->second;
            failure = winding_from_file(io.directory / shown, shown, winding, names);
        }
    }
    if (!failure) {
        failure = check_winding(winding, names);
    }
    if (failure) {
        io.errors << failure->message << "\n";
        return failure->status;
    }
    inductance::print_report(winding, io.out);
    io.out.flush();
    if (!io.out) {
        io.errors << kProgram << ": cannot write the figures to the standard output\n";
        return 1;
    }
    return 0;
}

} // namespace orvalix
