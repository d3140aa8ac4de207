// orvalix_bench [--smoke] [--kernel=portable|avx2] [Google Benchmark flags]
//
//   --smoke         runs every benchmark once, on small grids and short batches: a
//                   check that they all run, not a measurement
//   --kernel=NAME   measures only that kernel (default: every kernel this machine runs)
//
// Names show the kernel, the array size and the threads, for example
// BM_Fast/avx2/size:1000/threads:15.

#include "bench_options.h"

#include "platform/usable_cpus.h"
#include "solver/band_kernel.h"
#include "solver/kernel_guard.h"
#include "solver/relaxation.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalix {

int all_threads() {
    return usable_cpus();
}

} // namespace orvalix

int main(int argc, char** argv) {
    using namespace orvalix;
    BenchOptions options;
    options.kernels = supported_kernels();
    std::vector<char*> rest{argv[0]};
    constexpr std::string_view kKernelFlag = "--kernel=";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--smoke") {
            options.smoke = true;
        } else if (arg.substr(0, kKernelFlag.size()) == kKernelFlag) {
            const std::optional<KernelIsa> isa = kernel_named(arg.substr(kKernelFlag.size()));
            if (!isa || !kernel_supported(*isa)) {
                std::cerr << argv[0] << ": no kernel " << arg.substr(kKernelFlag.size())
                          << " on this machine\n";
                return 2;
            }
            options.kernels = {*isa};
        } else {
            rest.push_back(argv[i]);
        }
    }
    register_relaxation_benchmarks(options);
    register_dump_benchmarks(options);
    register_capacitance_benchmarks(options);
    register_resonance_benchmarks(options);

    int count = static_cast<int>(rest.size());
    rest.push_back(nullptr);
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) {
        return 1;
    }
    std::string kernels;
    for (KernelIsa isa : supported_kernels()) {
        kernels += kernels.empty() ? kernel_name(isa) : std::string(" ") + kernel_name(isa);
    }
    benchmark::AddCustomContext("kernels", kernels);
    benchmark::AddCustomContext("relax() kernel", kernel_name(relaxation_kernel()));
    std::string rejected;
    for (KernelIsa isa : supported_kernels()) {
        if (orvalix::guarded_kernel(isa) != isa) {
            rejected += rejected.empty() ? kernel_name(isa) : std::string(" ") + kernel_name(isa);
        }
    }
    benchmark::AddCustomContext("kernels the run-time guard rejected",
                                rejected.empty() ? "none" : rejected);
    benchmark::AddCustomContext("all threads", std::to_string(all_threads()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
