// Nanoseconds per cell update of the relaxation on a realistic terminated design:
// the plain sequential sweep (relax_reference) against the fast relaxation with
// each kernel on one thread and on every CPU the process may use, at array sizes
// 200 to 3000.
//
//   orvalix_bench --benchmark_filter=BM_Fast --benchmark_counters_tabular=true
//
// ns_per_update counts (Wall-1)*(Ceil-1) interior plus Ceil-1 axis updates per sweep.

#include "base/coil_design.h"
#include "base/field_grid.h"
#include "bench_design.h"
#include "bench_options.h"
#include "solver/avx512_band_kernel.h"
#include "solver/band_kernel.h"
#include "solver/fast_relaxation.h"
#include "solver/kernel_guard.h"
#include "solver/pass_loop.h"
#include "solver/relaxation.h"
#include "solver/relaxation_reference.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace orvalix {

#if defined(ORVALIX_BENCH_UNSCHEDULED_AVX512)
// The same kernel built without the scheduling flags (bench/CMakeLists.txt).
extern const BandStepsTable kAvx512BandStepsUnscheduled;
#endif

namespace {

double updates_per_sweep(const GridLayout& d) {
    return (static_cast<double>(d.Wall) - 1) * (static_cast<double>(d.Ceil) - 1) +
           (static_cast<double>(d.Ceil) - 1);
}

// Times the iterations itself: the counter is a plain number of nanoseconds.
template <class Batch>
void run(benchmark::State& state, double updates_per_iteration, int sweeps, int threads,
         Batch batch) {
    std::chrono::steady_clock::duration elapsed{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        batch();
        elapsed += std::chrono::steady_clock::now() - start;
    }
    const double updates = updates_per_iteration * static_cast<double>(state.iterations());
    state.counters["ns_per_update"] =
        std::chrono::duration<double, std::nano>(elapsed).count() / updates;
    state.counters["threads"] = threads;
    state.counters["sweeps"] = sweeps;
}

// Sweeps per iteration: about `updates` cell updates, at most `most`.
int sweeps_for(const GridLayout& d, double updates, int most) {
    return std::clamp(static_cast<int>(updates / updates_per_sweep(d)), 1, most);
}

// Batches are cut short in the smoke run.
int most_sweeps(const BenchOptions& options, int sweeps) {
    return options.smoke ? std::min(sweeps, 5) : sweeps;
}

void reference(benchmark::State& state, const BenchOptions& options) {
    const Design& base = relaxed_design(static_cast<int>(state.range(0)));
    FieldGrid grid = base.grid;
    const int sweeps = sweeps_for(base.layout, 4e6, most_sweeps(options, 1000));
    run(state, updates_per_sweep(base.layout) * sweeps, sweeps, 1, [&] {
        relax_reference(grid, base.layout.Wall, base.layout.Ceil, sweeps);
        benchmark::DoNotOptimize(grid.a.data());
    });
}

// Says so in the benchmark's label when the run-time guard passed the kernel over.
void label_guarded(benchmark::State& state, KernelIsa isa) {
    const KernelIsa ran = orvalix::guarded_kernel(isa);
    if (ran != isa) {
        state.SetLabel(std::string("guard rejected ") + kernel_name(isa) + ", ran " +
                       kernel_name(ran));
    }
}

void fast(benchmark::State& state, const BenchOptions& options, KernelIsa isa) {
    label_guarded(state, isa);
    const Design& base = relaxed_design(static_cast<int>(state.range(0)));
    FieldGrid grid = base.grid;
    const int threads = static_cast<int>(state.range(1));
    const int sweeps = sweeps_for(base.layout, threads > 1 ? 1e9 : 2e8, most_sweeps(options, 1000));
    RelaxationWorkspace workspace;
    run(state, updates_per_sweep(base.layout) * sweeps, sweeps, threads, [&] {
        relax_fast(grid, base.layout.Wall, base.layout.Ceil, sweeps, {threads, isa}, workspace);
        benchmark::DoNotOptimize(grid.a.data());
    });
}

// What the program runs: relax() with its own thread count and 1000 sweeps a pass
// (relax_fast with the program's thread count and this kernel).
void program(benchmark::State& state, const BenchOptions& options, KernelIsa isa) {
    label_guarded(state, isa);
    const Design& base = relaxed_design(static_cast<int>(state.range(0)));
    const GridLayout& d = base.layout;
    FieldGrid grid = base.grid;
    const int sweeps = most_sweeps(options, kSweepsPerPass);
    const int threads = relaxation_threads(d.Wall, d.Ceil, sweeps, 0);
    RelaxationWorkspace workspace;
    run(state, updates_per_sweep(d) * sweeps, sweeps, threads, [&] {
        relax_fast(grid, d.Wall, d.Ceil, sweeps, {threads, isa}, workspace);
        benchmark::DoNotOptimize(grid.a.data());
    });
}

// A band of `vectors` vectors of `vector_lanes` lanes, 880 cells wide (as at array
// size 1000), with nothing around it: small enough to stay in a core's cache.
class PrivateBand {
  public:
    static constexpr int kWall = 880;

    PrivateBand(int vector_lanes, int vectors)
        : lanes_(vector_lanes * vectors), vectors_(vectors),
          divisors_(static_cast<std::size_t>(divisor_table_size(kWall))),
          values_(static_cast<std::size_t>((kWall + lanes_ + 1) * lanes_)),
          keep_(static_cast<std::size_t>(kWall + lanes_), 0),
          axis_free_(static_cast<std::size_t>(lanes_), 1),
          edges_(static_cast<std::size_t>(2 * (kWall + 2 * kEdgeRowPadding + 1))) {
        fill_divisor_table(divisors_.data(), kWall);
        for (std::size_t i = 0; i < values_.size(); ++i) {
            values_[i] = static_cast<float>(i % 97) * 0.01f;
        }
        // As in the working copy, a step keeps the lanes whose cell lies outside
        // 1 .. Wall-1 (lane j holds x = step - j).
        for (int step = 0; step < kWall + lanes_; ++step) {
            for (int j = 0; j < lanes_; ++j) {
                if (step - j < 1 || step - j > kWall - 1) {
                    keep_[static_cast<std::size_t>(step)] |= std::uint64_t{1} << j;
                }
            }
        }
    }

    // One sweep of the interior with `table`'s kernel for this height, then the axis.
    void sweep(const BandStepsTable& table) {
        float* bottom = edges_.data() + kEdgeRowPadding;
        float* top = bottom + kWall + 2 * kEdgeRowPadding + 1;
        const SkewedBand band{values_.data(),
                              keep_.data(),
                              axis_free_.data(),
                              bottom,
                              top,
                              bottom + kWall + kEdgeRowPadding,
                              top + kWall + kEdgeRowPadding,
                              lanes_,
                              vectors_};
        const BandNeighbours neighbours{&outside_, 0, &outside_, 0, &outside_, &outside_};
        table.steps[vectors_ - 1](band, neighbours, divisors_.data() + divisor_table_origin(kWall),
                                  1, last_band_step(kWall, lanes_));
        relax_band_axis(band, neighbours);
        benchmark::DoNotOptimize(values_.data());
    }

    const std::vector<float>& values() const { return values_; }

    // Cell updates a sweep of a band of `lanes` rows makes: the interior and the axis.
    static double updates_per_sweep(int lanes) {
        return static_cast<double>((kWall - 1) * lanes + lanes);
    }

  private:
    int lanes_;
    int vectors_;
    std::vector<double> divisors_;
    std::vector<float> values_;
    std::vector<std::uint64_t> keep_;
    std::vector<std::uint8_t> axis_free_;
    std::vector<float> edges_;
    float outside_ = 0.0f;
};

// The ceiling the machine sets on scaling: every thread sweeps a band of its own
// (24 rows with 4-lane kernels, 48 with 8-lane ones) with nothing shared and no
// waiting.  ns_per_update is the elapsed time over all threads' updates together.
void independent_bands(benchmark::State& state, const BenchOptions& options, KernelIsa isa) {
    const int threads = static_cast<int>(state.range(0));
    constexpr int kVectors = 6;
    const int sweeps = most_sweeps(options, 2000);
    const auto sweep_private_band = [&] {
        PrivateBand band(kernel_vector_lanes(isa), kVectors);
        for (int k = 0; k < sweeps; ++k) {
            band.sweep(kernel_table(isa));
        }
    };
    const double updates = static_cast<double>(threads) * sweeps *
                           PrivateBand::updates_per_sweep(kernel_vector_lanes(isa) * kVectors);
    run(state, updates, sweeps, threads, [&] {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back(sweep_private_band);
        }
        for (std::thread& worker : workers) {
            worker.join();
        }
    });
}

#if defined(ORVALIX_BENCH_UNSCHEDULED_AVX512)
// The AVX-512 kernel as the library builds it, scheduled before register allocation,
// against the same source built without that (bench/CMakeLists.txt), on one thread
// and a band of 8 vectors in cache.  Compare them in one process, interleaved
// (--benchmark_enable_random_interleaving=true --benchmark_repetitions=20): on a
// shared virtual machine a core's speed drifts too much between two runs.
void avx512_schedule(benchmark::State& state, const BenchOptions& options,
                     const BandStepsTable& table) {
    PrivateBand built(8, kMaxWideBandVectors);
    PrivateBand unscheduled(8, kMaxWideBandVectors);
    for (int k = 0; k < 3; ++k) {
        built.sweep(kAvx512BandSteps);
        unscheduled.sweep(kAvx512BandStepsUnscheduled);
    }
    if (std::memcmp(built.values().data(), unscheduled.values().data(),
                    built.values().size() * sizeof(float)) != 0) {
        state.SkipWithError("the two builds of the AVX-512 kernel leave different bits");
        return;
    }
    const int sweeps = most_sweeps(options, 500);
    PrivateBand band(8, kMaxWideBandVectors);
    run(state, PrivateBand::updates_per_sweep(8 * kMaxWideBandVectors) * sweeps, sweeps, 1, [&] {
        for (int k = 0; k < sweeps; ++k) {
            band.sweep(table);
        }
    });
}
#endif

std::vector<int> array_sizes(const BenchOptions& options) {
    if (options.smoke) {
        return {200};
    }
    return {200, 500, 1000, 2000, 3000};
}

// One thread and all threads, and for the scaling 2, 4, 8, ... below all.
std::vector<int> one_and_all_threads() {
    return all_threads() > 1 ? std::vector<int>{1, all_threads()} : std::vector<int>{1};
}
std::vector<int> scaling_threads() {
    std::vector<int> counts;
    for (int threads = 2; threads < all_threads(); threads *= 2) {
        counts.push_back(threads);
    }
    return counts;
}

benchmark::internal::Benchmark* timed(benchmark::internal::Benchmark* b,
                                      const BenchOptions& options) {
    b->Unit(benchmark::kMillisecond)->UseRealTime();
    if (options.smoke) {
        b->Iterations(1);
    }
    return b;
}

} // namespace

void register_relaxation_benchmarks(const BenchOptions& options) {
    const std::vector<int> sizes = array_sizes(options);
    auto* plain = benchmark::RegisterBenchmark(
        "BM_Reference", [options](benchmark::State& state) { reference(state, options); });
    plain->ArgName("size");
    for (int n : sizes) {
        plain->Arg(n);
    }
    timed(plain, options);

    for (KernelIsa isa : options.kernels) {
        const std::string kernel = kernel_name(isa);
        auto* b = benchmark::RegisterBenchmark(
            ("BM_Fast/" + kernel).c_str(),
            [options, isa](benchmark::State& state) { fast(state, options, isa); });
        b->ArgNames({"size", "threads"});
        for (int n : sizes) {
            for (int threads : one_and_all_threads()) {
                b->Args({n, threads});
            }
        }
        timed(b, options);

        // The scaling from 1 to all threads at array size 1000.
        const std::vector<int> counts = scaling_threads();
        if (!counts.empty()) {
            auto* scaling = benchmark::RegisterBenchmark(
                ("BM_FastScaling/" + kernel).c_str(),
                [options, isa](benchmark::State& state) { fast(state, options, isa); });
            scaling->ArgNames({"size", "threads"});
            for (int threads : counts) {
                scaling->Args({options.smoke ? 200 : 1000, threads});
            }
            timed(scaling, options);
        }

        auto* bands = benchmark::RegisterBenchmark(
            ("BM_IndependentBands/" + kernel).c_str(),
            [options, isa](benchmark::State& state) { independent_bands(state, options, isa); });
        bands->ArgName("threads");
        for (int threads : one_and_all_threads()) {
            bands->Arg(threads);
        }
        timed(bands, options);

        auto* relax = benchmark::RegisterBenchmark(
            ("BM_Relax/" + kernel).c_str(),
            [options, isa](benchmark::State& state) { program(state, options, isa); });
        relax->ArgName("size");
        for (int n : sizes) {
            relax->Arg(n);
        }
        timed(relax, options);
    }

#if defined(ORVALIX_BENCH_UNSCHEDULED_AVX512)
    if (kernel_supported(KernelIsa::avx512)) {
        for (const auto& [name, table] : {std::pair{"scheduled", &kAvx512BandSteps},
                                          std::pair{"unscheduled", &kAvx512BandStepsUnscheduled}}) {
            timed(benchmark::RegisterBenchmark((std::string("BM_Avx512Schedule/") + name).c_str(),
                                               [options, table = table](benchmark::State& state) {
                                                   avx512_schedule(state, options, *table);
                                               }),
                  options);
        }
    }
#endif
}

} // namespace orvalix
