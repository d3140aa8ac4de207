#pragma once

#include "base/coil_design.h"
#include "study/resonance_study.h"

#include <iosfwd>
#include <optional>
#include <string>

// orvalix-resonance's report and its table of the modes' profiles.
namespace orvalix::resonance {

inline constexpr const char* kProgram = "orvalix-resonance";
inline constexpr const char* kProfileFile = "resonance.csv";

// orvalix's own figures of the same design, from its run log.
struct OrvalixRun {
    std::string capacitance_pf; // as printed
    std::string frequency_hz;
    std::int32_t pass = 0;
    bool finished = false; // stopped by its test
};

// The report: the design, the grid, the sections, each mode on a line that begins
// with its name, the effective pairs and the comparisons.
void print_report(const CoilDesign& design, const std::string& source,
                  const ResonanceResult& result, const std::optional<OrvalixRun>& orvalix,
                  std::ostream& out);

// resonance.csv: mode,position,voltage,current, one row per section end per mode.
std::string profile_table(const ResonanceResult& result);

// "f1", "f3", ...: the name of the k-th mode (from 0).
std::string mode_name(std::size_t k);

} // namespace orvalix::resonance
