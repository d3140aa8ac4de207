#pragma once

#include <Eigen/Dense>

namespace orvalix {

// The capacitances of the M + 1 section ends of a winding, base first (farads):
// `matrix` (m, n) is the charge the hat function of end m collects with end n at
// 1 V and every other at 0; `terminal` (n) is the part of the top end's charge
// that lies on the terminals (zero for a bare coil), which the current past the
// winding's top feeds.
struct NodeCapacitance {
    Eigen::MatrixXd matrix;
    Eigen::RowVectorXd terminal;
};

} // namespace orvalix
