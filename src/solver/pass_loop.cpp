#include "solver/pass_loop.h"

#include "base/coil_design.h"
#include "base/field_grid.h"
#include "field/grid_layout.h"
#include "solver/capacitance.h"
#include "solver/convergence.h"
#include "solver/relaxation.h"

#include <cmath>

namespace orvalix {

PassResult run_passes(const CoilDesign& a, const GridLayout& d, FieldGrid& grid,
                      RelaxationWorkspace& workspace, int thread_budget, PassObserver& observer,
                      const std::atomic<bool>* stop) {
    PassResult pass;
    float Cap1 = kFirstPassReference;
    for (bool first_pass = true;; first_pass = false) {
        relax(grid, d.Wall, d.Ceil, kSweepsPerPass, workspace, thread_budget);
        pass.count += kSweepsPerPass;
        pass.Cap = measure_capacitance(a, d, grid);
        pass.Erp = capacitance_change_percent(pass.Cap, Cap1);
        pass.Fo = resonant_frequency(d.Lfac, a.SecInd, pass.Cap);
        if (!std::isfinite(pass.Cap) || !std::isfinite(pass.Erp) || !std::isfinite(pass.Fo)) {
            pass.end = PassLoopEnd::NotFinite;
            return pass;
        }
        Cap1 = pass.Cap;
        const bool compared_with_measurement = !first_pass || pass.Cap <= 0;
        if (compared_with_measurement && has_converged(pass.Erp)) {
            pass.end = pass.Erp < 0 ? PassLoopEnd::Falling : PassLoopEnd::Converged;
        }
        if (pass.end == PassLoopEnd::Continuing && stop != nullptr && stop->load()) {
            pass.end = PassLoopEnd::Stopped;
        }
        observer.pass_completed(pass, grid);
        if (pass.end != PassLoopEnd::Continuing) {
            return pass;
        }
    }
}

} // namespace orvalix
