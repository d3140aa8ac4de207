#include "base/field_grid.h"

namespace orvalix {

std::int32_t grid_xsize(float Wall) {
    return static_cast<std::int32_t>(Wall) + 4;
}
std::int32_t grid_ysize(float Ceil) {
    return static_cast<std::int32_t>(Ceil) + 4;
}

FieldGrid make_grid(std::int32_t xsize, std::int32_t ysize) {
    FieldGrid grid;
    grid.xsize = xsize;
    grid.ysize = ysize;
    const std::size_t cells = static_cast<std::size_t>(xsize) * static_cast<std::size_t>(ysize);
    grid.a.assign(cells, 0.0f);
    grid.p.assign(cells, kFreeNode);
    return grid;
}

std::uint64_t grid_memory_bytes(std::int64_t xsize, std::int64_t ysize) {
    constexpr std::uint64_t kBytesPerCell = sizeof(float) + sizeof(std::int32_t);
    return static_cast<std::uint64_t>(xsize) * static_cast<std::uint64_t>(ysize) * kBytesPerCell;
}

} // namespace orvalix
