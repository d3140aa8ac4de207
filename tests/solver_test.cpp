#include "base/coil_design.h"
#include "base/field_grid.h"
#include "field/grid_layout.h"
#include "reports/file_writer.h"
#include "solver/capacitance.h"
#include "solver/convergence.h"
#include "solver/pass_loop.h"
#include "solver/relaxation_reference.h"
#include "solver/relaxation_workspace.h"
#include "solver/thread_pacer.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <tuple>
#include <vector>

namespace orvalix {

namespace {

// A grid with random free potentials and a few fixed cells.
FieldGrid random_grid(int wall, int ceil, unsigned seed) {
    FieldGrid grid = make_grid(wall + 4, ceil + 4);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> potential(-1.0f, 2.0f);
    for (float& v : grid.a) {
        v = potential(random);
    }
    for (int x = 0; x <= wall; ++x) {
        for (int y = 0; y <= ceil; ++y) {
            if (random() % 7 == 0) {
                grid.kind(x, y) = kConductorNode;
            }
        }
    }
    return grid;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

} // namespace

TEST(ReferenceRelaxation, MarkedCellsRelaxExactlyLikeFreeCells) {
    FieldGrid free_grid = random_grid(20, 30, 1);
    FieldGrid marked = free_grid;
    for (std::size_t i = 0; i < marked.p.size(); i += 3) {
        if (marked.p[i] == kFreeNode) {
            marked.p[i] = kMeasuringMark;
        }
    }
    relax_reference(free_grid, 20, 30, 5);
    relax_reference(marked, 20, 30, 5);
    EXPECT_TRUE(same_bits(free_grid.a, marked.a));
}

TEST(ReferenceRelaxation, ConductorsFrameAndMarginKeepTheirBits) {
    FieldGrid grid = random_grid(25, 18, 2);
    grid.kind(0, 9) = kConductorNode; // on the axis
    const FieldGrid before = grid;
    relax_reference(grid, 25, 18, 50);
    relax_reference(grid, 25, 18, 50);
    for (int x = 0; x < grid.xsize; ++x) {
        for (int y = 0; y < grid.ysize; ++y) {
            const bool relaxed = x < 25 && y >= 1 && y < 18 && grid.kind(x, y) <= 0;
            if (!relaxed) {
                const std::size_t i = grid.index(x, y);
                EXPECT_EQ(std::memcmp(&grid.a[i], &before.a[i], sizeof(float)), 0) << x << "," << y;
            }
        }
    }
}

TEST(ReferenceRelaxation, TinyRoomsChangeOnlyWhatTheyRelax) {
    FieldGrid flat = random_grid(10, 1, 3);
    const FieldGrid flat_before = flat;
    relax_reference(flat, 10, 1, 3);
    EXPECT_TRUE(same_bits(flat.a, flat_before.a)) << "Ceil = 1 visits no row";

    FieldGrid narrow = random_grid(1, 10, 4);
    const FieldGrid narrow_before = narrow;
    relax_reference(narrow, 1, 10, 3);
    for (int x = 1; x < narrow.xsize; ++x) {
        for (int y = 0; y < narrow.ysize; ++y) {
            EXPECT_EQ(narrow.pot(x, y), narrow_before.pot(x, y))
                << "Wall = 1 relaxes the axis only";
        }
    }
}

TEST(ReferenceRelaxation, AGroundedRoomStaysAtZero) {
    FieldGrid grid = make_grid(14, 14);
    grid.kind(3, 3) = kConductorNode;
    relax_reference(grid, 10, 10, 20);
    for (const float v : grid.a) {
        EXPECT_EQ(v, 0.0f);
    }
}

TEST(ReferenceRelaxation, RoundsTheMeanBeforeTheRadialCorrection) {
    // One interior cell (1, 1) between the axis, the wall, the floor and the
    // ceiling of a 2 x 2 room.  Find neighbour values for which rounding the mean
    // to float first gives another result than one expression in double.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> potential(0.0f, 1.0f);
    for (int attempt = 0; attempt < 100000; ++attempt) {
        const float left = potential(random), right = potential(random);
        const float above = potential(random), below = potential(random);
        const double sum = ((static_cast<double>(left) + right) + above) + below;
        const float mean = static_cast<float>(0.25 * sum);
        const float two_steps =
            static_cast<float>(mean + (static_cast<double>(right) - left) / 8.0);
        const float one_expression =
            static_cast<float>(0.25 * sum + (static_cast<double>(right) - left) / 8.0);
        if (two_steps == one_expression) {
            continue;
        }
        FieldGrid grid = make_grid(6, 6);
        grid.pot(0, 1) = left;
        grid.pot(2, 1) = right;
        grid.pot(1, 2) = above;
        grid.pot(1, 0) = below;
        grid.kind(0, 1) = kConductorNode; // keep the axis value for the check
        relax_reference(grid, 2, 2, 1);
        EXPECT_EQ(grid.pot(1, 1), two_steps);
        return;
    }
    FAIL() << "no distinguishing values found";
}

TEST(ReferenceRelaxation, AxisRuleUsesThisSweepsNeighbours) {
    FieldGrid grid = make_grid(6, 7);
    grid.pot(1, 1) = 1.0f;
    grid.kind(1, 1) = kConductorNode;
    grid.pot(1, 2) = 2.0f;
    grid.kind(1, 2) = kConductorNode;
    relax_reference(grid, 2, 3, 1);
    // An axis cell takes (4 x its outward neighbour + the cells below and above) / 6.
    // Row 1: (4 x 1 + 0 + 0) / 6 = 2/3.  Row 2 sees row 1's new 2/3 below it:
    // (4 x 2 + 2/3 + 0) / 6 = 13/9 (with the old 0 it would be 4/3).
    EXPECT_EQ(grid.pot(0, 1), 2.0f / 3);
    EXPECT_EQ(grid.pot(0, 2), 13.0f / 9);
}

TEST(Capacitance, FollowsTheSignOfTheRadialDropAndNotTheTopVoltage) {
    CoilDesign d;
    GridLayout g;
    g.Ceil = 100;
    g.Wall = 100;
    g.PriH = 0;
    g.g0 = 30;
    g.AcF = 2;
    d.Mult = 1;
    d.TermV = 1;
    g.y_zero = measuring_circle_centre(g);
    EXPECT_EQ(g.y_zero, 30.5f);
    FieldGrid grid = make_grid(104, 104);
    EXPECT_EQ(measure_capacitance(d, g, grid), 0.0f) << "no field, no charge";

    // A potential falling off as 1/r from the circle's centre, like a point charge.
    const auto fill = [&](double scale) {
        for (int x = 0; x < grid.xsize; ++x) {
            for (int y = 0; y < grid.ysize; ++y) {
                grid.pot(x, y) = static_cast<float>(scale / std::hypot(x, y - 30.5));
            }
        }
    };
    fill(10.0);
    const float cap = measure_capacitance(d, g, grid);
    EXPECT_GT(cap, 0.0f);
    d.TermV = 2;
    fill(20.0);
    EXPECT_NEAR(measure_capacitance(d, g, grid), cap, 1e-6 * cap);
    fill(-10.0);
    d.TermV = 1;
    EXPECT_LT(measure_capacitance(d, g, grid), 0.0f) << "potential growing outward";
}

TEST(PassLoop, ChangeIsSignedAndInPercent) {
    EXPECT_NEAR(capacitance_change_percent(10e-12f, 1e-15f), 999900.0, 100.0);
    EXPECT_LT(capacitance_change_percent(0.999999e-11f, 1e-11f), 0.0f);
    EXPECT_NEAR(capacitance_change_percent(11e-12f, 10e-12f), 10.0, 1e-4);
}

TEST(PassLoop, ConvergenceComparesTheWidenedChangeWithTheDouble) {
    const float nearest = 0.0001f;
    ASSERT_LT(static_cast<double>(nearest), 0.0001);
    EXPECT_TRUE(has_converged(nearest));
    EXPECT_FALSE(has_converged(std::nextafter(nearest, 1.0f)));
    EXPECT_TRUE(has_converged(-1e-6f)) << "any decrease ends the loop";
    EXPECT_TRUE(has_converged(0.0f));
    EXPECT_FALSE(has_converged(953496.25f));
}

TEST(PassLoop, ResonantFrequency) {
    // 1 / (2 pi sqrt(L C)) with L = Lfac x SecInd.
    EXPECT_NEAR(resonant_frequency(1.0f, 0.05f, 20e-12f), 159154.9, 1.0);
    // 0.8 x 30 mH = 24 mH with 11.17626 pF: 307302.62 Hz, to the float's precision.
    EXPECT_NEAR(resonant_frequency(0.8f, 0.03f, 11.17626e-12f), 307302.62, 0.1);
    // The last pass of the golden run 09 (a terminated coil, 33.5 mH) shows
    // C=22.07431 and F=185077.72.  C is printed to 5 decimals of a picofarad, which
    // leaves F within 0.04 Hz.
    EXPECT_NEAR(resonant_frequency(1.0f, 0.0335f, 22.07431e-12f), 185077.72, 0.04);
    EXPECT_EQ(resonant_frequency(1.0f, 0.05f, 0.0f), 0.0f);
    EXPECT_EQ(resonant_frequency(1.0f, 0.05f, -3e-12f), 0.0f);
}

// Records what the pass loop hands over after each pass.
class RecordingObserver final : public PassObserver {
  public:
    struct Pass {
        PassResult result;
        float probe; // a relaxed potential next to the conductor
    };
    std::vector<Pass> passes;
    void pass_completed(const PassResult& pass, const FieldGrid& grid) override {
        passes.push_back({pass, grid.pot(4, 10)});
    }
};

// A room of 40 x 40 cells with a short conductor column near the axis and the
// measuring circle around it.
struct SmallRoom {
    CoilDesign d;
    GridLayout g;
    FieldGrid grid = make_grid(44, 44);
    SmallRoom() {
        g.Ceil = g.Wall = 40;
        g.g0 = 10;
        g.PriH = 0;
        g.y_zero = measuring_circle_centre(g);
        g.AcF = 1;
        g.Lfac = 1;
        d.Mult = 1;
        d.TermV = 1;
        d.SecInd = 0.03f;
        for (int y = 5; y <= 20; ++y) {
            grid.pot(3, y) = 1.0f;
            grid.kind(3, y) = kConductorNode;
        }
    }
    PassResult run(RecordingObserver& observer) {
        RelaxationWorkspace workspace;
        return run_passes(d, g, grid, workspace, 0, observer);
    }
};

TEST(PassLoop, EachPassIsHandedOverWithItsMeasurement) {
    SmallRoom room;
    RecordingObserver observer;
    const PassResult last = room.run(observer);
    ASSERT_GE(observer.passes.size(), 2u);
    const PassResult& first = observer.passes[0].result;
    EXPECT_EQ(first.count, kSweepsPerPass);
    EXPECT_GT(first.Cap, 0.0f);
    EXPECT_EQ(first.Erp, capacitance_change_percent(first.Cap, kFirstPassReference));
    EXPECT_EQ(first.Fo, resonant_frequency(1.0f, 0.03f, first.Cap));
    EXPECT_EQ(first.end, PassLoopEnd::Continuing);
    EXPECT_GT(observer.passes[0].probe, 0.0f) << "the observer sees the relaxed grid";
    const PassResult& second = observer.passes[1].result;
    EXPECT_EQ(second.Erp, capacitance_change_percent(second.Cap, first.Cap))
        << "each pass compares with the one before";
    const PassResult& handed = observer.passes.back().result;
    EXPECT_EQ(std::tie(last.count, last.Cap, last.Erp, last.Fo, last.end),
              std::tie(handed.count, handed.Cap, handed.Erp, handed.Fo, handed.end))
        << "the loop returns the last pass it handed over";
    EXPECT_TRUE(stopped_by_test(last.end));
}

TEST(PassLoop, TheComparisonWithThePlaceholderNeverEndsTheLoop) {
    // A first capacitance below the placeholder gives a negative first change, as
    // on a very large grid after its first thousand sweeps: here the painted
    // potentials of 1 V stand for a top voltage a million times higher, which
    // scales every capacitance down to below 1e-15 F.
    SmallRoom room;
    room.d.TermV = 1e6f;
    RecordingObserver observer;
    EXPECT_TRUE(stopped_by_test(room.run(observer).end));
    ASSERT_GE(observer.passes.size(), 2u) << "the first pass must not end the loop";
    EXPECT_LT(observer.passes[0].result.Erp, 0.0f) << "its change is reported as it is";
    EXPECT_EQ(observer.passes[0].result.end, PassLoopEnd::Continuing);
}

TEST(PassLoop, AFirstPassThatMeasuresNothingEndsTheLoopAsFalling) {
    SmallRoom room;
    for (float& v : room.grid.a) {
        v = 0.0f; // no field anywhere: the capacitance is 0
    }
    RecordingObserver observer;
    const PassResult last = room.run(observer);
    EXPECT_EQ(last.end, PassLoopEnd::Falling);
    ASSERT_EQ(observer.passes.size(), 1u);
    EXPECT_EQ(observer.passes[0].result.Cap, 0.0f);
    EXPECT_EQ(observer.passes[0].result.Fo, 0.0f);
    EXPECT_EQ(observer.passes[0].result.end, PassLoopEnd::Falling);
}

TEST(PassLoop, ANonFiniteCapacitanceStopsTheLoopBeforeItIsReported) {
    SmallRoom room;
    room.d.TermV = 0; // the charge divided by a top voltage of 0
    RecordingObserver observer;
    const PassResult last = room.run(observer);
    EXPECT_EQ(last.end, PassLoopEnd::NotFinite);
    EXPECT_EQ(last.count, 1000);
    EXPECT_FALSE(std::isfinite(last.Cap));
    EXPECT_TRUE(observer.passes.empty());
}

TEST(PassLoop, RunsUntilTheChangeFallsBelowTheThreshold) {
    SmallRoom room;
    RecordingObserver observer;
    const PassResult last = room.run(observer);
    ASSERT_GE(observer.passes.size(), 2u);
    for (std::size_t i = 0; i < observer.passes.size(); ++i) {
        const PassResult& pass = observer.passes[i].result;
        EXPECT_EQ(pass.count, static_cast<std::int32_t>(1000 * (i + 1)));
        const bool is_last = i + 1 == observer.passes.size();
        EXPECT_EQ(has_converged(pass.Erp), is_last) << "only the last pass meets the stop test";
        EXPECT_EQ(pass.end, !is_last          ? PassLoopEnd::Continuing
                            : pass.Erp < 0.0f ? PassLoopEnd::Falling
                                              : PassLoopEnd::Converged);
    }
    EXPECT_EQ(last.count, observer.passes.back().result.count);
}

// The threads of each batch from how the previous batch used its threads.
TEST(ThreadPacer, ShrinksWhenThreadsWaitAndGrowsBackWhenTheyRun) {
    struct Batch {
        double elapsed;
        double cpu;
        int next; // threads the pacer gives after this batch (at most 15)
    };
    struct Case {
        const char* what;
        std::vector<Batch> batches;
    };
    const std::vector<Case> cases{
        {"an idle machine keeps every thread (0.9 of them used)",
         {{0.05, 0.675, 15}, {0.05, 0.675, 15}}},
        {"all CPUs busy elsewhere: halved down to one, then kept",
         {{1.7, 0.7, 7}, {1.0, 0.9, 3}, {0.5, 0.3, 1}, {0.2, 0.1, 1}}},
        {"between the limits nothing changes", {{0.1, 0.6, 15}, {0.1, 0.8, 15}}},
        {"work elsewhere ends: doubled back up to the most",
         {{1.0, 1.0, 7}, {1.0, 0.5, 3}, {0.1, 0.25, 6}, {0.1, 0.5, 12}, {0.1, 1.0, 15}}},
        {"batches too short to judge change nothing", {{0.001, 0.0, 15}, {0.04, 0.01, 15}}},
        {"no CPU time from the system changes nothing", {{0.5, 0.0, 15}}},
    };
    for (const Case& c : cases) {
        ThreadPacer pacer;
        int threads = pacer.next(15);
        EXPECT_EQ(threads, 15) << c.what << ": the first batch";
        for (std::size_t i = 0; i < c.batches.size(); ++i) {
            pacer.record(threads, c.batches[i].elapsed, c.batches[i].cpu);
            threads = pacer.next(15);
            EXPECT_EQ(threads, c.batches[i].next) << c.what << ", after batch " << i + 1;
        }
    }
    // The most allowed caps what the pacer gives, and a lower most is kept to.
    ThreadPacer pacer;
    EXPECT_EQ(pacer.next(4), 4);
    pacer.record(4, 1.0, 4.0);
    EXPECT_EQ(pacer.next(4), 4);
    EXPECT_EQ(pacer.next(2), 2);
    EXPECT_EQ(pacer.next(0), 1);
}

} // namespace orvalix
