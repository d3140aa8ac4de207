#include "platform/console_device.h"
#include "programs/primary/primary_command.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Line ends are LF on every system, as in the files orvalix writes.
    orvalix::use_binary_standard_streams();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    orvalix::PrimaryCommandIo io{std::cout, std::cerr, std::filesystem::path(".")};
    return orvalix::run_primary_command(arguments, io);
}
