#include "programs/resonance/resonance_command.h"

#include "base/console_messages.h"
#include "dialogue/design_listing.h"
#include "dialogue/parameter_dialogue.h"
#include "dialogue/questions.h"
#include "platform/tool_launch.h"
#include "programs/command_line.h"
#include "programs/resonance/resonance_report.h"
#include "reports/file_writer.h"
#include "reports/run_log.h"
#include "study/design_reader.h"
#include "study/resonance_study.h"
#include "study/run_log_reader.h"

#include <cstdlib>
#include <fstream>
#include <new>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

namespace orvalix {

namespace {

using resonance::kProfileFile;
using resonance::kProgram;

constexpr const char* kPlotTool = "plot-resonance";
constexpr int kMostModes = 20;

constexpr const char* kUsage =
    "Usage: orvalix-resonance [--array-size N] [--sections M] [--modes K]\n"
    "                         [--internal-capacitance] [--plot]\n"
    "\n"
    "Works out the secondary's own resonance from its geometry: the winding in M\n"
    "sections of equal turns, their capacitances to each other, to the terminals and\n"
    "to the grounded room from the field on orvalix's grid (solved exactly), their\n"
    "inductances as coaxial current sheets, and the normal modes of the line they\n"
    "make: f1 (the quarter wave), f3, f5, ...  The coil is the design in input.txt in\n"
    "the working directory, read as orvalix reads it.  The voltage and the current\n"
    "along the winding of every mode go to resonance.csv.\n"
    "\n"
    "  --array-size N          the grid's array size instead of the design's\n"
    "  --sections M            the number of sections (default: the first of 4, 8,\n"
    "                          16, ... at which f1 moves by less than 0.05 % when\n"
    "                          they are doubled)\n"
    "  --modes K               the number of modes, 1 to 20 (default 3)\n"
    "  --internal-capacitance  add the capacitance between neighbouring turns (bare\n"
    "                          wire in air)\n"
    "  --plot                  draw resonance.png from resonance.csv with\n"
    "                          plot-resonance (Python with matplotlib)\n"
    "  --help                  print this text\n"
    "\n"
    "Exit status: 0 after the report, 1 for a bad or missing value or a design that\n"
    "cannot be calculated, 2 for a usage error.\n";

constexpr NeededAnswer kNeededQuestions[] = {
    {24, "top voltage"},
};

CommandFailure bad_value(const std::string& what) {
    return CommandFailure{1, std::string(kProgram) + ": " + what};
}

std::optional<CommandFailure> whole_number(const LongOptions& options, const char* name, int lowest,
                                           int highest, std::optional<int>& value) {
    const auto found = options.values.find(name);
    if (found == options.values.end()) {
        return std::nullopt;
    }
    const std::string& text = found->second;
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || number < lowest || number > highest) {
        return bad_value(std::string("--") + name + ": must be a whole number from " +
                         std::to_string(lowest) + " to " + std::to_string(highest) + ", not '" +
                         text + "'");
    }
    value = static_cast<int>(number);
    return std::nullopt;
}

// orvalix's figures from output.txt beside the design, when its design listing is
// that of `design`.
std::optional<resonance::OrvalixRun> orvalix_run(const std::filesystem::path& directory,
                                                 const CoilDesign& design) {
    std::ifstream file(directory / kRunLogName, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    const std::vector<std::string> log = text_lines(text.str());
    const std::vector<std::string> listing =
        text_lines(design_listing(design, ListingStyle::RunLog));
    const std::size_t first = text_lines(kVersionLines).size();
    for (std::size_t i = 0; i < listing.size(); ++i) {
        if (first + i >= log.size() || log[first + i] != listing[i]) {
            return std::nullopt;
        }
    }
    const std::optional<LoggedRun> run = read_logged_run(text.str());
    if (!run) {
        return std::nullopt;
    }
    return resonance::OrvalixRun{run->last.capacitance, run->last.frequency, run->last.count,
                                 run->end != LoggedEnd::Unfinished};
}

std::filesystem::path find_plot_tool(const std::filesystem::path& program) {
    if (!program.empty()) {
        const std::filesystem::path folder = program.parent_path();
        for (const std::filesystem::path& candidate :
             {folder / kPlotTool, folder / "tools" / kPlotTool,
              folder / ".." / "share" / "doc" / "orvalix" / "tools" / kPlotTool,
              folder / ".." / ".." / "tools" / kPlotTool}) {
            std::error_code error;
            if (std::filesystem::is_regular_file(candidate, error)) {
                return candidate;
            }
        }
    }
    return kPlotTool; // on PATH
}

} // namespace

int run_resonance_command(const std::vector<std::string>& arguments, ResonanceCommandIo io) {
    LongOptions options;
    OptionKinds kinds;
    kinds.flags = {"internal-capacitance", "plot"};
    std::optional<CommandFailure> failure = parse_long_options(
        kProgram, arguments, {"array-size", "sections", "modes"}, options, kinds);
    if (!failure && options.help) {
        io.out << kUsage;
        return 0;
    }
    ResonanceOptions request;
    std::optional<int> array_size;
    std::optional<int> modes;
    if (!failure) {
        const AnswerBounds bounds = question(1).bounds;
        failure = whole_number(options, "array-size", static_cast<int>(std::ceil(bounds.lowest)),
                               static_cast<int>(bounds.highest), array_size);
    }
    if (!failure) {
        failure = whole_number(options, "sections", 1, 100000, request.sections);
    }
    if (!failure) {
        failure = whole_number(options, "modes", 1, kMostModes, modes);
    }
    DesignRead read;
    if (!failure) {
        const DesignRequest design_request{
            io.directory, std::nullopt, "; write the design there (see --help)", kNeededQuestions};
        if (std::optional<std::string> problem = read_design(design_request, read)) {
            failure = bad_value(*problem);
        }
    }
    if (failure) {
        io.errors << failure->message << "\n";
        return failure->status;
    }
    if (array_size) {
        request.array_size = static_cast<float>(*array_size);
    }
    request.modes = modes.value_or(3);
    request.internal_capacitance = options.flags.count("internal-capacitance") > 0;

    ResonanceOutcome outcome;
    try {
        outcome = calculate_resonance(read.design, request);
    } catch (const std::bad_alloc&) {
        io.errors << kProgram << ": not enough memory for the field at array size "
                  << (array_size ? *array_size : static_cast<int>(read.design.Acc))
                  << "; give a smaller --array-size\n";
        return 1;
    }
    if (!outcome.result) {
        for (const std::string& problem : outcome.problems) {
            io.errors << kProgram << ": " << read.source << ": " << problem << "\n";
        }
        return 1;
    }
    const ResonanceResult& result = *outcome.result;
    resonance::print_report(read.design, read.source, result,
                            orvalix_run(io.directory, read.design), io.out);
    io.out.flush();
    int status = 0;
    {
        ReportFiles files(io.directory, io.errors, kProgram);
        const std::string table = resonance::profile_table(result);
        files.replace(kProfileFile,
                      [&table](const ReportFiles::ChunkWriter& write) { write(table); });
        if (!files.shortfall().empty()) {
            status = 1;
        }
    }
    if (status == 0 && options.flags.count("plot") > 0) {
        const std::filesystem::path tool = find_plot_tool(io.program);
        const std::optional<int> plotted =
            run_tool_and_wait(tool, {(io.directory / kProfileFile).string()});
        if (!plotted) {
            io.errors << kProgram << ": cannot start " << tool.string()
                      << " for --plot (it needs Python 3 with matplotlib)\n";
            status = 1;
        } else if (*plotted != 0) {
            io.errors << kProgram << ": " << kPlotTool << " ended with status " << *plotted << "\n";
            status = 1;
        }
    }
    if (!io.out) {
        io.errors << kProgram << ": cannot write the report to the standard output\n";
        return 1;
    }
    return status;
}

} // namespace orvalix
