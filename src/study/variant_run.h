#pragma once

#include "platform/file_access.h" // read_text_file, which the sweep uses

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
};

const char* variant_end_name(VariantEnd end);

// The result of one design: the digits of its last pass line as the run log holds
// them (capacitance in pF, frequency in Hz), or why there is none.
struct VariantResult {
    VariantEnd end = VariantEnd::Unfinished;
    std::string capacitance_pf; // "21.34567"
    std::string frequency_hz;   // "196543.21"
    std::int32_t passes = 0;    // passes of 1000 sweeps
    std::vector<std::string> reasons;

    bool has_figures() const { return !frequency_hz.empty(); }
    // The frequency as a number, for the search; only with figures.
    double frequency() const;
};

// The frequency in kHz with exactly the digits of `hertz` ("196543.21" ->
// "196.54321"): the decimal point moved, no rounding.
std::string hertz_to_kilohertz(const std::string& hertz);

// The result in the run log `text` when it shows a finished run: the header's pass
// table line, then pass lines of which the last one met the stop test.
std::optional<VariantResult> finished_run_in_log(const std::string& text);

// What the dialogue makes of the answers file `text` when it does not lead to a
// confirmed design: the messages that say why (the ERROR lines of the
// confirmation, a refused answer before the answers ran out).  Nothing when the
// design is confirmed.
std::optional<std::vector<std::string>> refusal_of_answers(const std::string& text);

// Passes done by a running calculation, for a progress display.
struct VariantProgress {
    std::atomic<std::int32_t> passes{0};
};

struct VariantSettings {
    bool dumps = false;
    int threads = 1;
};

// Calculates the design of `folder`/input.txt there, as orvalix does (the same
// dialogue, lock, run log and, when asked, dumps), without a console: nothing is
// printed and no key is awaited.  Returns its result, read back from the run log.
VariantResult run_variant(const std::filesystem::path& folder, const VariantSettings& settings,
                          VariantProgress* progress = nullptr);

// The result that the folder holds now: a finished run in its output.txt, else the
// refusal of its input.txt, else Unfinished.
VariantResult collect_variant(const std::filesystem::path& folder);

} // namespace orvalix
