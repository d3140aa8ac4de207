#include "magnetics/section_inductance.h"

#include "magnetics/coil_inductance.h"

#include <cstddef>
#include <cstdlib>

namespace orvalix {

std::vector<double> section_inductance_matrix(double diameter, double length, double turns,
                                              int sections) {
    const double turns_per_length = turns / length;
    const double step = length / sections;
    // G(k steps): the sheet of k sections.
    std::vector<double> sheet(static_cast<std::size_t>(sections) + 2, 0.0);
    for (int k = 1; k <= sections + 1; ++k) {
        const double x = step * k;
        sheet[static_cast<std::size_t>(k)] =
            current_sheet_inductance(diameter, x, turns_per_length * x);
    }
    // Sections i and j = i + k (k >= 1) are [0, 1] and [k, k + 1] steps apart:
    // (G(k + 1) - 2 G(k) + G(k - 1)) / 2.
    std::vector<double> by_distance(static_cast<std::size_t>(sections), 0.0);
    by_distance[0] = sheet[1];
    for (int k = 1; k < sections; ++k) {
        const auto u = static_cast<std::size_t>(k);
        by_distance[u] = ((sheet[u + 1] - sheet[u]) - (sheet[u] - sheet[u - 1])) / 2;
    }
    std::vector<double> matrix(static_cast<std::size_t>(sections) * sections);
    for (int i = 0; i < sections; ++i) {
        for (int j = 0; j < sections; ++j) {
            matrix[static_cast<std::size_t>(i) * sections + j] =
                by_distance[static_cast<std::size_t>(std::abs(i - j))];
        }
    }
    return matrix;
}

} // namespace orvalix
