#include "platform/console_device.h"
#include "platform/termination_cleanup.h"
#include "programs/orvalix/orvalix_command.h"
#include "study/run_driver.h"
#include "study/run_environment.h"

#include <iostream>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // An argument is answered before anything else is done: no thread, no file.
    if (const std::optional<int> status = orvalix::answer_command_line(
            std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr)) {
        return *status;
    }
    // First, before any thread starts: every thread must inherit the blocked signals.
    orvalix::install_termination_cleanup();
    orvalix::use_binary_standard_streams();
    orvalix::RunEnvironment environment = orvalix::process_environment();
    return orvalix::run_program(environment);
}
