#include "solver/pass_loop.h"

#include "dialogue/coil_design.h"
#include "field/field_grid.h"
#include "reports/grid_dumps.h"
#include "reports/run_log.h"
#include "solver/capacitance.h"
#include "solver/relaxation.h"

#include <cmath>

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
    return !(0.0001 <= static_cast<double>(Erp));
}

void run_passes(CoilDesign& d, FieldGrid& grid, std::ostream& console, ReportFiles& files) {
    for (;;) {
        relax(grid, d.Wall, d.Ceil, d.CountInc);
        d.count += d.CountInc;
        d.Cap = measure_capacitance(d, grid);
        d.Erp = capacitance_change_percent(d.Cap, d.Cap1);
        d.Fo = resonant_frequency(d.Lfac, d.SecInd, d.Cap);
        append_pass_line(console, files, d.count, d.Cap, d.Erp, d.Fo);
        d.Cap1 = d.Cap;
        write_grid_dumps(grid, d.Wall, d.Ceil, d.AcF, d.Mult, files);
        if (has_converged(d.Erp)) {
            return;
        }
    }
}
