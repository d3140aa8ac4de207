#include "bench_design.h"
#include "bench_options.h"

#include "field/electrode_painting.h"
#include "field/grid_layout.h"
#include "field/secondary_winding.h"
#include "platform/usable_cpus.h"
#include "solver/fast_relaxation.h"

#include <algorithm>
#include <map>

namespace orvalix {

Design make_design(int array_size) {
    Design out;
    CoilDesign& d = out.answers;
    d.Acc = static_cast<float>(array_size);
    d.MultD = 2;
    d.Mult = 0.393700787402;
    d.Bare = 0;
    d.Ceil = 250;
    d.Wall = 200;
    d.PriH = 20;
    d.PriD0 = 20;
    d.PriD = 50;
    d.PriH1 = 20;
    d.SecB = 25;
    d.SecD = 15;
    d.SecL = 60;
    d.SecT = 1000;
    d.Sawg = 26;
    d.SecInd = 0.03f;
    d.TermH = 95;
    d.TermR = 10;
    d.TermH2 = 95;
    d.TermV = 1;
    out.layout = lay_onto_grid(d);
    out.grid = allocate_grid(out.layout);
    paint_primary_and_strike_rail(out.layout, out.grid);
    paint_secondary(d, out.layout, out.grid);
    paint_terminals_and_marks(d, out.layout, out.grid);
    return out;
}

const Design& relaxed_design(int array_size) {
    static std::map<int, Design> designs;
    auto found = designs.find(array_size);
    if (found == designs.end()) {
        Design design = make_design(array_size);
        RelaxationWorkspace workspace;
        relax_fast(design.grid, design.layout.Wall, design.layout.Ceil, 200, {usable_cpus()},
                   workspace);
        found = designs.emplace(array_size, std::move(design)).first;
    }
    return found->second;
}

} // namespace orvalix
