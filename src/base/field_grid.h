#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace orvalix {

// Node kinds held in FieldGrid::p.
inline constexpr std::int32_t kFreeNode = 0;
inline constexpr std::int32_t kConductorNode = 1;
inline constexpr std::int32_t kMeasuringMark = -1; // free, shown in the node map

// The axisymmetric grid of one run: potentials `a` and node kinds `p`, indexed
// [x][y] with x the radial cell from the axis and y the height cell from the floor.
// Each radial index x owns one contiguous row of ysize cells; the rows follow one
// another in a single block, so a[x][y] lives at x * ysize + y.
//
// The floor row y = 0, the wall column x = Wall and the ceiling row y = Ceil are the
// grounded frame; three more columns and rows beyond them form a margin that
// painting may reach.  A cell is held fixed exactly when its node kind is > 0.
struct FieldGrid {
    std::int32_t xsize = 0;
    std::int32_t ysize = 0;
    std::vector<float> a;
    std::vector<std::int32_t> p;

    std::size_t index(std::int32_t x, std::int32_t y) const {
#ifdef ORVALIX_CHECKED_GRID
        // Checked builds (fuzzing, sanitizers) stop at any cell outside the grid,
        // also one whose index still falls inside the block.
        if (!contains(x, y)) {
            std::abort();
        }
#endif
        return static_cast<std::size_t>(x) * static_cast<std::size_t>(ysize) +
               static_cast<std::size_t>(y);
    }
    float& pot(std::int32_t x, std::int32_t y) {
        return a[index(x, y)];
    }
    float pot(std::int32_t x, std::int32_t y) const {
        return a[index(x, y)];
    }
    std::int32_t& kind(std::int32_t x, std::int32_t y) {
        return p[index(x, y)];
    }
    std::int32_t kind(std::int32_t x, std::int32_t y) const {
        return p[index(x, y)];
    }
    bool contains(std::int64_t x, std::int64_t y) const {
        return x >= 0 && y >= 0 && x < xsize && y < ysize;
    }
};

// Grid dimensions for a room of Wall x Ceil whole cells: the frame plus a margin of
// three cells beyond the wall and the ceiling.
std::int32_t grid_xsize(float Wall);
std::int32_t grid_ysize(float Ceil);

// Memory of the grid itself for a grid of xsize x ysize cells: its potentials and
// node kinds.
std::uint64_t grid_memory_bytes(std::int64_t xsize, std::int64_t ysize);

// Creates an all-zero grid of the given size.
FieldGrid make_grid(std::int32_t xsize, std::int32_t ysize);

} // namespace orvalix
