#include "base/field_grid.h"
#include "platform/usable_cpus.h"
#include "solver/fast_relaxation.h"
#include "solver/kernel_guard.h"
#include "solver/relaxation.h"
#include "solver/relaxation_reference.h"
#include "solver/skewed_grid.h"
#include "solver/sweep_pipeline.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace orvalix {

namespace {

// A grid for a Wall x Ceil room with random potentials and node kinds in every
// cell, frame and margin included.  `fixed` and `marked` are the shares of
// conductor (1) and measuring-mark (-1) cells.  `wide` draws a quarter of the
// potentials as +-2^60 or +-2^62 and a quarter as subnormals, so that sums cancel
// exactly, small terms are lost and results round to subnormals.
FieldGrid random_grid(int wall, int ceil, unsigned seed, double fixed = 0.1, double marked = 0.05,
                      bool wide = false) {
    FieldGrid grid = make_grid(wall + 4, ceil + 4);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> potential(-1.0f, 2.0f);
    std::uniform_real_distribution<double> share(0.0, 1.0);
    std::uniform_int_distribution<int> pick(0, 7);
    const auto wide_potential = [&] {
        const int choice = pick(rng);
        switch (choice) {
        case 0:
        case 1:
        case 2:
        case 3:
            return std::ldexp(choice % 2 == 0 ? 1.0f : -1.0f, choice < 2 ? 60 : 62);
        case 4:
        case 5:
            return std::ldexp(potential(rng), -140);
        default:
            return potential(rng);
        }
    };
    for (std::size_t i = 0; i < grid.a.size(); ++i) {
        grid.a[i] = wide ? wide_potential() : potential(rng);
        const double u = share(rng);
        grid.p[i] = u < fixed ? kConductorNode : u < fixed + marked ? kMeasuringMark : kFreeNode;
    }
    return grid;
}

// Empty when the potentials are bit-identical, else where they first differ.
std::string first_difference(const FieldGrid& expected, const FieldGrid& actual) {
    if (expected.a.size() != actual.a.size()) {
        return "grids of different sizes";
    }
    if (std::memcmp(expected.a.data(), actual.a.data(), expected.a.size() * sizeof(float)) == 0) {
        return {};
    }
    for (std::int32_t x = 0; x < expected.xsize; ++x) {
        for (std::int32_t y = 0; y < expected.ysize; ++y) {
            std::uint32_t e = 0;
            std::uint32_t a = 0;
            std::memcpy(&e, &expected.a[expected.index(x, y)], sizeof e);
            std::memcpy(&a, &actual.a[actual.index(x, y)], sizeof a);
            if (e != a) {
                std::ostringstream out;
                out.precision(9);
                out << "first difference at x=" << x << " y=" << y << ": expected "
                    << expected.pot(x, y) << ", got " << actual.pot(x, y);
                return out.str();
            }
        }
    }
    return "differs";
}

struct Case {
    const char* name;
    int wall;
    int ceil;
    int sweeps;  // per batch
    int batches; // consecutive calls on the same grid
    int threads;
    double fixed = 0.1;
    bool wide = false;
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.name;
}

// relax_fast with a working copy made for this call alone.
void relax_fast_once(FieldGrid& grid, float Wall, float Ceil, int sweeps, int threads,
                     KernelIsa isa) {
    RelaxationWorkspace workspace;
    relax_fast(grid, Wall, Ceil, sweeps, {threads, isa}, workspace);
}

// Runs the case through the reference and the fast relaxation (batch after batch)
// and returns the first difference between the grids.
std::string compare_with_reference(const Case& c, KernelIsa isa, unsigned seed) {
    FieldGrid expected = random_grid(c.wall, c.ceil, seed, c.fixed, 0.05, c.wide);
    FieldGrid actual = expected;
    const float Wall = static_cast<float>(c.wall);
    const float Ceil = static_cast<float>(c.ceil);
    for (int batch = 0; batch < c.batches; ++batch) {
        relax_reference(expected, Wall, Ceil, c.sweeps);
        relax_fast_once(actual, Wall, Ceil, c.sweeps, c.threads, isa);
        const std::string difference = first_difference(expected, actual);
        if (!difference.empty()) {
            return "after batch " + std::to_string(batch + 1) + ": " + difference;
        }
    }
    return {};
}

const Case kCases[] = {
    // Random rooms, a few sweeps, on one, two and many threads.
    {"room_1_sweep_1_thread", 37, 53, 1, 1, 1},
    {"room_1_sweep_8_threads", 37, 53, 1, 3, 8},
    {"room_2_sweeps_2_threads", 37, 53, 2, 1, 2},
    {"room_7_sweeps_8_threads", 37, 53, 7, 1, 8},
    {"room_7_sweeps_3_batches_5_threads", 61, 98, 7, 3, 5},
    {"room_rows_multiple_of_4", 40, 63, 5, 2, 3},
    {"room_15_threads", 150, 131, 4, 2, 15},
    {"more_threads_than_row_groups", 23, 19, 6, 2, 64},
    {"no_conductors", 45, 70, 9, 2, 4, 0.0},
    {"mostly_conductors", 45, 70, 9, 2, 4, 0.7},
    {"cancelling_potentials", 33, 41, 5, 2, 3, 0.1, true},
    {"cancelling_potentials_1_thread", 47, 29, 3, 1, 1, 0.3, true},
    // Many sweeps on small rooms.
    {"1000_sweeps_1_thread", 19, 22, 1000, 1, 1},
    {"1000_sweeps_2_threads", 19, 22, 1000, 1, 2},
    {"1000_sweeps_many_threads", 17, 40, 1000, 1, 6},
    {"250_sweeps_4_batches_3_threads", 26, 31, 250, 4, 3},
    // Tiny rooms: no interior column or no interior row.
    {"wall_0", 0, 9, 7, 2, 2},
    {"wall_1", 1, 9, 7, 2, 2},
    {"wall_2", 2, 9, 7, 2, 2},
    {"ceil_0", 9, 0, 7, 2, 2},
    {"ceil_1", 9, 1, 7, 2, 2},
    {"ceil_2", 9, 2, 7, 2, 2},
    {"wall_2_ceil_2", 2, 2, 7, 2, 3},
    {"wall_0_ceil_0", 0, 0, 3, 1, 1},
    // Very flat and very tall rooms.
    {"flat", 700, 3, 9, 2, 4},
    {"flat_ceil_5", 400, 5, 20, 2, 15},
    {"tall", 3, 700, 9, 2, 4},
    {"tall_wall_6", 6, 400, 20, 2, 15},
};

// Every kernel is instantiated; those this machine does not run are skipped, so
// the list of tests shows which kernels were checked.
class FastRelaxation : public ::testing::TestWithParam<std::tuple<KernelIsa, Case>> {
  protected:
    void SetUp() override {
        const KernelIsa isa = std::get<0>(GetParam());
        if (!kernel_supported(isa)) {
            GTEST_SKIP() << "this machine does not run the " << kernel_name(isa) << " kernel";
        }
    }
};

TEST_P(FastRelaxation, MatchesReferenceBitForBit) {
    const auto& [isa, c] = GetParam();
    for (unsigned seed = 1; seed <= 2; ++seed) {
        EXPECT_EQ(compare_with_reference(c, isa, seed), "") << "seed " << seed;
    }
}

std::string case_name(const ::testing::TestParamInfo<FastRelaxation::ParamType>& info) {
    return std::string(kernel_name(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Cases, FastRelaxation,
                         ::testing::Combine(::testing::ValuesIn(all_kernels()),
                                            ::testing::ValuesIn(kCases)),
                         case_name);

// Each band height the kernels are built for, alone (one thread) and next to
// another band of its height (two threads), so that every kernel instance runs.
// The portable kernels run the lane logic of the native ones of their width on
// every machine.
TEST(FastRelaxationBands, EveryBandHeightOnEveryKernel) {
    for (KernelIsa isa : supported_kernels()) {
        const int lanes = kernel_vector_lanes(isa);
        for (int vectors = 1; vectors <= max_band_vectors(lanes); ++vectors) {
            for (int threads : {1, 2}) {
                // lanes * vectors rows per slab: rows 0 .. Ceil.
                const Case c{"band",          37, lanes * vectors * threads - 1, 6, 2, threads, 0.1,
                             vectors % 2 == 0};
                EXPECT_EQ(compare_with_reference(c, isa, 3), "")
                    << kernel_name(isa) << ", bands of " << vectors << " vectors, " << threads
                    << " threads";
            }
        }
    }
}

// The frame and the margin are read but never written, whatever is painted on them;
// conductors on the frame carry their own potentials into the room.
TEST(FastRelaxationFrame, ConductorsOnFrameAndMarginKeepTheirValues) {
    const int wall = 29;
    const int ceil = 35;
    FieldGrid grid = random_grid(wall, ceil, 7, 0.05, 0.05);
    for (std::int32_t x = 0; x < grid.xsize; ++x) {
        for (std::int32_t y = 0; y < grid.ysize; ++y) {
            const bool frame = y == 0 || y == ceil || x == wall;
            const bool margin = y > ceil || x > wall;
            if (frame || margin) {
                grid.kind(x, y) = (x + y) % 3 == 0 ? kConductorNode : kFreeNode;
                grid.pot(x, y) = 1.0f + 0.01f * static_cast<float>(x + y);
            }
        }
    }
    const FieldGrid before = grid;
    FieldGrid expected = grid;
    relax_reference(expected, wall, ceil, 40);
    for (KernelIsa isa : supported_kernels()) {
        SCOPED_TRACE(kernel_name(isa));
        FieldGrid actual = grid;
        relax_fast_once(actual, wall, ceil, 40, 4, isa);
        EXPECT_EQ(first_difference(expected, actual), "");
        for (std::int32_t x = 0; x < grid.xsize; ++x) {
            for (std::int32_t y = 0; y < grid.ysize; ++y) {
                if (y == 0 || y >= ceil || x >= wall) {
                    ASSERT_EQ(actual.pot(x, y), before.pot(x, y)) << "x=" << x << " y=" << y;
                }
            }
        }
    }
}

// Neighbourhoods where the result shows how it was computed: the four-term sum
// and the axis sum give other bits in any other grouping, and the divisions by 8x
// and by 6 give other bits when done as a multiplication by the reciprocal.  All
// other cells are conductors, so each free cell sees exactly these neighbours.
TEST(FastRelaxationFixture, OperandOrderAndDivisionsShowInTheBits) {
    struct Neighbourhood {
        int x, y;
        float left, right, above, below;
    };
    const Neighbourhood interior[] = {
        {161, 3, -0x1.420002p-43f, 0x1.42p-14f, 2.0f, 0x1.fffaf8p+0f}, // divide by 8x
        {43, 6, 0x1.2b28fep+14f, 0x1.2b2906p+14f, 0x1.8a245ep+55f, -0x1.8a245ep+55f}, // grouping
    };
    struct AxisNeighbourhood {
        int y;
        float out, below, above;
    };
    const AxisNeighbourhood axis[] = {
        {3, 1.5f, 0x1.8p-22f, 0x1p-50f},                          // divide by 6
        {8, 0x1.fd95e4p+56f, -0x1.fd95e4p+58f, -0x1.64f62cp+22f}, // grouping
    };
    const int wall = 170;
    const int ceil = 12;
    FieldGrid grid = make_grid(wall + 4, ceil + 4);
    std::fill(grid.p.begin(), grid.p.end(), kConductorNode);
    for (const Neighbourhood& n : interior) {
        grid.kind(n.x, n.y) = kFreeNode;
        grid.pot(n.x - 1, n.y) = n.left;
        grid.pot(n.x + 1, n.y) = n.right;
        grid.pot(n.x, n.y + 1) = n.above;
        grid.pot(n.x, n.y - 1) = n.below;
    }
    for (const AxisNeighbourhood& n : axis) {
        grid.kind(0, n.y) = kMeasuringMark;
        grid.pot(1, n.y) = n.out;
        grid.pot(0, n.y - 1) = n.below;
        grid.pot(0, n.y + 1) = n.above;
    }
    FieldGrid expected = grid;
    relax_reference(expected, wall, ceil, 1);

    // The fixture still tells a divide from a multiplication by the reciprocal.
    const Neighbourhood& d = interior[0];
    const double dl = d.left;
    const double dr = d.right;
    const float mean = static_cast<float>(0.25 * (((dl + dr) + d.above) + d.below));
    ASSERT_NE(expected.pot(d.x, d.y), static_cast<float>(mean + (dr - dl) * (1.0 / (8.0 * d.x))));
    const AxisNeighbourhood& e = axis[0];
    ASSERT_NE(expected.pot(0, e.y),
              static_cast<float>(((4.0 * e.out + e.below) + e.above) * (1.0 / 6.0)));

    for (KernelIsa isa : supported_kernels()) {
        for (int threads : {1, 3}) {
            FieldGrid actual = grid;
            relax_fast_once(actual, wall, ceil, 1, threads, isa);
            EXPECT_EQ(first_difference(expected, actual), "")
                << kernel_name(isa) << ", " << threads << " threads";
        }
    }
}

// Threads take over each other's bands when one falls behind, so which thread runs
// which band sweep changes from run to run; the bits must not.
TEST(FastRelaxationThreads, RepeatedRunsGiveTheSameBits) {
    const FieldGrid start = random_grid(90, 140, 21);
    FieldGrid expected = start;
    relax_reference(expected, 90, 140, 25);
    for (KernelIsa isa : supported_kernels()) {
        for (int threads : {3, 8, 15}) {
            for (int run = 0; run < 20; ++run) {
                FieldGrid actual = start;
                relax_fast_once(actual, 90, 140, 25, threads, isa);
                ASSERT_EQ(first_difference(expected, actual), "")
                    << kernel_name(isa) << ", " << threads << " threads, run " << run + 1;
            }
        }
    }
}

// Pieces of a step or a few make neighbouring bands run in lockstep, each waiting
// for exactly what it needs of its neighbours: any slack in those conditions then
// reads a value a step too early.  More threads than cores make threads lose their
// core mid-band, so that others take over their bands.
TEST(FastRelaxationThreads, PiecesOfAFewStepsKeepTheOrderOfTheSweep) {
    const int wall = 61;
    const int ceil = 90;
    const FieldGrid start = random_grid(wall, ceil, 5);
    FieldGrid expected = start;
    relax_reference(expected, wall, ceil, 9);
    const int oversubscribed = 2 * usable_cpus();
    for (KernelIsa isa : supported_kernels()) {
        for (int piece : {1, 2, 5}) {
            for (int threads : {2, 7, oversubscribed}) {
                FieldGrid actual = start;
                SkewedGrid work(wall, ceil, threads, kernel_vector_lanes(isa));
                run_pipelined_sweeps(work, actual, 9, isa, piece);
                EXPECT_EQ(first_difference(expected, actual), "")
                    << kernel_name(isa) << ", pieces of " << piece << " steps, " << threads
                    << " threads";
            }
        }
    }
}

// Two threads publish positions in turn, each sleeping until the other has
// answered: every sleep can end only through one publish, so a lost wake-up shows
// as a thread asleep for good.  (A later publish would hide it in the pipeline.)
TEST(Progress, EveryPublishWakesTheThreadThatSleepsOnIt) {
    constexpr std::int64_t kRounds = 20000;
    Progress asked;
    Progress answered;
    std::atomic<int> finished{0};
    std::thread answering([&] {
        for (std::int64_t i = 1; i <= kRounds; ++i) {
            asked.sleep_until(i);
            answered.publish(i);
        }
        finished.fetch_add(1);
    });
    std::thread asking([&] {
        for (std::int64_t i = 1; i <= kRounds; ++i) {
            asked.publish(i);
            answered.sleep_until(i);
        }
        finished.fetch_add(1);
    });
    const auto deadline = std::chrono::steady_clock::now() + test_support::kPatience;
    while (finished.load() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const bool in_time = finished.load() == 2;
    const std::int64_t reached = answered.position();
    // Positions past the end release a thread that missed its wake-up.
    while (finished.load() < 2) {
        asked.publish(kRounds + 1);
        answered.publish(kRounds + 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    answering.join();
    asking.join();
    EXPECT_TRUE(in_time) << "a wake-up was lost at position " << reached << " of " << kRounds;
}

// Where the system starts fewer threads than there are slabs, the threads that did
// start share the slabs out, in runs of unequal length, and the calling thread
// alone sweeps them all; the bits must not change.  The second batch on the same
// working copy starts every thread.
TEST(FastRelaxationThreads, FewerStartedThreadsThanSlabsGiveTheSameBits) {
    const int wall = 61;
    const int ceil = 150;
    const int sweeps = 12;
    const FieldGrid start = random_grid(wall, ceil, 17);
    FieldGrid once = start;
    relax_reference(once, wall, ceil, sweeps);
    FieldGrid twice = once;
    relax_reference(twice, wall, ceil, sweeps);
    for (KernelIsa isa : supported_kernels()) {
        SCOPED_TRACE(kernel_name(isa));
        for (int slabs : {3, 8}) {
            for (int refused_from : {1, 2, 3, 6, slabs - 1}) {
                for (int piece : {3, kPieceSteps}) {
                    SkewedGrid work(wall, ceil, slabs, kernel_vector_lanes(isa));
                    ASSERT_EQ(work.slabs(), slabs);
                    const auto starts = std::make_shared<std::atomic<int>>(0);
                    FieldGrid actual = start;
                    run_pipelined_sweeps(work, actual, sweeps, isa, piece,
                                         test_support::starter_refusing_from(refused_from, starts));
                    EXPECT_EQ(first_difference(once, actual), "")
                        << slabs << " slabs, start " << refused_from << " refused, pieces of "
                        << piece << " steps";
                    EXPECT_EQ(*starts, std::min(refused_from, slabs - 1)) << "starts tried";
                    run_pipelined_sweeps(work, actual, sweeps, isa, piece);
                    EXPECT_EQ(first_difference(twice, actual), "")
                        << slabs << " slabs, then every thread";
                }
            }
        }
    }
}

// The pacer's batches: a working copy cut for more slabs than the threads that run
// it, and that copy kept when the thread count changes from batch to batch.
TEST(FastRelaxationThreads, FewerThreadsThanTheCopysSlabsGiveTheSameBits) {
    const int wall = 61;
    const int ceil = 150;
    const int sweeps = 9;
    const FieldGrid start = random_grid(wall, ceil, 23);
    FieldGrid expected = start;
    for (KernelIsa isa : supported_kernels()) {
        SCOPED_TRACE(kernel_name(isa));
        expected = start;
        FieldGrid actual = start;
        RelaxationWorkspace workspace;
        const SkewedGrid* copy = nullptr;
        for (int threads : {8, 3, 1, 2, 8}) {
            relax_reference(expected, wall, ceil, sweeps);
            relax_fast(actual, wall, ceil, sweeps, {threads, isa, 8}, workspace);
            EXPECT_EQ(first_difference(expected, actual), "") << threads << " threads of 8 slabs";
            const SkewedGrid* now =
                &workspace.working_copy(wall, ceil, 8, kernel_vector_lanes(isa));
            if (copy != nullptr) {
                EXPECT_EQ(now, copy)
                    << "the working copy was made anew for " << threads << " threads";
            }
            copy = now;
        }
    }
}

// The native kernels run their own tests only where the machine runs them; the
// portable kernels of the same widths run the same lane logic everywhere.
TEST(FastRelaxationNative, Avx512KernelMatchesItsPortableTwin) {
    if (!kernel_supported(KernelIsa::avx512)) {
        GTEST_SKIP() << "this machine or its operating system does not run AVX-512 (AVX512F, "
                        "AVX512VL, zmm and mask state in XCR0); portable8 checks its lanes";
    }
    const FieldGrid start = random_grid(130, 203, 29, 0.1, 0.05, true);
    for (int threads : {1, 4}) {
        FieldGrid wide = start;
        FieldGrid emulated = start;
        relax_fast_once(wide, 130, 203, 13, threads, KernelIsa::avx512);
        relax_fast_once(emulated, 130, 203, 13, threads, KernelIsa::portable8);
        EXPECT_EQ(first_difference(emulated, wide), "") << threads << " threads";
    }
}

// Wrong kernels of the kinds a fault would make, each built on a right one.
void portable8_steps(const SkewedBand& band, const BandNeighbours& nb, const double* divisors,
                     int first, int last) {
    sweep_band_steps(KernelIsa::portable8, band, nb, divisors, first, last);
}
// Drops the last step of every run of steps.
void skips_last_step(const SkewedBand& band, const BandNeighbours& nb, const double* divisors,
                     int first, int last) {
    portable8_steps(band, nb, divisors, first, last - 1);
}
// Gets the lowest bit of one cell wrong: the bottom lane at the first step of a run.
void one_bit_off(const SkewedBand& band, const BandNeighbours& nb, const double* divisors,
                 int first, int last) {
    portable8_steps(band, nb, divisors, first, last);
    float& cell = band.values[static_cast<std::ptrdiff_t>(first) * band.lanes];
    std::uint32_t bits = 0;
    std::memcpy(&bits, &cell, sizeof bits);
    bits ^= 1U;
    std::memcpy(&cell, &bits, sizeof bits);
}
// Right except in bands of the greatest height.
void wrong_in_tallest_band(const SkewedBand& band, const BandNeighbours& nb, const double* divisors,
                           int first, int last) {
    if (band.vectors == kMaxWideBandVectors) {
        one_bit_off(band, nb, divisors, first, last);
    } else {
        portable8_steps(band, nb, divisors, first, last);
    }
}

KernelCandidate wide_candidate(KernelIsa isa, BandSteps steps) {
    BandStepsTable table{};
    for (int v = 1; v <= kMaxWideBandVectors; ++v) {
        table.steps[v - 1] = steps;
    }
    return {isa, table, 8};
}

// The guard passes every kernel this machine runs and catches each wrong one: the
// choice passes over it to the next candidate and says so.
TEST(KernelGuard, CatchesAWrongKernelAndPassesItOver) {
    for (KernelIsa isa : supported_kernels()) {
        EXPECT_TRUE(kernel_matches_plain_sweep(kernel_table(isa), kernel_vector_lanes(isa)))
            << kernel_name(isa);
    }
    struct Wrong {
        const char* name;
        BandSteps steps;
    };
    const Wrong wrongs[] = {{"skips the last step", &skips_last_step},
                            {"one bit off", &one_bit_off},
                            {"wrong in the tallest band", &wrong_in_tallest_band}};
    for (const Wrong& wrong : wrongs) {
        SCOPED_TRACE(wrong.name);
        EXPECT_FALSE(
            kernel_matches_plain_sweep(wide_candidate(KernelIsa::avx512, wrong.steps).kernel, 8));
        const GuardedChoice choice =
            first_matching_kernel({wide_candidate(KernelIsa::avx512, wrong.steps),
                                   wide_candidate(KernelIsa::portable8, &portable8_steps),
                                   {KernelIsa::portable, kernel_table(KernelIsa::portable), 4}});
        EXPECT_EQ(choice.isa, KernelIsa::portable8);
        EXPECT_EQ(choice.rejected, std::vector<KernelIsa>{KernelIsa::avx512});
    }
    // Two wrong ones in a row fall through to the last candidate, taken unchecked.
    const GuardedChoice floor =
        first_matching_kernel({wide_candidate(KernelIsa::avx512, &one_bit_off),
                               wide_candidate(KernelIsa::portable8, &skips_last_step),
                               {KernelIsa::portable, kernel_table(KernelIsa::portable), 4}});
    EXPECT_EQ(floor.isa, KernelIsa::portable);
    EXPECT_EQ(floor.rejected, (std::vector<KernelIsa>{KernelIsa::avx512, KernelIsa::portable8}));
    // The machine's own kernels all passed.
    EXPECT_EQ(rejected_kernels(), std::vector<KernelIsa>{});
    for (KernelIsa isa : supported_kernels()) {
        EXPECT_EQ(guarded_kernel(isa), isa) << kernel_name(isa);
    }
}

// What the calculation calls: relax() on its own kernel, with thread budgets of
// every CPU, one thread and three, batch after batch on one workspace (remade when
// the thread count changes).
TEST(FastRelaxationEntry, RelaxMatchesReference) {
    FieldGrid expected = random_grid(120, 90, 11);
    FieldGrid actual = expected;
    RelaxationWorkspace workspace;
    for (int budget : {0, 1, 3, 0}) {
        relax_reference(expected, 120, 90, 30);
        relax(actual, 120, 90, 30, workspace, budget);
        ASSERT_EQ(first_difference(expected, actual), "") << "thread budget " << budget;
    }
}

// The budget caps the threads; 0 and budgets above the CPUs this process may use
// give every CPU; small rooms and short batches take fewer.
TEST(FastRelaxationEntry, ThreadsFollowTheBudget) {
    const int cpus = usable_cpus();
    struct ThreadCase {
        float wall;
        float ceil;
        int sweeps;
        int budget;
        int threads;
    };
    // A 1000 x 1000 room pays for up to 62 threads (rows / 16).
    const int most = std::min(cpus, 62);
    for (const ThreadCase& c :
         {ThreadCase{1000, 1000, 1000, 0, most}, ThreadCase{1000, 1000, 1000, 1, 1},
          ThreadCase{1000, 1000, 1000, 2, std::min(2, most)},
          ThreadCase{1000, 1000, 1000, cpus + 5, most}, ThreadCase{1000, 1000, 1, 0, 1},
          ThreadCase{20, 20, 1000, 0, 1}}) {
        EXPECT_EQ(relaxation_threads(c.wall, c.ceil, c.sweeps, c.budget), c.threads)
            << c.wall << " x " << c.ceil << ", " << c.sweeps << " sweeps, budget " << c.budget;
    }
}

// A kernel is picked by name only where this machine runs it.
TEST(FastRelaxationKernelChoice, NameGivesAKernelTheMachineRuns) {
    EXPECT_EQ(choose_kernel("portable"), KernelIsa::portable);
    EXPECT_EQ(choose_kernel("portable8"), KernelIsa::portable8);
    for (KernelIsa native : {KernelIsa::avx2, KernelIsa::avx512}) {
        const KernelIsa expected = kernel_supported(native) ? native : best_kernel_isa();
        EXPECT_EQ(choose_kernel(kernel_name(native)), expected) << kernel_name(native);
    }
    for (const char* unknown : {"", "AVX2", "avx512f", "portable "}) {
        EXPECT_EQ(choose_kernel(unknown), best_kernel_isa()) << '"' << unknown << '"';
    }
    for (KernelIsa isa : all_kernels()) {
        EXPECT_EQ(kernel_named(kernel_name(isa)), isa);
    }
    EXPECT_TRUE(kernel_supported(relaxation_kernel()));
}

} // namespace

} // namespace orvalix
