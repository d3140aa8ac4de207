// orvalix-studio: the design page in the browser, served from this machine.

#include "platform/termination_cleanup.h"
#include "programs/studio/page_files.h"
#include "programs/studio/studio_command.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Before any thread: CONTROL-C then removes every run's temporary and lock files.
    orvalix::install_termination_cleanup();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return orvalix::studio::run_studio_command(arguments, orvalix::studio::page_files(), std::cout,
                                               std::cerr);
}
