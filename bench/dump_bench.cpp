// Time of the grid dumps of one pass ("voutput.csv" and "soutput.csv", written as
// the program writes them, into a temporary directory) against the time of that
// pass's relaxation on all threads.
//
//   orvalix_bench --benchmark_filter=GridDumps --benchmark_counters_tabular=true

#include "bench_design.h"
#include "bench_options.h"
#include "reports/file_writer.h"
#include "reports/grid_dumps.h"
#include "solver/pass_loop.h"
#include "solver/relaxation.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace orvalix {

namespace {

double milliseconds(std::chrono::steady_clock::duration elapsed) {
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

void BM_GridDumps(benchmark::State& state) {
    const Design& base = relaxed_design(static_cast<int>(state.range(0)));
    const GridLayout& d = base.layout;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("orvalix-bench-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(dir);
    auto files = std::make_unique<ReportFiles>(dir, std::cerr);

    // One pass of the program: 1000 sweeps on all threads.
    FieldGrid grid = base.grid;
    const auto relax_start = std::chrono::steady_clock::now();
    RelaxationWorkspace workspace;
    relax(grid, d.Wall, d.Ceil, kSweepsPerPass, workspace, 0);
    const double pass_ms = milliseconds(std::chrono::steady_clock::now() - relax_start);

    std::chrono::steady_clock::duration elapsed{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        write_grid_dumps(grid, d.Wall, d.Ceil, d.AcF, base.answers.Mult, *files);
        elapsed += std::chrono::steady_clock::now() - start;
    }
    const double dumps_ms = milliseconds(elapsed) / static_cast<double>(state.iterations());
    state.counters["dumps_ms"] = dumps_ms;
    state.counters["relax_pass_ms"] = pass_ms;
    state.counters["dumps_per_pass"] = dumps_ms / pass_ms;
    state.counters["MB_written"] =
        static_cast<double>(std::filesystem::file_size(dir / kPotentialDumpName) +
                            std::filesystem::file_size(dir / kFieldDumpName)) /
        1e6;
    files.reset(); // waits for the removal of replaced dumps
    std::filesystem::remove_all(dir);
}

} // namespace

void register_dump_benchmarks(const BenchOptions& options) {
    auto* b = benchmark::RegisterBenchmark("BM_GridDumps", BM_GridDumps);
    b->ArgName("size");
    for (int n : options.smoke ? std::vector<int>{200} : std::vector<int>{200, 500, 1000, 2000}) {
        b->Arg(n);
    }
    b->Unit(benchmark::kMillisecond)->UseRealTime();
    if (options.smoke) {
        b->Iterations(1);
    }
}

} // namespace orvalix
