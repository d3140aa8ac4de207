#pragma once

#include "base/coil_design.h"
#include "resonance/winding_modes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The winding's own resonance: its sections' capacitances from the field on the
// grid orvalix lays out, their inductances from Nagaoka's coefficient, and the
// normal modes of the line they make.

namespace orvalix {

struct ResonanceOptions {
    std::optional<float> array_size; // instead of the design's (question 1)
    std::optional<int> sections;     // instead of the converged default
    int modes = 3;                   // f1, f3, f5, ...
    bool internal_capacitance = false;
    bool grid_check = true; // f1 once more at half the array size, for the grid's error
    int threads = 0;        // back-substitutions at once; 0: every usable CPU
};

// f1 at one number of sections, while the default is sought.
struct SectionTrial {
    int sections;
    double f1; // hertz
};

struct ResonanceResult {
    float array_size = 0;
    std::int32_t wall_cells = 0;
    std::int32_t ceiling_cells = 0;
    std::int32_t winding_cells = 0; // the winding's length in cells
    double cell_metres = 0;
    std::int64_t unknowns = 0;
    std::int64_t factor_nonzeros = 0;

    int sections = 0;
    bool sections_given = false;
    bool sections_converged = false; // the default met its test within the cells
    std::vector<SectionTrial> trials;

    // The grid's check: f1 at half the array size (0 when not made).  The error of
    // f1 falls at least as the cell's size (tests/resonance_test.cpp measures it
    // between 300 and 600), so the change from there bounds the error here.
    float coarse_array_size = 0;
    double coarse_f1 = 0;
    int suggested_array_size = 0; // for f1 within 0.5 %; 0 when it is already

    std::vector<WindingMode> modes; // f1, f3, ... ; positions of their points below
    std::vector<double> positions;  // of the section ends from the base, design's unit

    double node_capacitance_sum = 0;     // the capacitance matrix's total, F
    double top_capacitance = 0;          // its top-top entry, F
    double turn_capacitance = 0;         // between neighbouring turns, F (0 when off)
    double f1_without_turns = 0;         // f1 without it, Hz (0 when off)
    double low_frequency_inductance = 0; // current sheet, H (the inductance matrix's sum)
    double entered_inductance = 0;       // question 17, H

    // f1's effective pairs: the series pair at the base (Les Ces = 1 / w1^2,
    // Ces = base current / (w1 top voltage)) and the energy pair (2 W / I_base^2,
    // 2 W / V_top^2).
    double series_inductance = 0;
    double series_capacitance = 0;
    double energy_inductance = 0;
    double energy_capacitance = 0;
};

struct ResonanceOutcome {
    std::optional<ResonanceResult> result;
    std::vector<std::string> problems; // why there is no result, one sentence each
};

// The largest number of sections the winding's cells carry: a cell a section, so
// that every section end's hat function meets a cell of the winding.
int most_sections(std::int32_t winding_cells);

// The calculation, for a design the dialogue has accepted.  Throws std::bad_alloc
// when the memory runs out.
ResonanceOutcome calculate_resonance(const CoilDesign& design, const ResonanceOptions& options);

// Memory (bytes) the factorisation of a room of wall x ceil cells takes, roughly.
std::uint64_t resonance_memory_bytes(std::int32_t wall, std::int32_t ceil);

} // namespace orvalix
