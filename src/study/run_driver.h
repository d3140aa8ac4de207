#pragma once

namespace orvalix {

struct CoilDesign;
struct RunEnvironment;

enum class DesignPhase { Confirmed, Ended };

// Runs the dialogue and the confirmation until a design is confirmed (Confirmed)
// or the run must end (Ended, after its message).  A restart from the answers file
// would read the same answers again forever, so it ends the run instead; at the
// console the dialogue starts again.
DesignPhase obtain_confirmed_design(CoilDesign& design, RunEnvironment& environment);

// The whole run: banner, dialogue (restarted as the answers require), confirmation,
// calculation until convergence under the directory's run lock, final prompt.
// Returns the exit status: 0 after a converged run whose files were all written,
// 1 when a file is missing or stale, when the calculation gave a number that is not
// finite or ran out of memory, when the answers end or would only repeat the
// dialogue, or when another run is calculating in the directory (refused with one
// line on the error stream, before any file is written).
int run_program(RunEnvironment& environment);

} // namespace orvalix
