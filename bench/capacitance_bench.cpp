// One capacitance measurement (measure_capacitance: 31414 zones, each with two
// double sines and a float sine and cosine) on the relaxed benchmark design, and
// the sines and cosines of those zones alone.
//
//   orvalix_bench --benchmark_filter=Capacitance\|ZoneSines

#include "bench_design.h"
#include "bench_options.h"
#include "exact/exact_trig.h"
#include "solver/capacitance.h"

#include <benchmark/benchmark.h>

namespace orvalix {

namespace {

void BM_MeasureCapacitance(benchmark::State& state) {
    const Design& base = relaxed_design(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(measure_capacitance(base.answers, base.layout, base.grid));
    }
}

void BM_ZoneSines(benchmark::State& state) {
    for (auto _ : state) {
        double sum = 0;
        for (float ts = -1.5708f; 1.5708 >= ts; ts = static_cast<float>(ts + 0.0001)) {
            const double angle = ts;
            sum += sin_double(angle + 5e-05) - sin_double(angle - 5e-05);
            sum += cos_float(ts) + sin_float(ts);
        }
        benchmark::DoNotOptimize(sum);
    }
}

} // namespace

void register_capacitance_benchmarks(const BenchOptions& options) {
    auto* measure = benchmark::RegisterBenchmark("BM_MeasureCapacitance", BM_MeasureCapacitance);
    measure->ArgName("size")->Arg(300);
    if (!options.smoke) {
        measure->Arg(1000);
    }
    auto* sines = benchmark::RegisterBenchmark("BM_ZoneSines", BM_ZoneSines);
    for (auto* b : {measure, sines}) {
        b->Unit(benchmark::kMillisecond);
        if (options.smoke) {
            b->Iterations(1);
        }
    }
}

} // namespace orvalix
