#pragma once

#include "resonance/node_capacitance.h"

#include <cstdint>
#include <memory>

namespace orvalix {

struct CoilDesign;
struct GridLayout;

// The electrostatic field of a design whose winding is held at a potential that is
// piecewise linear between the ends of its sections, on the cells `lay_onto_grid`
// gives.  The axisymmetric Laplace equation in its finite-volume form, solved
// exactly: the grid's matrix is factorised once, and every potential of the
// winding is one back-substitution.
//
// The conductors are those orvalix paints: the winding's column, the terminals
// (joined to the winding's top), and at 0 V the floor, the ceiling, the wall, the
// primary and the strike rail.
class WindingField {
  public:
    // Lays out the conductors and factorises the grid's matrix.  Throws
    // std::bad_alloc when the memory runs out.
    WindingField(const CoilDesign& answers, const GridLayout& layout);
    ~WindingField();
    WindingField(const WindingField&) = delete;
    WindingField& operator=(const WindingField&) = delete;

    // The capacitances of the sections' M + 1 end points, base first: matrix entry
    // (m, n) is the charge the hat function of point m collects when point n is at
    // 1 V and every other at 0 (the winding's potential the hat function of n).  The
    // terminals belong to the top point.  Symmetric and positive definite.
    // `threads` back-substitutions run at once (at least 1).
    NodeCapacitance node_capacitance(int sections, int threads) const;

    // The capacitance (farads) of the whole winding and the terminals at one
    // potential, from a solve of its own.
    double uniform_capacitance() const;

    std::int64_t unknowns() const;        // free cells of the grid
    std::int64_t factor_nonzeros() const; // entries of the factor, fill included
    std::int64_t winding_cells() const;   // cells of the winding's column
    double cell_metres() const;           // the side of a cell

  private:
    struct Solver;
    std::unique_ptr<Solver> solver_;
};

} // namespace orvalix
