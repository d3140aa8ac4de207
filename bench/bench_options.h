#pragma once

#include "solver/band_kernel.h"

#include <vector>

namespace orvalix {

// What orvalix_bench's command line chose (see bench_main.cpp).
struct BenchOptions {
    bool smoke = false;             // every benchmark once, on small grids
    std::vector<KernelIsa> kernels; // the kernels to measure
};

// The thread count "all threads" stands for in the benchmarks: the CPUs the
// process may use.
int all_threads();

void register_relaxation_benchmarks(const BenchOptions& options);
void register_dump_benchmarks(const BenchOptions& options);
void register_capacitance_benchmarks(const BenchOptions& options);
void register_resonance_benchmarks(const BenchOptions& options);

} // namespace orvalix
