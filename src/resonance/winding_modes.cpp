#include "resonance/winding_modes.h"

#include <Eigen/Cholesky>
#include <Eigen/Eigenvalues>

#include <cmath>

namespace orvalix {

namespace {

constexpr double kPi = 3.14159265358979323846;

} // namespace

std::optional<std::vector<WindingMode>>
winding_modes(const NodeCapacitance& capacitance, const Eigen::MatrixXd& inductance, int count) {
    const Eigen::Index m = inductance.rows();
    const Eigen::MatrixXd c = capacitance.matrix.bottomRightCorner(m, m);
    Eigen::MatrixXd d = Eigen::MatrixXd::Identity(m, m);
    for (Eigen::Index n = 1; n < m; ++n) {
        d(n, n - 1) = -1;
    }
    const Eigen::LLT<Eigen::MatrixXd> l_factor(inductance);
    if (l_factor.info() != Eigen::Success) {
        return std::nullopt;
    }
    const Eigen::MatrixXd l_inv_d = l_factor.solve(d);
    Eigen::MatrixXd stiffness = d.transpose() * l_inv_d;
    stiffness = (stiffness + stiffness.transpose()) / 2;
    const Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> solver(stiffness, c);
    if (solver.info() != Eigen::Success) {
        return std::nullopt;
    }
    std::vector<WindingMode> modes;
    for (Eigen::Index k = 0; k < std::min<Eigen::Index>(count, m); ++k) {
        const double w2 = solver.eigenvalues()(k);
        if (!(w2 > 0)) {
            return std::nullopt;
        }
        const double w = std::sqrt(w2);
        Eigen::VectorXd v = solver.eigenvectors().col(k);
        v /= v(m - 1);
        // Section currents, amperes per volt at the top, in phase with V: with the
        // phase j taken out, D^T i = w C V.
        const Eigen::VectorXd i = l_inv_d * v / w;
        const double base = i(0) + w * capacitance.matrix.row(0).tail(m).dot(v);
        const double top = w * capacitance.terminal.tail(m).dot(v);
        WindingMode mode;
        mode.frequency = w / (2 * kPi);
        mode.base_current = base;
        mode.stored_energy = 0.5 * v.dot(c * v);
        mode.voltage.push_back(0);
        for (Eigen::Index n = 0; n < m; ++n) {
            mode.voltage.push_back(v(n));
        }
        mode.current.push_back(1);
        for (Eigen::Index n = 1; n < m; ++n) {
            mode.current.push_back((i(n - 1) + i(n)) / 2 / base);
        }
        mode.current.push_back(top / base);
        modes.push_back(std::move(mode));
    }
    return modes;
}

NodeCapacitance coarser_capacitance(const NodeCapacitance& capacitance) {
    const Eigen::Index fine = capacitance.matrix.rows();
    const Eigen::Index coarse = (fine - 1) / 2 + 1;
    Eigen::MatrixXd p = Eigen::MatrixXd::Zero(fine, coarse);
    for (Eigen::Index n = 0; n < coarse; ++n) {
        p(2 * n, n) = 1;
        if (2 * n - 1 >= 0) {
            p(2 * n - 1, n) = 0.5;
        }
        if (2 * n + 1 < fine) {
            p(2 * n + 1, n) = 0.5;
        }
    }
    return NodeCapacitance{p.transpose() * capacitance.matrix * p, capacitance.terminal * p};
}

void add_section_capacitance(Eigen::MatrixXd& c, double farads) {
    for (Eigen::Index n = 1; n < c.rows(); ++n) {
        c(n - 1, n - 1) += farads;
        c(n, n) += farads;
        c(n - 1, n) -= farads;
        c(n, n - 1) -= farads;
    }
}

} // namespace orvalix
