#pragma once

#include "study/sweep_variants.h"

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace orvalix {

// How a row's run ended, with its reasons: "refused: Must be between 100 and 100000!".
std::string end_text(const VariantResult& result);

// sweep.csv: a column per varied answer (titled `names`), C_pF, F_kHz, passes, end
// and reason.
std::string csv_table(const std::vector<std::string>& names, const std::vector<Variant>& rows);

// The table as printed, in columns.
void print_table(std::ostream& out, const std::vector<std::string>& names,
                 const std::vector<Variant>& rows);

// Writes `root`/sweep.csv whole through a temporary file, so that the table
// already there stays until the new one replaces it.  False, with a line on
// `errors` naming its path after `program`, when it is not written.
bool write_table(const std::filesystem::path& root, const std::vector<std::string>& names,
                 const std::vector<Variant>& rows, const std::string& program,
                 std::ostream& errors);

} // namespace orvalix
