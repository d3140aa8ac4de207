#pragma once

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace orvalix::studio {

// The field of a folder's last pass, from its dumps (voutput.csv, soutput.csv and
// diag.csv), from the axis to the wall, the floor row first:
// {"xsize", "ysize", "stride", "potential", "field", "conductors", "peak_field"}.
// Potentials are divided by the top voltage (the largest potential), field
// strengths too, in volts per design unit (`inches_per_unit`); rows are sampled
// every `stride` cells so that neither side exceeds `largest` samples.  Nothing
// when the potential dump is missing or cannot be read.
std::optional<nlohmann::json> read_field_view(const std::filesystem::path& folder,
                                              double inches_per_unit, double top_voltage,
                                              std::size_t largest = 400);

} // namespace orvalix::studio
