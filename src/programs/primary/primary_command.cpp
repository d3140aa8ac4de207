#include "programs/primary/primary_command.h"

#include "programs/primary/primary_inputs.h"
#include "programs/primary/primary_options.h"
#include "programs/primary/primary_report.h"
#include "study/primary_calculation.h"

#include <ostream>

namespace orvalix {

namespace {

// From these many turns on the figures take a second or more.
constexpr double kSlowPrimaryTurns = 400;

} // namespace

int run_primary_command(const std::vector<std::string>& arguments, PrimaryCommandIo io) {
    PrimaryRequest request;
    std::optional<CommandFailure> failure = parse_primary_options(arguments, request);
    if (!failure && request.help) {
        io.out << primary_usage_text();
        return 0;
    }
    PrimaryCase primary_case;
    if (!failure) {
        failure = read_primary_case(request, io.directory, primary_case);
    }
    if (failure) {
        io.errors << failure->message << "\n";
        return failure->status;
    }
    // The time grows as the square of the turns (1000 take a few seconds): say so
    // before a wait that long, on the error stream, which the figures do not share.
    if (primary_case.turns >= kSlowPrimaryTurns) {
        io.errors << kPrimaryProgram << ": working out " << primary_case.turns
                  << " turns takes a few seconds...\n";
    }
    print_primary_report(primary_case, calculate_primary(primary_case), io.out);
    io.out.flush();
    if (!io.out) {
        io.errors << kPrimaryProgram << ": cannot write the figures to the standard output\n";
        return 1;
    }
    return 0;
}

} // namespace orvalix
