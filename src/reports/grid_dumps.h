#pragma once

struct FieldGrid;
class ReportFiles;

inline constexpr const char* kNodeMapName = "diag.csv";
inline constexpr const char* kPotentialDumpName = "voutput.csv";
inline constexpr const char* kFieldDumpName = "soutput.csv";

// The dumps show the room's section upright: one line per row, the ceiling row
// first, each row mirrored about the axis (wall ... axis ... wall), every value
// followed by one blank.

// "diag.csv": the node kind of every cell of the room, written once before the
// first pass.
void write_node_map(const FieldGrid& grid, float Wall, float Ceil, ReportFiles& files);

// "voutput.csv" (potentials in volts) and then "soutput.csv" (field strength in
// volts per inch, interior cells only), rewritten after every pass.
void write_grid_dumps(const FieldGrid& grid, float Wall, float Ceil, double AcF, double Mult,
                      ReportFiles& files);

// The field-strength figure of an interior cell in volts per cell: the mean of the
// absolute differences to its four neighbours.
float field_strength(const FieldGrid& grid, int x, int y);
