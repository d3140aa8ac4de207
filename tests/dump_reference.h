#pragma once

#include <string>

namespace orvalix {

struct FieldGrid;

// The definition of the three dump texts: plain loops over the rows and cells with
// printf formatting.  The fast writers of grid_dumps must produce exactly these
// bytes; tests hold them to it.
std::string node_map_text_reference(const FieldGrid& grid, float Wall, float Ceil);
std::string potential_dump_text_reference(const FieldGrid& grid, float Wall, float Ceil);
std::string field_dump_text_reference(const FieldGrid& grid, float Wall, float Ceil, double AcF,
                                      double Mult);

} // namespace orvalix
