#include "programs/inductance/inductance_command.h"

#include "base/coil_design.h"
#include "dialogue/parameter_dialogue.h"
#include "programs/inductance/inductance_options.h"
#include "programs/inductance/inductance_report.h"
#include "reports/figure_text.h"
#include "study/design_reader.h"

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

constexpr int kInductanceQuestion = 17;

// The questions whose answers the figures need, in the order the dialogue asks them.
constexpr NeededAnswer kNeededQuestions[] = {
    {2, "units"},  {13, "secondary diameter"}, {14, "winding length"},
    {15, "turns"}, {16, "wire gauge"},
};

std::optional<Failure> winding_from_file(const std::filesystem::path& directory,
                                         const std::optional<std::string>& file, WindingAnswers& w,
                                         ValueNames& names) {
    DesignRead read;
    const DesignRequest request{directory, file,
                                "; give the winding with --units, --diameter, --length, "
                                "--turns and --awg (see --help)",
                                kNeededQuestions};
    const std::optional<std::string> problem = read_design(request, read);
    const auto question = [&read](int number, const char* name) {
        return read.source + ", question " + std::to_string(number) + " (" + name + ")";
    };
    names = {question(2, "units"),           question(13, "secondary diameter"),
             question(14, "winding length"), question(15, "turns"),
             question(16, "wire gauge"),     question(17, "secondary inductance")};
    if (problem) {
        return Failure{1, std::string(kProgram) + ": " + *problem};
    }
    const CoilDesign& design = read.design;
    if (design.SecInd > 0) {
        w.inductance_mH = 1000.0 * design.SecInd;
    } else if (read.refusals_up_to(kInductanceQuestion) >
               read.refusals_up_to(kInductanceQuestion - 1)) {
        // An inductance was given and refused, and the file ended before a good one.
        return bad_value(names.inductance, "must be a number greater than zero");
    }
    w.rejected_answers = read.refusals_up_to(kInductanceQuestion);
    w.unit_choice = design.MultD;
    w.diameter = design.SecD;
    w.length = design.SecL;
    w.turns = design.SecT;
    w.gauge = design.Sawg;
    w.source = read.source;
    return std::nullopt;
}

std::optional<Failure> check_winding(const WindingAnswers& w, const ValueNames& names) {
    if (std::optional<std::string> problem =
            winding_problem({w.diameter, w.length, w.turns, w.gauge, names.diameter, names.length,
                             names.turns, names.gauge})) {
        return Failure{1, std::string(kProgram) + ": " + *problem};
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
            const std::optional<std::string> file = input == options.values.end()
                                                        ? std::nullopt
                                                        : std::optional<std::string>(input->second);
            failure = winding_from_file(io.directory, file, winding, names);
        }
    }
    if (!failure) {
        failure = check_winding(winding, names);
    }
    if (failure) {
        io.errors << failure->message << "\n";
        return failure->status;
    }
    const bool wound = inductance::print_report(winding, io.out);
    io.out.flush();
    if (!io.out) {
        io.errors << kProgram << ": cannot write the figures to the standard output\n";
        return 1;
    }
    if (!wound) {
        io.errors << kProgram
                  << ": the winding cannot be wound: its turns cannot fit on its length in one "
                     "layer; no line for input.txt\n";
        return 1;
    }
    return 0;
}

} // namespace orvalix
