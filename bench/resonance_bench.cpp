// orvalix-resonance's calculation from the design to the modes (calculate_resonance:
// the layout, the factorisation, one back-substitution per section end, the
// default sections' search, the modes and the grid's check at half the array size)
// on a measured bare coil, and the field's factorisation alone.
//
//   orvalix_bench --benchmark_filter=Resonance

#include "bench_options.h"
#include "field/grid_layout.h"
#include "resonance/winding_field.h"
#include "study/resonance_study.h"

#include <benchmark/benchmark.h>

namespace orvalix {

namespace {

// A bare coil of the validation set (0.221 m across, 1.03 m of 2989 turns of
// AWG 28 from 0.36 m) in a room of 4.87 x 2.43 m, in metres.
CoilDesign resonance_design(int array_size) {
    CoilDesign d;
    d.Acc = static_cast<float>(array_size);
    d.MultD = 5;
    d.Mult = 1 / 0.0254;
    d.Bare = 1;
    d.Ceil = 4.8664f;
    d.Wall = 2.4332f;
    d.SecB = 0.3605f;
    d.SecD = 0.221f;
    d.SecL = 1.0299f;
    d.SecT = 2989;
    d.Sawg = 28;
    d.SecInd = 0.38247f;
    d.TermV = 1;
    return d;
}

void BM_Resonance(benchmark::State& state) {
    const CoilDesign design = resonance_design(static_cast<int>(state.range(0)));
    ResonanceOptions options;
    options.threads = static_cast<int>(state.range(1));
    for (auto _ : state) {
        const ResonanceOutcome outcome = calculate_resonance(design, options);
        if (!outcome.result) {
            state.SkipWithError("the design gives no result");
            return;
        }
        benchmark::DoNotOptimize(outcome.result->modes.front().frequency);
        state.counters["sections"] = outcome.result->sections;
        state.counters["unknowns"] = static_cast<double>(outcome.result->unknowns);
        state.counters["factor_entries"] = static_cast<double>(outcome.result->factor_nonzeros);
    }
}

void BM_ResonanceFactorisation(benchmark::State& state) {
    const CoilDesign design = resonance_design(static_cast<int>(state.range(0)));
    const GridLayout layout = lay_onto_grid(design);
    for (auto _ : state) {
        const WindingField field(design, layout);
        benchmark::DoNotOptimize(field.factor_nonzeros());
    }
}

} // namespace

void register_resonance_benchmarks(const BenchOptions& options) {
    auto* whole = benchmark::RegisterBenchmark("BM_Resonance", BM_Resonance);
    whole->ArgNames({"size", "threads"});
    auto* factor =
        benchmark::RegisterBenchmark("BM_ResonanceFactorisation", BM_ResonanceFactorisation);
    factor->ArgName("size");
    if (options.smoke) {
        whole->Args({100, 1});
        factor->Arg(100);
    } else {
        whole->Args({300, 4})->Args({1000, 4});
        factor->Arg(300)->Arg(600)->Arg(1000);
    }
    for (auto* b : {whole, factor}) {
        b->Unit(benchmark::kMillisecond)->UseRealTime();
        b->Iterations(options.smoke ? 1 : 3);
    }
}

} // namespace orvalix
