#include "solver/convergence.h"

#include "base/coil_design.h"

#include <cmath>

namespace orvalix {

float capacitance_change_percent(float Cap, float Cap1) {
    return static_cast<float>(100.0 * ((static_cast<double>(Cap) - Cap1) / Cap1));
}

float resonant_frequency(float Lfac, float SecInd, float Cap) {
    // A capacitance of exactly 0 would divide by zero; it reports 0 like a
    // negative one.
    if (Cap <= 0) {
        return 0;
    }
    const float product = static_cast<float>(static_cast<double>(Lfac) * SecInd * Cap);
    const float root = std::sqrt(product);
    return static_cast<float>(1 / ((2.0 * pi) * root));
}

bool has_converged(float Erp) {
    return !(kStopChangePercent <= static_cast<double>(Erp));
}

} // namespace orvalix
