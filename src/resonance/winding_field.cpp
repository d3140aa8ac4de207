#include "resonance/winding_field.h"

#include "base/coil_design.h"
#include "field/cell_sink.h"
#include "field/electrode_painting.h"
#include "field/grid_layout.h"
#include "field/secondary_winding.h"
#include "platform/worker_group.h"

#include <Eigen/OrderingMethods>
#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace orvalix {

namespace {

// Vacuum permittivity, farads per metre (CODATA 2018).
constexpr double kVacuumPermittivity = 8.8541878128e-12;
constexpr double kPi = 3.14159265358979323846;
// Metres per inch.
constexpr double kMetresPerInch = 0.0254;

enum class CellKind : unsigned char { Free, Ground, Winding, Top };

using SparseMatrix = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;
using Triplet = Eigen::Triplet<double, int>;

// The finite-volume form of the axisymmetric Laplace equation on a grid of square
// cells (Patankar, "Numerical Heat Transfer and Fluid Flow", 1980, ch. 4, in
// cylindrical coordinates): the node at radius i (cells) owns the ring from
// i - 1/2 to i + 1/2, so its faces towards the next radii have the coefficients
// r * dz / dr = i +- 1/2 and its faces above and below r * dr / dz = i.  The node on
// the axis owns the half cell 0 to 1/2: 1/2 outwards, 1/8 above and below, nothing
// inwards.  The coefficients are those of the flux divided by 2 pi and the cell's
// side, which the charges get back.
double radial_face(std::int64_t i, int direction) {
    return static_cast<double>(i) + 0.5 * direction;
}
double axial_face(std::int64_t i) {
    return i > 0 ? static_cast<double>(i) : 0.125;
}

} // namespace

struct WindingField::Solver {
    std::int64_t columns = 0;          // radii 0 .. columns - 1 hold unknowns
    std::int64_t rows = 0;             // heights 1 .. rows - 1 hold unknowns
    std::vector<double> live_position; // per live cell: 0 (base) to 1 (top) along the winding
    std::vector<bool> live_top;        // per live cell: a terminal's (the top point's) cell
    SparseMatrix coupling;             // free x live: the live cells' terms of the free rows
    SparseMatrix live_operator;        // live x live: the operator's rows of the live cells
    Eigen::SimplicialLDLT<SparseMatrix, Eigen::Lower, Eigen::AMDOrdering<int>> factor;
    std::int64_t unknowns = 0;
    std::int64_t winding_cells = 0;
    double cell_metres = 0;

    // The charges (farads per volt of the live cells' potentials) on the live cells.
    Eigen::VectorXd charges(const Eigen::VectorXd& live_potential) const {
        const Eigen::VectorXd free_potential = factor.solve(coupling * live_potential);
        Eigen::VectorXd q = live_operator * live_potential - coupling.transpose() * free_potential;
        return q * (2 * kPi * kVacuumPermittivity * cell_metres);
    }
};

WindingField::WindingField(const CoilDesign& answers, const GridLayout& layout)
    : solver_(std::make_unique<Solver>()) {
    Solver& s = *solver_;
    s.columns = static_cast<std::int64_t>(layout.Wall);
    s.rows = static_cast<std::int64_t>(layout.Ceil);
    s.cell_metres = answers.Mult * kMetresPerInch / layout.AcF;
    const std::int64_t stride = s.rows + 1;
    std::vector<CellKind> kind(static_cast<std::size_t>(s.columns * stride), CellKind::Free);
    const auto inside = [&s](std::int64_t x, std::int64_t y) {
        return x >= 0 && x < s.columns && y >= 1 && y < s.rows;
    };
    const auto at = [stride](std::int64_t x, std::int64_t y) {
        return static_cast<std::size_t>(x * stride + y);
    };
    // Painted in orvalix's order, later conductors over earlier ones; cells outside
    // the room's interior belong to the grounded frame.
    const auto painter = [&](CellKind k) -> CellSink {
        return [&, k](std::int64_t x, std::int64_t y, float) {
            if (inside(x, y)) {
                kind[at(x, y)] = k;
            }
            return true;
        };
    };
    for_each_primary_cell(layout, painter(CellKind::Ground));
    for_each_strike_rail_cell(layout, painter(CellKind::Ground));
    for_each_winding_cell(answers, layout, painter(CellKind::Winding));
    if (!is_bare(answers)) {
        for_each_terminal_cell(answers, layout, 1, painter(CellKind::Top));
        for_each_terminal_cell(answers, layout, 2, painter(CellKind::Top));
    }

    // Numbers of the free and the live (winding and terminal) cells.
    std::vector<int> number(kind.size(), -1);
    int free_count = 0;
    int live_count = 0;
    for (std::int64_t x = 0; x < s.columns; ++x) {
        for (std::int64_t y = 1; y < s.rows; ++y) {
            const CellKind k = kind[at(x, y)];
            if (k == CellKind::Free) {
                number[at(x, y)] = free_count++;
            } else if (k == CellKind::Winding || k == CellKind::Top) {
                number[at(x, y)] = live_count++;
                s.live_top.push_back(k == CellKind::Top);
                const double position = (static_cast<double>(y) - layout.SecB) / layout.SecL;
                s.live_position.push_back(k == CellKind::Top ? 1.0 : position);
                if (k == CellKind::Winding) {
                    ++s.winding_cells;
                }
            }
        }
    }
    s.unknowns = free_count;

    std::vector<Triplet> matrix;
    std::vector<Triplet> coupling;
    std::vector<Triplet> live;
    matrix.reserve(static_cast<std::size_t>(free_count) * 3);
    for (std::int64_t x = 0; x < s.columns; ++x) {
        for (std::int64_t y = 1; y < s.rows; ++y) {
            const CellKind k = kind[at(x, y)];
            if (k == CellKind::Ground) {
                continue;
            }
            const int self = number[at(x, y)];
            const bool is_free = k == CellKind::Free;
            double diagonal = 0;
            const auto face = [&](std::int64_t nx, std::int64_t ny, double c) {
                diagonal += c;
                if (!inside(nx, ny)) {
                    return;
                }
                const CellKind n = kind[at(nx, ny)];
                const int other = number[at(nx, ny)];
                if (n == CellKind::Ground) {
                    return;
                }
                if (n == CellKind::Free) {
                    if (is_free) {
                        if (other < self) { // lower triangle only
                            matrix.emplace_back(self, other, -c);
                        }
                    } else {
                        coupling.emplace_back(other, self, c);
                    }
                } else if (!is_free) {
                    live.emplace_back(self, other, -c);
                }
            };
            face(x + 1, y, radial_face(x, 1));
            if (x > 0) {
                face(x - 1, y, radial_face(x, -1));
            }
            face(x, y + 1, axial_face(x));
            face(x, y - 1, axial_face(x));
            (is_free ? matrix : live).emplace_back(self, self, diagonal);
        }
    }
    SparseMatrix a(free_count, free_count);
    a.setFromTriplets(matrix.begin(), matrix.end());
    std::vector<Triplet>().swap(matrix);
    s.coupling.resize(free_count, live_count);
    s.coupling.setFromTriplets(coupling.begin(), coupling.end());
    s.live_operator.resize(live_count, live_count);
    s.live_operator.setFromTriplets(live.begin(), live.end());
    s.factor.compute(a);
    if (s.factor.info() != Eigen::Success) {
        throw std::bad_alloc(); // the matrix is positive definite: only memory can fail
    }
}

WindingField::~WindingField() = default;

NodeCapacitance WindingField::node_capacitance(int sections, int threads) const {
    const Solver& s = *solver_;
    const auto live = static_cast<Eigen::Index>(s.live_position.size());
    const Eigen::Index points = sections + 1;
    // The hat functions of the points at the live cells.
    Eigen::MatrixXd hats = Eigen::MatrixXd::Zero(live, points);
    for (Eigen::Index l = 0; l < live; ++l) {
        if (s.live_top[static_cast<std::size_t>(l)]) {
            hats(l, sections) = 1;
            continue;
        }
        const double u = s.live_position[static_cast<std::size_t>(l)] * sections;
        for (Eigen::Index n = 0; n < points; ++n) {
            hats(l, n) = std::max(0.0, 1.0 - std::fabs(u - static_cast<double>(n)));
        }
    }
    Eigen::MatrixXd charges(live, points);
    run_workers(std::max(1, threads), [&](int worker, int workers) {
        for (Eigen::Index n = worker; n < points; n += workers) {
            charges.col(n) = s.charges(hats.col(n));
        }
    });
    Eigen::RowVectorXd on_terminals = Eigen::RowVectorXd::Zero(points);
    for (Eigen::Index l = 0; l < live; ++l) {
        if (s.live_top[static_cast<std::size_t>(l)]) {
            on_terminals += charges.row(l);
        }
    }
    // Symmetric by construction (the hats times the symmetric operator of the live
    // cells once the free ones are eliminated), up to the solves' rounding.
    return NodeCapacitance{hats.transpose() * charges, on_terminals};
}

double WindingField::uniform_capacitance() const {
    const Solver& s = *solver_;
    const Eigen::VectorXd one =
        Eigen::VectorXd::Ones(static_cast<Eigen::Index>(s.live_position.size()));
    return s.charges(one).sum();
}

std::int64_t WindingField::unknowns() const {
    return solver_->unknowns;
}

std::int64_t WindingField::factor_nonzeros() const {
    return solver_->factor.matrixL().nestedExpression().nonZeros();
}

std::int64_t WindingField::winding_cells() const {
    return solver_->winding_cells;
}

double WindingField::cell_metres() const {
    return solver_->cell_metres;
}

} // namespace orvalix
