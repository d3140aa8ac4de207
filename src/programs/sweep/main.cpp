#include "platform/console_device.h"
#include "platform/termination_cleanup.h"
#include "platform/usable_cpus.h"
#include "programs/sweep/sweep_command.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // First, before any thread starts: every thread must inherit the blocked signals.
    orvalix::install_termination_cleanup();
    orvalix::use_binary_standard_streams();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const orvalix::SweepCommandIo io{std::cout,
                                     std::cerr,
                                     std::filesystem::path("."),
                                     orvalix::standard_error_is_terminal(),
                                     orvalix::usable_cpus(),
                                     orvalix::standard_error_columns()};
    return orvalix::run_sweep_command(arguments, io);
}
