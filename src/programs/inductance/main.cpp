#include "platform/console_device.h"
#include "programs/inductance/inductance_command.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Lines end with LF alone on every system, as orvalix writes them.
    orvalix::use_binary_standard_streams();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    orvalix::InductanceCommandIo io{std::cout, std::cerr, std::filesystem::path(".")};
    return orvalix::run_inductance_command(arguments, io);
}
