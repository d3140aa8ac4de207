#include "base/coil_design.h"
#include "study/resonance_study.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvalix {

namespace {

// The bare coil of resonance_test: 0.2 m across, 0.6 m of 800 turns of AWG 24 from
// 0.3 m, in a room 2 m high with its wall 1 m from the axis.
double f1_at(float array_size, int sections) {
    CoilDesign d;
    d.Acc = array_size;
    d.MultD = 5;
    d.Mult = 1 / 0.0254;
    d.Bare = 1;
    d.Ceil = 2.0f;
    d.Wall = 1.0f;
    d.SecB = 0.3f;
    d.SecD = 0.2f;
    d.SecL = 0.6f;
    d.SecT = 800;
    d.Sawg = 24;
    d.SecInd = 0.0274f;
    d.TermV = 1;
    ResonanceOptions options;
    options.sections = sections;
    options.grid_check = false;
    options.modes = 1;
    const ResonanceOutcome outcome = calculate_resonance(d, options);
    EXPECT_TRUE(outcome.result);
    return outcome.result ? outcome.result->modes.front().frequency : 0;
}

// f1 settles as the cells shrink: from array size 300 to 600 by less than 0.3 %
// (the field's error falls about as the cell's size), and the change halves at
// least from 150-300 to 300-600 as the order demands, with room for the whole-cell
// rounding of the heights.
TEST(ResonanceConvergence, F1SettlesWithTheArraySize) {
    const double at150 = f1_at(150, 32);
    const double at300 = f1_at(300, 32);
    const double at600 = f1_at(600, 32);
    const double late = std::fabs(at600 / at300 - 1);
    EXPECT_LT(late, 0.003);
    EXPECT_LT(late, 0.8 * std::fabs(at300 / at150 - 1));
}

} // namespace

} // namespace orvalix
