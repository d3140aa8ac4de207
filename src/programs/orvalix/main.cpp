#include "platform/console_device.h"
#include "platform/termination_cleanup.h"
#include "study/run_driver.h"
#include "study/run_environment.h"

int main() {
    // First, before any thread starts: every thread must inherit the blocked signals.
    orvalix::install_termination_cleanup();
    orvalix::use_binary_standard_streams();
    orvalix::RunEnvironment environment = orvalix::process_environment();
    return orvalix::run_program(environment);
}
