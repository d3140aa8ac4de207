// libFuzzer target for the dialogue and the calculation's set-up: the input bytes
// are the contents of "input.txt".  Whatever they hold, obtaining the design must
// end, either with a confirmed design whose every member is valid and in its
// stored form, or with one of the two messages that end a run as the last line of
// the console output.  A confirmed design that the feasibility check accepts for a
// small grid is then scaled, painted, relaxed once and measured, with every grid
// access bounds-checked: the check must guard every cell the calculation touches,
// and the capacitance must come out finite.  Anything else aborts, which libFuzzer
// reports as a crash.

#include "base/coil_design.h"
#include "base/field_grid.h"
#include "base/units.h"
#include "dialogue/parameter_dialogue.h"
#include "field/design_feasibility.h"
#include "field/electrode_painting.h"
#include "field/grid_layout.h"
#include "field/secondary_winding.h"
#include "solver/capacitance.h"
#include "solver/relaxation_reference.h"
#include "study/run_driver.h"
#include "study/run_environment.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

namespace orvalix {

namespace {

constexpr std::string_view kInputEnded = " The input ended before the design was complete.\n";
constexpr std::string_view kAnswersRepeat = " The answers in input.txt lead back to the first "
                                            "question; correct the file and run again.\n";
constexpr std::string_view kConfirmation = " Is this correct (y=1/n=0) ?\n";

// The console output of the current input, shown when a property fails.
std::string_view current_console;

void require(bool condition, const char* what) {
    if (!condition) {
        const std::size_t shown = std::min<std::size_t>(current_console.size(), 600);
        std::fprintf(stderr, "property violated: %s\nconsole output ends with:\n%.*s\n", what,
                     static_cast<int>(shown),
                     current_console.data() + current_console.size() - shown);
        std::abort();
    }
}

bool ends_with_line(std::string_view text, std::string_view line) {
    if (text.size() < line.size() || text.substr(text.size() - line.size()) != line) {
        return false;
    }
    return text.size() == line.size() || text[text.size() - line.size() - 1] == '\n';
}

// True when `text` ends with `message` on a line of its own, or right after the
// " Units " prompt: the one question without a line end, so that input ending
// there puts the message on the prompt's line.
bool ends_with_message(std::string_view text, std::string_view message) {
    constexpr std::string_view kUnitsPrompt = "\n Units ";
    if (ends_with_line(text, message)) {
        return true;
    }
    const std::string_view before = text.substr(0, text.size() - message.size());
    return text.size() >= message.size() && text.substr(before.size()) == message &&
           before.size() >= kUnitsPrompt.size() &&
           before.substr(before.size() - kUnitsPrompt.size()) == kUnitsPrompt;
}

void check_confirmed(const CoilDesign& d, std::string_view console) {
    require(ends_with_line(console, kConfirmation), "confirmed without asking");
    require(d.Acc >= 100 && d.Acc <= 100000, "array size out of range");
    require(d.MultD >= 1 && d.MultD <= 5, "unit choice out of range");
    require(d.Mult == inches_per_unit(d.MultD), "unit factor does not match the choice");
    require(d.Bare == 1 || d.Bare == 0, "coil kind not stored as 1 or 0");
    require(d.Ceil > 0 && d.Wall > 0, "room not above zero");
    require(d.Ceil <= 2.0 * d.Wall, "walls too close to the coil");
    const double AcF = initial_grid_scale(d);
    require(std::isfinite(AcF) && AcF > 0, "grid scale not finite and positive");
    const float lengths[] = {d.PriH,  d.PriD0, d.PriD,   d.PriH1,  d.StriH, d.StriD,
                             d.SecB,  d.SecD,  d.SecL,   d.SecT,   d.Sawg,  d.TermH,
                             d.TermR, d.TermD, d.TermH2, d.TermR2, d.TermD2};
    for (const float length : lengths) {
        require(std::isfinite(length) && length >= 0, "a length negative or not finite");
    }
    require(d.SecD > 0, "a secondary of diameter 0 was found calculable");
    require(std::isfinite(d.SecInd) && d.SecInd > 0, "inductance not above zero");
    require(std::isfinite(d.TermV) && d.TermV >= 1, "top voltage below 1");
    require(d.TermH2 >= d.TermH, "second terminal below the first");
    if (d.Bare == 1) {
        require(d.TermR == 0 && d.TermD == 0 && d.TermR2 == 0 && d.TermD2 == 0,
                "a bare coil with terminal sizes");
        require(d.TermH == d.SecL + d.SecB && d.TermH2 == d.TermH,
                "a bare coil's terminal not at the top of the winding");
    }
}

// Grids up to this size are calculated; larger ones only checked.
constexpr std::uint64_t kGridBudget = std::uint64_t{2} << 20;

void calculate_once(const CoilDesign& d) {
    if (!find_design_problems(d, kGridBudget).empty()) {
        return;
    }
    const GridLayout g = lay_onto_grid(d);
    FieldGrid grid = allocate_grid(g);
    paint_primary_and_strike_rail(g, grid);
    paint_secondary(d, g, grid);
    paint_terminals_and_marks(d, g, grid);
    relax_reference(grid, g.Wall, g.Ceil, 1);
    const float Cap = measure_capacitance(d, g, grid);
    require(std::isfinite(Cap), "the capacitance of an accepted design is not finite");
}

} // namespace

} // namespace orvalix

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvalix;
    // The program skips a UTF-8 byte-order mark at the start of input.txt before
    // the dialogue reads it.
    std::string answers(reinterpret_cast<const char*>(data), size);
    if (answers.rfind("\xEF\xBB\xBF", 0) == 0) {
        answers.erase(0, 3);
    }
    std::ostringstream out;
    std::ostringstream errors;
    int attachments = 0;
    RunEnvironment environment{
        out, errors, ".",
        [&] {
            ++attachments;
            return AnswerSource{std::make_unique<std::istringstream>(answers), true};
        },
        [] { return std::make_unique<std::istringstream>(std::string()); }};

    CoilDesign design;
    const DesignPhase phase = obtain_confirmed_design(design, environment);

    const std::string console = out.str();
    current_console = console;
    require(attachments == 1, "the answers file was read more than once");
    require(errors.str().empty(), "the dialogue wrote to the error stream");
    if (phase == DesignPhase::Confirmed) {
        check_confirmed(design, console);
        calculate_once(design);
    } else {
        require(phase == DesignPhase::Ended, "unknown phase");
        require(ends_with_message(console, kInputEnded) ||
                    ends_with_message(console, kAnswersRepeat),
                "ended without its message as the last line");
    }
    return 0;
}
