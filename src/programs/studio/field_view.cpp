#include "programs/studio/field_view.h"

#include "reports/grid_dumps.h"
#include "study/variant_run.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace orvalix::studio {

namespace {

using nlohmann::json;
using Rows = std::vector<std::vector<double>>;

// The rows of a mirrored dump (wall ... axis ... wall, the ceiling row first) as
// the half from the axis out, the floor row first.
std::optional<Rows> read_half_rows(const std::filesystem::path& path) {
    const std::optional<std::string> text = read_text_file(path);
    if (!text) {
        return std::nullopt;
    }
    Rows rows;
    std::size_t at = 0;
    while (at < text->size()) {
        std::size_t end = text->find('\n', at);
        if (end == std::string::npos) {
            end = text->size();
        }
        std::vector<double> values;
        const char* p = text->data() + at;
        const char* stop = text->data() + end;
        while (p < stop) {
            while (p < stop && (*p == ' ' || *p == '\r')) {
                ++p;
            }
            if (p == stop) {
                break;
            }
            // strtod: libc++ has no from_chars for floating point yet.  The dumps
            // hold plain decimals; the text ends in a null, so strtod stops there.
            char* next = nullptr;
            const double value = std::strtod(p, &next);
            if (next == p || next > stop) {
                return std::nullopt;
            }
            values.push_back(value);
            p = next;
        }
        at = end + 1;
        if (values.empty()) {
            continue;
        }
        const std::size_t half = (values.size() + 1) / 2;
        rows.emplace_back(values.end() - static_cast<std::ptrdiff_t>(half), values.end());
    }
    std::reverse(rows.begin(), rows.end());
    return rows;
}

json sampled(const Rows& rows, std::size_t stride, double scale) {
    json out = json::array();
    for (std::size_t y = 0; y < rows.size(); y += stride) {
        json row = json::array();
        for (std::size_t x = 0; x < rows[y].size(); x += stride) {
            row.push_back(std::round(rows[y][x] * scale * 1e6) / 1e6);
        }
        out.push_back(std::move(row));
    }
    return out;
}

} // namespace

std::optional<json> read_field_view(const std::filesystem::path& folder, double inches_per_unit,
                                    double top_voltage, std::size_t largest) {
    const std::optional<Rows> potential = read_half_rows(folder / kPotentialDumpName);
    if (!potential || potential->empty()) {
        return std::nullopt;
    }
    const Rows field = read_half_rows(folder / kFieldDumpName).value_or(Rows{});
    const Rows kinds = read_half_rows(folder / kNodeMapName).value_or(Rows{});
    const std::size_t ysize = potential->size();
    const std::size_t xsize = potential->front().size();
    const std::size_t stride =
        std::max<std::size_t>(1, (std::max(xsize, ysize) + largest - 1) / largest);
    // Per volt of the run's top voltage; without it, of the dump's highest potential
    // (which may lie a little above the top voltage in a few cells).
    double top = top_voltage;
    if (!(top > 0)) {
        for (const auto& row : *potential) {
            for (const double value : row) {
                top = std::max(top, value);
            }
        }
    }
    const double per_volt = top > 0 ? 1 / top : 0;
    // The field dump holds interior cells only: one cell in from every side.
    json peak = nullptr;
    double highest = -1;
    for (std::size_t y = 0; y < field.size(); ++y) {
        for (std::size_t x = 0; x < field[y].size(); ++x) {
            if (field[y][x] > highest) {
                highest = field[y][x];
                peak = {{"value", field[y][x] * per_volt * inches_per_unit},
                        {"x", x + 1},
                        {"y", y + 1}};
            }
        }
    }
    json view;
    view["xsize"] = xsize;
    view["ysize"] = ysize;
    view["stride"] = stride;
    view["top_voltage"] = top;
    view["potential"] = sampled(*potential, stride, per_volt);
    view["field_offset"] = 1;
    view["field"] = sampled(field, stride, per_volt * inches_per_unit);
    // The node map's kinds: 1 conductor, 0 free, -1 on the measuring half-circle.
    view["conductors"] = sampled(kinds, stride, 1);
    view["peak_field"] = peak;
    return view;
}

} // namespace orvalix::studio
