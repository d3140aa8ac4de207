#include "platform/console_device.h"
#include "platform/termination_cleanup.h"
#include "platform/tool_launch.h"
#include "programs/resonance/resonance_command.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // First, before any thread starts: every thread must inherit the blocked signals,
    // and CONTROL-C then leaves no temporary file of resonance.csv behind.
    orvalix::install_termination_cleanup();
    // Lines end with LF alone on every system, as orvalix writes them.
    orvalix::use_binary_standard_streams();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    orvalix::ResonanceCommandIo io{std::cout, std::cerr, std::filesystem::path("."),
                                   orvalix::running_program_path()};
    return orvalix::run_resonance_command(arguments, io);
}
