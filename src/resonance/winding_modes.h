#pragma once

#include "resonance/node_capacitance.h"

#include <Eigen/Dense>

#include <optional>
#include <vector>

namespace orvalix {

// One standing wave of the winding.
struct WindingMode {
    double frequency = 0;        // hertz
    std::vector<double> voltage; // at the M + 1 section ends, base first, 1 at the top
    std::vector<double> current; // along the winding at the same points, 1 at the base
    double base_current = 0;     // amperes per volt at the top
    double stored_energy = 0;    // joules per volt squared at the top (electric = magnetic)
};

// The lowest `count` normal modes of the winding as a line of M sections: with V
// the voltages of the section ends above the grounded base, I the sections'
// currents and D the difference operator (D V)_n = V_n - V_(n-1) (V_0 = 0),
// Faraday's law D V = j w L I and the charge at each end D^T I = j w C V (the top
// end open into its terminals) give the symmetric generalised eigenproblem
//   (D^T L^-1 D) V = w^2 C V,
// with C the capacitance matrix of the ends 1..M and L the sections' inductance
// matrix (M x M).  The current at an end between two sections is the mean of
// theirs; at the base it is the lead's, the first section's and the base end's
// charging current (its hat's charge lies on the winding above the lead); at the
// top the current past the winding into the terminals, 0 for a bare coil.
// Nothing when the matrices are not positive definite.
std::optional<std::vector<WindingMode>> winding_modes(const NodeCapacitance& capacitance,
                                                      const Eigen::MatrixXd& inductance, int count);

// The capacitances of M + 1 points restricted to those of M / 2 sections (M even):
// the coarse hat functions as sums of the fine ones, P^T C P (and the terminals'
// row times P).
NodeCapacitance coarser_capacitance(const NodeCapacitance& fine);

// Adds a capacitance (farads) between the ends of every section to the capacitance
// matrix of the M + 1 ends.
void add_section_capacitance(Eigen::MatrixXd& node_capacitance, double farads);

} // namespace orvalix
