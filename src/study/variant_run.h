#pragma once

#include "base/coil_design.h"
#include "platform/file_access.h" // read_text_file, which the sweep uses
#include "solver/pass_loop.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvalix {

// How the calculation of one design in its folder ended.
enum class VariantEnd {
    Converged,  // the capacitance grew by less than the stop test's step
    Falling,    // stopped on a pass whose capacitance fell
    NotFinite,  // a pass gave a number that is not finite
    Refused,    // the dialogue or the confirmation refused the design
    Failed,     // another run held the folder, memory ran out, or a file was not written
    Unfinished, // no finished run (collected folders only)
    Stale,      // output.txt is a finished run of another design (collected folders only)
    Missing,    // a value of the recorded sweep without its folder (collected sweeps only)
};

const char* variant_end_name(VariantEnd end);

// The result of one design: the digits of its last pass line as the run log prints
// them (capacitance in pF, frequency in Hz), or why there is none.
struct VariantResult {
    VariantEnd end = VariantEnd::Unfinished;
    std::string capacitance_pf; // "21.34567"
    std::string frequency_hz;   // "196543.21"
    std::int32_t passes = 0;    // passes of 1000 sweeps
    std::vector<std::string> reasons;
    std::vector<std::string> warnings; // where the design's terminals cannot stand

    bool has_figures() const { return !frequency_hz.empty(); }
    // The frequency as a number, for the search; only with figures.
    double frequency() const;
};

// The frequency in kHz with exactly the digits of `hertz` ("196543.21" ->
// "196.54321"): the decimal point moved, no rounding.
std::string hertz_to_kilohertz(const std::string& hertz);

// The result in the run log `text` when it shows a finished run: the header's pass
// table line, then pass lines of which the last one ended the run.  A printed
// change of 0.000100 or less ends it: the stop test compares the unrounded change,
// which prints as at most 0.000100 whenever it passed.
std::optional<VariantResult> finished_run_in_log(const std::string& text);

// The answers file `text` as the dialogue and the confirmation read it: the
// confirmed design, or the messages that say why there is none (the ERROR lines
// of the confirmation, a refused answer before the answers ran out).
struct ConfirmedAnswers {
    std::optional<CoilDesign> design;
    std::vector<std::string> refusal; // only without a design
};
ConfirmedAnswers confirm_answers(const std::string& text);

// The refusal of confirm_answers; nothing when the design is confirmed.
std::optional<std::vector<std::string>> refusal_of_answers(const std::string& text);

// Passes done by a running calculation, for a progress display.
struct VariantProgress {
    std::atomic<std::int32_t> passes{0};
};

struct VariantSettings {
    bool dumps = false;
    int threads = 1;
    // When given, another thread may set it to end the run after its pass under
    // way; the run then has no result (Unfinished) and its folder no finished run.
    const std::atomic<bool>* stop = nullptr;
};

// Calculates the confirmed `design` in `folder`, as orvalix does (the same lock,
// run log and, when asked, dumps), without a console: nothing is printed and no
// key is awaited.  Returns its result: how the calculation ended and the digits
// of its last pass as the run log prints them.
VariantResult run_variant(const std::filesystem::path& folder, const CoilDesign& design,
                          const VariantSettings& settings, VariantProgress* progress = nullptr);

// The result of a calculation's last pass, its `passes` counted by the caller.
VariantResult result_of_pass(const PassResult& last, std::int32_t passes);

// The result that the folder holds now: a finished run in its output.txt of the
// design in its input.txt (Stale when output.txt lists another design), else the
// refusal of its input.txt, else Unfinished.  `again` ends the reason of a row
// whose run is to be done again: "run --prepare again".
VariantResult collect_variant(const std::filesystem::path& folder, const std::string& again);

} // namespace orvalix
