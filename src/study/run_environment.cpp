#include "study/run_environment.h"

#include "platform/console_device.h"

#include <iostream>

namespace orvalix {

RunEnvironment process_environment() {
    const std::filesystem::path here = ".";
    return RunEnvironment{std::cout, std::cerr, here, [here] { return attach_answer_source(here); },
                          open_console};
}

} // namespace orvalix
