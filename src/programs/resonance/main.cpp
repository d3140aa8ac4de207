#include "platform/console_device.h"
#include "platform/tool_launch.h"
#include "programs/resonance/resonance_command.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Lines end with LF alone on every system, as orvalix writes them.
    orvalix::use_binary_standard_streams();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    orvalix::ResonanceCommandIo io{std::cout, std::cerr, std::filesystem::path("."),
                                   orvalix::running_program_path()};
    return orvalix::run_resonance_command(arguments, io);
}
