/*
 * Builds the text of a half grid mirrored about column 0, top row first, one line per row. Two
 * builders print cell kinds and potentials for the whole area, the third a scaled field strength
 * for inner cells only. The double-valued ones share one formatter.
 */
#include "dump_reference.h"

#include "base/field_grid.h"
#include "reports/grid_dumps.h"

#include <cstdio>

namespace orvalix {

namespace {

void append_printf_double(std::string& text, double value) {
    // The largest double prints 309 digits before the point; with sign, point, six decimals, space
    // and terminator that makes 319 bytes.
    char cell[400];
    std::snprintf(cell, sizeof cell, "%lf ", value);
    text += cell;
}

} // namespace

std::string node_map_text_reference(const FieldGrid& grid, float Wall, float Ceil) {
    std::string text;
    for (int y = static_cast<int>(Ceil); y >= 0; --y) {
        char cell[16];
        for (int x = static_cast<int>(Wall); x >= 0; --x) {
            std::snprintf(cell, sizeof cell, "%d ", grid.kind(x, y));
            text += cell;
        }
        // Starts at 1 so that the axis column appears once: Wall 2 gives columns 2 1 0 1 2.
        for (int x = 1; static_cast<float>(x) <= Wall; ++x) {
            std::snprintf(cell, sizeof cell, "%d ", grid.kind(x, y));
            text += cell;
        }
        text += "\n";
    }
    return text;
}

std::string potential_dump_text_reference(const FieldGrid& grid, float Wall, float Ceil) {
    std::string text;
    for (int y = static_cast<int>(Ceil); y >= 0; --y) {
        for (int x = static_cast<int>(Wall); x >= 0; --x) {
            append_printf_double(text, grid.pot(x, y));
        }
        for (int x = 1; static_cast<float>(x) <= Wall; ++x) {
            append_printf_double(text, grid.pot(x, y));
        }
        text += "\n";
    }
    return text;
}

std::string field_dump_text_reference(const FieldGrid& grid, float Wall, float Ceil, double AcF,
                                      double Mult) {
    std::string text;
    for (int y = static_cast<int>(Ceil - 1); y >= 1; --y) {
        for (int x = static_cast<int>(Wall - 1); x >= 1; --x) {
            // Column 0 is left out here, so column 1 appears twice: Wall 3 gives 2 1 1 2.
            append_printf_double(text, AcF * field_strength(grid, x, y) / Mult);
        }
        for (int x = 1; static_cast<float>(x) < Wall; ++x) {
            append_printf_double(text, AcF * field_strength(grid, x, y) / Mult);
        }
        text += "\n";
    }
    return text;
}

} // namespace orvalix
